#!/usr/bin/env python3
"""Checks `tessshared-inspect summary` against figures computed here from
the points and profiles of generated jobs: a WZA job and a 3MF toolpath of
the independent generators, a kit file read through the kit, and inputs
that hold no toolpath.
Usage: inspect_summary_test.py TOOL CASE"""
import json
import math
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import kit_generator  # noqa: E402
from slice_inspection import check  # noqa: E402


def vectors_of(sequence):
    points = sequence["points"]
    if sequence["continuous"]:
        return list(zip(points, points[1:]))
    return [(points[n], points[n + 1]) for n in range(0, len(points) - 1, 2)]


def jumps_of(layer):
    """Per sequence of the layer, the x-y lengths of the jumps to its vectors:
    from each vector's end to the next vector's start, in layer order; None
    for the layer when some vectors come without points."""
    previous_end, jumps = None, []
    for sequence in layer["sequences"]:
        if not sequence["points"] and sequence["vectors"]:
            return None
        lengths = []
        for start, end in vectors_of(sequence):
            if previous_end is not None:
                lengths.append(math.dist(previous_end[:2], start[:2]))
            previous_end = end
        jumps.append(lengths)
    return jumps


def expected_summary(job):
    """The summary of a toolpath as the inspector prints it with points."""
    profiles = [{"index": n, "speed": p["speed"], "power": p["power"], "marked_length": 0.0, "jump_length": 0.0}
                for n, p in enumerate(job["profiles"])]
    counts = {"sequences": 0, "vectors": 0, "points": 0}
    layer_times, layer_jumps, xs, ys = [], [], [], []
    for layer in job["layers"]:
        time = None
        jumps = jumps_of(layer)
        check(jumps is not None, "a layer without its points")
        layer_jumps.append(sum(sum(lengths) for lengths in jumps))
        for sequence, jump_lengths in zip(layer["sequences"], jumps):
            vectors = vectors_of(sequence)
            counts["sequences"] += 1
            counts["vectors"] += len(vectors) if sequence["points"] else sequence["vectors"]
            counts["points"] += len(sequence["points"])
            length = sum(math.dist(a, b) for a, b in vectors)
            profile = profiles[sequence["profile"]]
            profile["marked_length"] += length
            profile["jump_length"] += sum(jump_lengths)
            for a, b in vectors:
                xs += [a[0], b[0]]
                ys += [a[1], b[1]]
            if sequence["points"]:
                time = (time or 0.0) + (length / profile["speed"] if length > 1e-10 else 0.0)
        layer_times.append(time)
    for profile in profiles:
        profile["exposure_time"] = profile["marked_length"] / profile["speed"]
    zs = [layer["z"] for layer in job["layers"]]
    return dict(kind="summary", layers=len(job["layers"]), **counts, z=[min(zs), max(zs)],
                box=[min(xs), min(ys), max(xs), max(ys)], profiles=profiles, layer_times=layer_times,
                layer_jump_lengths=layer_jumps, exposure_time=sum(p["exposure_time"] for p in profiles),
                jump_length=sum(layer_jumps))


def close(a, b):
    if isinstance(a, dict):
        return isinstance(b, dict) and a.keys() == b.keys() and all(close(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(close(x, y) for x, y in zip(a, b))
    if isinstance(a, float) or isinstance(b, float):
        return a is not None and b is not None and math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-9)
    return a == b


def summary(tool, path):
    result = subprocess.run([tool, "summary", path], capture_output=True, text=True)
    check(result.returncode == 0, result.stderr)
    return json.loads(result.stdout)


def compare(tool, path, job):
    got, want = summary(tool, path), expected_summary(job)
    check(list(got) == list(want), list(got))
    check(close(got, want), json.dumps({"got": got, "want": want}, indent=1))


def generated(folder, generator, name, extension):
    subprocess.run([sys.executable, os.path.join(HERE, generator), folder], check=True)
    with open(os.path.join(folder, name + ".expected.json")) as f:
        return os.path.join(folder, name + extension), json.load(f)


def case_wza(tool, folder):
    path, job = generated(folder, "wza_generator.py", "full", ".wza")
    check(any(not s["continuous"] for layer in job["layers"] for s in layer["sequences"]), "no hatches")
    check(any(sum(1 for s in layer["sequences"] if s["points"]) > 1 for layer in job["layers"]),
          "no jumps between sequences")
    compare(tool, path, job)


def case_tp3mf(tool, folder):
    path, job = generated(folder, "tp3mf_generator.py", "layers", ".3mf")
    compare(tool, path, job)


def case_kit(tool, folder):
    path = os.path.join(folder, "OutputFile.bin")
    with open(path, "wb") as out:
        out.write(kit_generator.parts())
    result = subprocess.run([tool, "kitbin", path], capture_output=True, text=True)
    check(result.returncode == 0, result.stderr)
    compare(tool, path, json.loads(result.stdout))


def case_package(tool, folder):
    """A build package through the kit: the figures of the path kit3mf shows."""
    package = os.path.join(HERE, "..", "..", "examples", "build-kit.3mf")
    result = subprocess.run([tool, "kit3mf", package, os.path.join(folder, "kit")], capture_output=True, text=True)
    check(result.returncode == 0, result.stderr)
    compare(tool, package, json.loads(result.stdout))


def case_errors(tool, folder):
    cli = os.path.join(folder, "slice.cli")
    with open(cli, "w") as out:
        out.write("$$HEADERSTART\n$$ASCII\n$$UNITS/1\n$$HEADEREND\n$$GEOMETRYSTART\n$$GEOMETRYEND\n")
    noise = os.path.join(folder, "noise.wza")
    with open(noise, "wb") as out:
        out.write(b"not a job at all")
    for path, reason in [(cli, "it holds a CLI slice file"),
                         (noise, "its first bytes are those of no file this library reads"),
                         (os.path.join(folder, "missing.wza"), "No such file or directory")]:
        result = subprocess.run([tool, "summary", path], capture_output=True, text=True)
        check(result.returncode == 2 and result.stdout == "", (path, result))
        check(result.stderr == "error 4300113: %s: not a toolpath file (%s)\n" % (path, reason), result.stderr)


def main():
    tool, case = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        globals()["case_" + case](tool, folder)


if __name__ == "__main__":
    main()
