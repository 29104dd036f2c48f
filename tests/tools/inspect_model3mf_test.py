#!/usr/bin/env python3
"""Runs `tessshared-inspect model3mf` on packages of the independent
generator: STL exports in millimetres, packages that give no model, and
folders named with characters beyond ASCII.

usage: inspect_model3mf_test.py TOOL CASE"""
import io
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import model3mf_generator as generator  # noqa: E402
from slice_inspection import check  # noqa: E402

ERROR_LINE = re.compile(r"^error 4300221: \S.*$")


def inspect(tool, *args):
    result = subprocess.run([tool, "model3mf"] + list(args), capture_output=True, text=True)
    check(result.returncode == 0, result.stderr)
    return json.loads(result.stdout)


def stl_vertices(path):
    with open(path, "rb") as f:
        data = f.read()
    (count,) = struct.unpack_from("<I", data, 80)
    check(len(data) == 84 + 50 * count, "STL size of %s" % path)
    return [struct.unpack_from("<9f", data, 84 + 50 * t + 12) for t in range(count)]


def close(a, b):
    return abs(a - b) <= 1e-5 * max(1.0, abs(b))


def export_stl(tool, folder, package):
    """Inspects package with --stl into folder/stl: that folder and the meshes listed."""
    path = os.path.join(folder, "in.3mf")
    with open(path, "wb") as f:
        f.write(package.bytes())
    out = os.path.join(folder, "stl")
    os.mkdir(out)
    doc = inspect(tool, path, "--stl", out)
    return out, [m for item in doc["build_items"] for m in item["meshes"]]


def case_stl(tool):
    for name in ("inch", "centimeter", "assembly"):
        package = generator.packages()[name]
        scale = generator.MILLIMETRES[package.unit]
        placements = [p for xml_id, t, _ in package.items
                      for p in package.placements(xml_id, [generator.matrix(t)] if t is not None else [])]
        with tempfile.TemporaryDirectory() as folder:
            out, meshes = export_stl(tool, folder, package)
            check(len(meshes) == len(placements), name)
            written = set()
            for mesh, (source, m) in zip(meshes, placements):
                check(os.path.dirname(mesh["stl"]) == out and mesh["stl"].endswith(".stl"), mesh["stl"])
                written.add(mesh["stl"])
                points = generator.transformed(m, source.vertices)
                expected = [[c * scale for i in t for c in points[i]] for t in source.triangles]
                actual = stl_vertices(mesh["stl"])
                check(len(actual) == len(expected), mesh["stl"])
                for a, e in zip(actual, expected):
                    check(all(close(x, y) for x, y in zip(a, e)), "%s: %r != %r" % (name, a, e))
            check(len(written) == len(meshes) and sorted(os.listdir(out)) == sorted(map(os.path.basename, written)),
                  os.listdir(out))


def zip_bytes(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name, text in entries:
            z.writestr(name, text)
    return buffer.getvalue()


def broken_packages():
    good = generator.packages()["single"]
    model = good.model_xml()
    archive = zipfile.ZipFile(io.BytesIO(good.bytes()))
    entries = {n: archive.read(n).decode() for n in ("[Content_Types].xml", "_rels/.rels")}

    def package(model_text):
        return zip_bytes(list(entries.items()) + [("3D/3dmodel.model", model_text)])

    cycle = model.replace(
        "<resources>", '<resources><object id="7"><components><component objectid="8"/></components></object>'
        '<object id="8"><components><component objectid="7"/></components></object>').replace(
        '<item objectid="1"/>', '<item objectid="7"/>')
    return {
        "not-zip": b"PK? no archive at all",
        "no-model-part": zip_bytes(list(entries.items())),
        "broken-xml": package(model.replace('<object id="1"', '<object id="1" name="unclosed')),
        "index-out-of-range": package(model.replace('v3="3"', 'v3="99"')),
        "cyclic-component": package(cycle),
    }


def case_errors(tool):
    with tempfile.TemporaryDirectory() as folder:
        cases = dict(broken_packages())
        for name, data in cases.items():
            with open(os.path.join(folder, name + ".3mf"), "wb") as f:
                f.write(data)
        before = sorted(os.listdir(folder))
        for name in ["missing"] + list(cases):
            started = time.monotonic()
            result = subprocess.run([tool, "model3mf", os.path.join(folder, name + ".3mf")],
                                    capture_output=True, text=True)
            elapsed = time.monotonic() - started
            lines = result.stderr.splitlines()
            check(result.returncode == 2 and len(lines) == 1 and ERROR_LINE.match(lines[0]),
                  "%s: %d %r" % (name, result.returncode, result.stderr))
            check(result.stdout == "", name)
            check(elapsed < 1.0, "%s took %.2f s" % (name, elapsed))
        check(sorted(os.listdir(folder)) == before, os.listdir(folder))


def case_wide(tool):
    package = generator.packages()["assembly"]
    with tempfile.TemporaryDirectory() as folder:
        wide = os.path.join(folder, "pi\u00e8ces-\U0001F600")
        os.mkdir(wide)
        path = os.path.join(wide, "tray.3mf")
        with open(path, "wb") as f:
            f.write(package.bytes())
        doc = inspect(tool, path, "--stl", wide)
        stls = [m["stl"] for item in doc["build_items"] for m in item["meshes"]]
        check(all(os.path.dirname(s) == wide and os.path.isfile(s) for s in stls), stls)
        check(doc["build_items"][0]["object_name"] == "tray", doc["build_items"][0])


def case_lattice(tool):
    wedge = generator.packages()["single"].resources[0]
    lattice = generator.Lattice(2, [(0, 0, 0), (0, 0, 5), (0, 5, 5)], [], name="beams")
    packages = {
        "mixed": generator.Package([wedge, lattice], [(1, None, None), (2, None, None),
                                                      (1, (1, 0, 0, 0, 1, 0, 0, 0, 1, 20, 0, 0), None)]),
        "lattice-only": generator.Package([lattice], [(2, None, None)]),
    }
    for name, package in packages.items():
        with tempfile.TemporaryDirectory() as folder:
            out, meshes = export_stl(tool, folder, package)
            written = [m for m in meshes if m["triangles"] > 0]
            refused = [m for m in meshes if m["triangles"] == 0]
            check(len(refused) == 1 and refused[0]["vertices"] == 3, "%s: %r" % (name, meshes))
            check(refused[0]["stl"] is None and refused[0]["stl_refused"] == "Mesh object %d has no triangles to write."
                  % refused[0]["id"], refused[0])
            check(all(os.path.isfile(m["stl"]) and "stl_refused" not in m for m in written), written)
            check(sorted(os.listdir(out)) == sorted(os.path.basename(m["stl"]) for m in written), os.listdir(out))
            check(len(written) == (2 if name == "mixed" else 0), "%s: %r" % (name, written))


def case_units(tool):
    wedge = generator.packages()["single"].resources[0]
    with tempfile.TemporaryDirectory() as folder:
        for unit, code in generator.UNIT_CODES.items():
            path = os.path.join(folder, unit + ".3mf")
            with open(path, "wb") as f:
                f.write(generator.Package([wedge], [(1, None, None)], unit=unit).bytes())
            doc = inspect(tool, path)
            check(doc["unit_code"] == code and doc["units"] == unit, "%s: %r" % (unit, doc))


CASES = {"stl": case_stl, "errors": case_errors, "wide": case_wide, "lattice": case_lattice, "units": case_units}

if __name__ == "__main__":
    CASES[sys.argv[2]](sys.argv[1])
