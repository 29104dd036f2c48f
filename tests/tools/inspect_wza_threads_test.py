#!/usr/bin/env python3
"""The whole-job load of `tessshared-inspect wza` on several threads prints
exactly what it prints on one: for generated jobs (among them one of many
layers, and one with a layer larger than a worker's window) and for seeded
damaged copies of them, the exit code, the output and the error output are
the same byte for byte with TESSSHARED_THREADS=1, =4 and unset.

usage: inspect_wza_threads_test.py TOOL [--cases N] [--seed S]
"""
import argparse
import os
import random
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import wza_generator  # noqa: E402
from mutation_sweep import mutate_bytes, wza_fields  # noqa: E402

SETTINGS = ["1", "4", None]


def many_layers(rng):
    job = wza_generator.Job(name="Many layers")
    profiles = [(700.0, 150.0, 0.1), (900.0, 180.0, 0.12)]
    for i in range(120):
        layer = []
        for _ in range(rng.randint(0, 5)):
            kind = rng.choice("HM")
            points = [(wza_generator.f32(rng.uniform(-50, 50)), wza_generator.f32(i * 0.5)) for _ in range(rng.randint(0, 30))]
            layer.append((kind, rng.choice(profiles), points))
        job.layers.append(layer)
    return job


class LargeJob(wza_generator.Job):
    """The generator's job, its data section put together in one join."""

    def data(self):
        out = []
        for layer in self.layers:
            blocks = []
            for kind, (speed, power, diameter), points in layer:
                instructions = [b"S", struct.pack("<f", speed), b"P", struct.pack("<f", power), b"F",
                                struct.pack("<f", diameter), kind.encode(), struct.pack("<I", len(points))]
                instructions += [struct.pack("<ff", x, y) for x, y in points]
                body = b"".join(instructions)
                blocks.append(b"WRZ" + struct.pack("<iI", 123, len(body)) + body)
            body = b"".join(blocks)
            out.append(b"SLC" + struct.pack("<I", len(body)) + body)
        return b"".join(out)


def large_layer():
    """A layer larger than a worker's window (1 MB) between small ones."""
    job = LargeJob(name="Large layer")
    small = [("M", (700.0, 150.0, 0.1), [(1.0, 2.0), (3.0, 4.0), (5.0, 6.0)])]
    big = [("M", (500.0, 100.0, 0.05), [(k * 0.001, float(n)) for k in range(n)]) for n in (270000, 270000, 10)]
    job.layers = [small, big, small, small]
    return job


def seeds():
    rng = random.Random(11)
    return {"smallest": wza_generator.smallest().bytes(), "full": wza_generator.full(rng).bytes(),
            "many": many_layers(random.Random(3)).bytes(), "large": large_layer().bytes()}


def run(tool, path, threads, mode="wza"):
    env = dict(os.environ)
    env.pop("TESSSHARED_THREADS", None)
    if threads is not None:
        env["TESSSHARED_THREADS"] = threads
    done = subprocess.run([tool, mode, path], env=env, capture_output=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def check_file(tool, path, label, mode="wza"):
    """The exit code of `tool mode path`, after checking that every thread
    setting gives the same exit code and output."""
    results = [run(tool, path, threads, mode) for threads in SETTINGS]
    for threads, result in zip(SETTINGS[1:], results[1:]):
        if result != results[0]:
            code, out, err = result
            sys.exit("%s: TESSSHARED_THREADS=%s differs from =1 (exit %d against %d; %s)"
                     % (label, threads, code, results[0][0], (err or out[-200:]).decode(errors="replace")))
    return results[0][0]


def check_files(tool, cases, folder, name, mode="wza"):
    """Writes each (label, bytes) case to folder/name and checks it: the
    numbers of files read and rejected."""
    read = rejected = 0
    path = os.path.join(folder, name)
    for label, data in cases:
        with open(path, "wb") as f:
            f.write(data)
        if check_file(tool, path, label, mode) == 0:
            read += 1
        else:
            rejected += 1
    return read, rejected


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("--cases", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1)
    arguments = parser.parse_args()
    rng = random.Random(arguments.seed)
    with tempfile.TemporaryDirectory(prefix="tessshared-threads-") as folder:
        cases = [(name, data) for name, data in seeds().items()]
        small = [(name, data) for name, data in cases if name != "large"]
        for n in range(arguments.cases):
            name, data = small[n % len(small)]
            cases.append(("%s-damaged-%d" % (name, n), mutate_bytes(rng, data, wza_fields(data))))
        read, rejected = check_files(arguments.tool, cases, folder, "job.wza")
    if read < 4:
        sys.exit("only %d jobs were read: the generated jobs must read" % read)
    print("%d jobs read and %d rejected alike on one thread and on several" % (read, rejected))


if __name__ == "__main__":
    main()
