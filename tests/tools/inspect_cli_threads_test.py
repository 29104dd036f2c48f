#!/usr/bin/env python3
"""`tessshared-inspect cli` prints exactly the same on several threads as on
one: for generated CLI files of many layers, ASCII and binary, large enough
to be read in many runs of layers, and for seeded damaged copies of them,
the exit code, the output and the error output are the same byte for byte
with TESSSHARED_THREADS=1, =4 and unset.

usage: inspect_cli_threads_test.py TOOL [--cases N] [--seed S]
"""
import argparse
import os
import random
import struct
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from inspect_wza_threads_test import check_files  # noqa: E402
from mutation_sweep import ascii_cli, binary_cli, mutate_cli  # noqa: E402


def ascii_layers(rng, n_layers):
    """Layers of contours and hatch lines; some heights come back later."""
    lines = []
    for n in range(n_layers):
        height = n if n % 41 else n // 2
        lines.append("$$LAYER/%d" % height)
        for k in range(rng.randint(0, 4)):
            points = rng.randint(0, 40)
            values = ",".join("%.3f,%.3f" % (rng.uniform(-99, 99), rng.uniform(-99, 99)) for _ in range(points))
            lines.append("$$POLYLINE/%d,%d,%d%s" % (k, rng.randint(0, 2), points, "," + values if values else ""))
        for _ in range(rng.randint(0, 2)):
            count = rng.randint(0, 20)
            values = ",".join("%.2f" % rng.uniform(0, 50) for _ in range(4 * count))
            lines.append("$$HATCHES/1,%d%s" % (count, "," + values if values else ""))
    return ascii_cli(["$$UNITS/0.01", "$$LAYERS/%d" % n_layers], lines)


def binary_layers(rng, n_layers):
    out = []
    for n in range(n_layers):
        out.append(struct.pack("<Hf", 127, 0.5 * (n if n % 37 else n // 2)))
        for _ in range(rng.randint(0, 4)):
            count = rng.randint(0, 60)
            if rng.random() < 0.5:
                out.append(struct.pack("<HiiI", 130, 1, 1, count))
                out.append(struct.pack("<%df" % (2 * count), *[rng.uniform(-99, 99) for _ in range(2 * count)]))
            else:
                out.append(struct.pack("<HHHH", 129, 1, 0, count))
                out.append(struct.pack("<%dH" % (2 * count), *[rng.randrange(65536) for _ in range(2 * count)]))
        for _ in range(rng.choice([0, 1, 1, 2])):
            count = rng.randint(0, 15)
            out.append(struct.pack("<Hii", 132, 1, count))
            out.append(struct.pack("<%df" % (4 * count), *[rng.uniform(0, 50) for _ in range(4 * count)]))
    return binary_cli("0.1", b"".join(out))


def seeds():
    return {"ascii": ascii_layers(random.Random(5), 3000), "binary": binary_layers(random.Random(6), 3000)}


def damage(rng, data, n_damages):
    """Several damages spread over the file, so that more than one run fails."""
    for _ in range(n_damages):
        data = mutate_cli(rng, data)
    return data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("--cases", type=int, default=16)
    parser.add_argument("--seed", type=int, default=1)
    arguments = parser.parse_args()
    rng = random.Random(arguments.seed)
    with tempfile.TemporaryDirectory(prefix="tessshared-cli-threads-") as folder:
        cases = list(seeds().items())
        for n in range(arguments.cases):
            name, data = cases[n % 2]
            cases.append(("%s-damaged-%d" % (name, n), damage(rng, data, 1 + n % 4)))
        read, rejected = check_files(arguments.tool, cases, folder, "slices.cli", mode="cli")
    if read < 2:
        sys.exit("only %d files were read: the generated files must read" % read)
    print("%d CLI files read and %d rejected alike on one thread and on several" % (read, rejected))


if __name__ == "__main__":
    main()
