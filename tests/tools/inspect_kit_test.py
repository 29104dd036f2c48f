#!/usr/bin/env python3
"""Writes kit bin files with kit_generator, runs `tessshared-inspect kitbin`
on them and checks the JSON it prints. Usage: inspect_kit_test.py TOOL CASE"""
import math
import os
import resource
import subprocess
import sys
import tempfile
import time

import kit_generator
from slice_inspection import check, inspect, run


def vector_lengths(sequence):
    points = sequence["points"]
    return sum(math.dist(points[n], points[n + 1]) for n in range(0, len(points) - 1, 2))


def case_cube(tool):
    doc = inspect(tool, "kitbin", kit_generator.cube(), "OutputFile.bin")
    check(doc["kind"] == "kit" and doc["metric"] is True, doc["kind"])
    check([p["speed"] for p in doc["profiles"]] == [1000, 1500], doc["profiles"])
    check(doc["metadata"] == [["border"], ["support"]], doc["metadata"])
    layers = doc["layers"]
    check(len(layers) == 333, len(layers))
    for k, layer in enumerate(layers, start=1):
        check(layer["index"] == k and abs(layer["z"] - 0.03 * k) < 1e-12 and layer["thickness"] == 0.03, layer["z"])
        (sequence,) = layer["sequences"]
        check(sequence["profile"] == 0 and sequence["metadata"] == 0 and not sequence["continuous"], sequence)
        check(sequence["vectors"] == 8 and len(sequence["points"]) == 16, sequence["vectors"])
        check(abs(vector_lengths(sequence) - 40.0) < 1e-9, (k, vector_lengths(sequence)))
        check(all(point[2] == layer["z"] for point in sequence["points"]), layer)


def case_support(tool):
    doc = inspect(tool, "kitbin", kit_generator.parts(), "OutputFile.bin")
    layers = doc["layers"]
    check(len(layers) == 33, len(layers))
    for n, layer in enumerate(layers):
        kinds = [(s["profile"], s["metadata"]) for s in layer["sequences"]]
        check(kinds == ([(1, 1)] if n < 6 else [(0, 0)]), (n, kinds))
        length = sum(vector_lengths(s) for s in layer["sequences"])
        check(abs(length - (2.0 if n < 6 else 4.0)) < 1e-9, (n, length))


def case_no_points(tool):
    doc = inspect(tool, "kitbin", kit_generator.parts(), "OutputFile.bin", ["--no-points"])
    sequences = [s for layer in doc["layers"] for s in layer["sequences"]]
    check(sequences and all(s["vectors"] > 0 and "points" not in s for s in sequences), sequences[:1])


def hostile_files():
    good = kit_generator.parts()
    damaged = bytearray(good)
    damaged[60] ^= 0x40
    huge_count = kit_generator.with_checksum(kit_generator.body([])[:12] + (0xFFFFFFFF).to_bytes(4, "little"))
    return [("truncated", good[:len(good) // 2]), ("damaged", bytes(damaged)), ("empty", b""),
            ("not a kit file", b"$$HEADERSTART\n" * 8), ("huge mesh count", huge_count)]


def case_errors(tool):
    for what, data in hostile_files():
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "OutputFile.bin")
            with open(path, "wb") as out:
                out.write(data)
            start = time.monotonic()
            result = subprocess.run([tool, "kitbin", path], capture_output=True, text=True)
            seconds = time.monotonic() - start
        check(result.returncode == 2 and result.stdout == "", (what, result))
        check(result.stderr == "error 4300113: Cannot load MW bin file %s\n" % path, (what, result.stderr))
        check(seconds < 1.0, (what, seconds))
    peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    check(peak_mb < 256, peak_mb)
    result = run(tool, "kitbin", kit_generator.parts(), "OutputFile.bin", ["--criticality"])
    check(result.returncode == 2 and result.stderr.startswith("error 0: usage: tessshared-inspect kitbin"), result)


if __name__ == "__main__":
    globals()["case_" + sys.argv[2]](sys.argv[1])
