#!/usr/bin/env python3
"""Writes kit bin files with kit_generator, runs `tessshared-inspect kitbin`
on them and checks the JSON it prints; writes 3MF build packages with
model3mf_generator and checks what `tessshared-inspect kit3mf` prints for
them: the package's meshes in millimetres, sliced by the kit and read back.
Usage: inspect_kit_test.py TOOL CASE"""
import json
import math
import os
import resource
import subprocess
import sys
import tempfile
import time

import kit_generator
import model3mf_generator as generator
from slice_inspection import check, inspect, run

LAYER_STEP = 0.03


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
        # What the file holds instead of a kit file, when it holds another kind.
        reason = {"empty": " (the file is empty)", "not a kit file": " (it holds a CLI slice file)"}.get(what, "")
        check(result.stderr == "error 4300113: %s: Cannot load MW bin file %s%s\n" % (path, path, reason),
              (what, result.stderr))
        check(seconds < 1.0, (what, seconds))
    peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    check(peak_mb < 256, peak_mb)
    result = run(tool, "kitbin", kit_generator.parts(), "OutputFile.bin", ["--criticality"])
    check(result.returncode == 2 and result.stderr.startswith("usage: tessshared-inspect kitbin"), result)


# kit3mf: build packages through the kit.

def box_mesh(xml_id, size, name, kind=None):
    """A box of size (x, y, z) from the origin, on the faces of the generator's cube."""
    corners = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]
    return generator.Mesh(xml_id, [tuple(c * s for c, s in zip(corner, size)) for corner in corners],
                          generator.CUBE[1], name=name, kind=kind)


def placed_boxes(package):
    """(mesh, low, high) per placed mesh in build order: the box of its
    transformed vertices in millimetres."""
    scale = generator.MILLIMETRES[package.unit]
    placed = []
    for xml_id, t, _ in package.items:
        for mesh, m in package.placements(xml_id, [generator.matrix(t)] if t is not None else []):
            box = generator.box([[c * scale for c in p] for p in generator.transformed(m, mesh.vertices)])
            placed.append((mesh, box[:3], box[3:]))
    return placed


def run_kit3mf(tool, package, extra=()):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "tray.3mf")
        with open(path, "wb") as out:
            out.write(package.bytes())
        # A directory the mode makes itself.
        outdir = os.path.join(folder, "out")
        result = subprocess.run([tool, "kit3mf", path, outdir] + list(extra), capture_output=True, text=True)
        check(result.returncode == 0, result.stderr)
        check(os.listdir(outdir) == ["OutputFile.bin"], os.listdir(outdir))
        return json.loads(result.stdout)


def check_kit3mf(tool, package, perimeters):
    """Layers 0.03 mm thick on the platform, layer k cut at its top k x 0.03
    mm, from the first above the lowest vertex to the last below the
    highest; in each one sequence per mesh whose box the plane cuts
    (low < z <= high), in
    build order, profile and metadata 1 for a "support" and 0 otherwise,
    its vectors adding up to the mesh's perimeter and inside its box."""
    placed = placed_boxes(package)
    doc = run_kit3mf(tool, package)
    check(doc["kind"] == "kit" and doc["metric"] is True, doc["kind"])
    z_min = min(low[2] for _, low, _ in placed)
    z_max = max(high[2] for _, _, high in placed)
    first = max(1, math.floor(z_min / LAYER_STEP))
    while first * LAYER_STEP <= z_min:
        first += 1
    heights = []
    while (first + len(heights)) * LAYER_STEP < z_max:
        heights.append(first + len(heights))
    layers = doc["layers"]
    check(len(layers) == len(heights), (len(layers), len(heights)))
    for layer, k in zip(layers, heights):
        z = k * LAYER_STEP
        check(layer["index"] == k and layer["z"] == z, (k, layer["z"], z))
        cut = [(n, mesh, low, high) for n, (mesh, low, high) in enumerate(placed) if low[2] < z <= high[2]]
        sequences = layer["sequences"]
        check(len(sequences) == len(cut), (k, len(sequences), [mesh.name for _, mesh, _, _ in cut]))
        for sequence, (n, mesh, low, high) in zip(sequences, cut):
            kind = 1 if mesh.kind == "support" else 0
            check(sequence["profile"] == kind and sequence["metadata"] == kind, (k, mesh.name, sequence["profile"]))
            check(abs(vector_lengths(sequence) - perimeters[n]) < 1e-5, (k, mesh.name, vector_lengths(sequence)))
            for point in sequence["points"]:
                check(point[2] == layer["z"], (k, point))
                check(all(low[c] - 1e-9 <= point[c] <= high[c] + 1e-9 for c in range(3)), (k, mesh.name, point))
    return doc


def case_package_cube(tool):
    package = generator.Package([generator.Mesh(1, *generator.CUBE, name="cube")], [(1, None, None)])
    doc = check_kit3mf(tool, package, [40.0])
    check(len(doc["layers"]) == 333, len(doc["layers"]))


def case_package_inch(tool):
    """A one-inch cube reaches the kit as 25.4 mm."""
    package = generator.Package([box_mesh(1, (1, 1, 1), "cube")], [(1, None, None)], unit="inch")
    doc = check_kit3mf(tool, package, [4 * 25.4])
    check(len(doc["layers"]) == 846 and abs(doc["layers"][-1]["z"] - 25.38) < 1e-9, len(doc["layers"]))


def case_package_component(tool):
    """A 1 x 0.4 x 0.2 cm slab stood on its side by its component (a quarter
    turn about x, moved by (0.5, 0, 0.1) cm) and turned 30 degrees about z
    and moved by (0, 2, 0.05) cm by its build item: 4 mm tall from 1.5 mm
    up, cut in outlines of 2 x (10 + 2) mm."""
    c, s = math.cos(math.pi / 6), math.sin(math.pi / 6)
    package = generator.Package(
        [box_mesh(1, (1, 0.4, 0.2), "slab"), generator.Components(2, [(1, [1, 0, 0, 0, 0, 1, 0, -1, 0, 0.5, 0, 0.1])])],
        [(2, [c, s, 0, -s, c, 0, 0, 0, 1, 0, 2, 0.05], None)], unit="centimeter")
    (_, low, high), = placed_boxes(package)
    check(abs(low[2] - 1.5) < 1e-6 and abs(high[2] - 5.5) < 1e-6 and high[1] > 20, (low, high))
    doc = check_kit3mf(tool, package, [24.0])
    check(len(doc["layers"]) == 133, len(doc["layers"]))


def case_package_support(tool):
    """A 1 mm cube on a pillar typed "support", beside a wall typed
    "solidsupport", which is built as a part."""
    package = generator.Package(
        [box_mesh(1, (1, 1, 0.8), "cube"), box_mesh(2, (0.5, 0.5, 0.2), "pillar", "support"),
         box_mesh(3, (0.2, 1, 0.5), "wall", "solidsupport")],
        [(1, [1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0.2], None), (2, None, None),
         (3, [1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0], None)])
    doc = check_kit3mf(tool, package, [4.0, 2.0, 2.4])
    kinds = [[s["profile"] for s in layer["sequences"]] for layer in doc["layers"]]
    check(len(kinds) == 33 and kinds[0] == [1, 0] and kinds[10] == [0, 0] and kinds[20] == [0], kinds)
    without = run_kit3mf(tool, package, ["--no-points"])
    sequences = [s for layer in without["layers"] for s in layer["sequences"]]
    check(all(s["vectors"] > 0 and "points" not in s for s in sequences), sequences[:1])


def case_package_errors(tool):
    with tempfile.TemporaryDirectory() as folder:
        package = os.path.join(folder, "tray.3mf")
        with open(package, "wb") as out:
            out.write(generator.Package([generator.Mesh(1, *generator.CUBE)], [(1, None, None)]).bytes())
        blocked = os.path.join(folder, "file")
        with open(blocked, "w") as out:
            out.write("in the way")
        lattice = os.path.join(folder, "lattice.3mf")
        with open(lattice, "wb") as out:
            beams = generator.Lattice(1, [(0, 0, 0), (0, 0, 100), (0, 5, 100)], [], name="beams")
            out.write(generator.Package([beams], [(1, None, None)]).bytes())
        missing = os.path.join(folder, "missing.3mf")
        usage = "usage: tessshared-inspect kit3mf PACKAGE OUTDIR [--no-points]\n"
        blocked_out = os.path.join(blocked, "out")
        for args, stderr in [([missing, folder],
                              "error 4300221: %s: 3MF file %s does not exist (No such file or directory)\n"
                              % (missing, missing)),
                             ([package, blocked_out],
                              "error 4300104: %s: Cannot create directory: %s (Not a directory)\n"
                              % (blocked_out, blocked_out)),
                             ([package], usage), ([package, folder, "--criticality"], usage),
                             ([package, folder, folder], usage),
                             ([lattice, folder],
                              "error 4300113: %s: No mesh of %s has triangles to build\n" % (lattice, lattice))]:
            result = subprocess.run([tool, "kit3mf"] + args, capture_output=True, text=True)
            check(result.returncode == 2 and result.stdout == "" and result.stderr == stderr, (args, result))
        check(sorted(os.listdir(folder)) == ["file", "lattice.3mf", "tray.3mf"], os.listdir(folder))


if __name__ == "__main__":
    globals()["case_" + sys.argv[2]](sys.argv[1])
