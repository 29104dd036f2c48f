#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz harness, OUTDIR/<harness>/, from the
tests' own generators (tests/tools), so the seeds follow the formats as the
tests know them.

usage: make_seeds.py OUTDIR
"""
import io
import os
import random
import struct
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tools"))
import dorvi_generator  # noqa: E402
import inspect_cli_test  # noqa: E402
import kit_generator  # noqa: E402
import model3mf_generator  # noqa: E402
import tp3mf_generator  # noqa: E402
import tp3mfx_generator  # noqa: E402
import wza_generator  # noqa: E402


def write(outdir, harness, name, data):
    folder = os.path.join(outdir, harness)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def wza_seeds(outdir):
    write(outdir, "wza", "smallest.wza", wza_generator.smallest().bytes())
    for seed in (11, 1, 2):
        write(outdir, "wza", "full-%d.wza" % seed, wza_generator.full(random.Random(seed)).bytes())


def tp3mf_seeds(outdir):
    rng = random.Random(7)
    for name, layers in (("small", 2), ("layers", 5)):
        entries, _ = tp3mf_generator.make_package(rng, layers)
        parts = {}
        package = io.BytesIO()
        with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as z:
            for entry_name, data in entries:
                z.writestr(entry_name, data)
                data = data.encode() if isinstance(data, str) else data
                parts[entry_name.rsplit("/", 1)[-1]] = data
        write(outdir, "tp3mf", name + ".3mf", package.getvalue())
        model, blob = parts["Toolpath.model"], parts["Toolpath.tpbin"]
        write(outdir, "tp3mf", name + ".parts", struct.pack("<I", len(model)) + model + blob)


def tp3mfx_seeds(outdir):
    for name, space in (("current", tp3mfx_generator.CURRENT), ("deprecated", tp3mfx_generator.DEPRECATED)):
        package = io.BytesIO()
        tp3mfx_generator.write_package(package, tp3mfx_generator.LAYERS, space=space, modifiers=space != tp3mfx_generator.CURRENT)
        write(outdir, "tp3mfx", name + ".build.3mf", package.getvalue())
        with zipfile.ZipFile(io.BytesIO(package.getvalue())) as z:
            model = z.read("3D/3dmodel.model")
            layer = z.read("Toolpath/Layers/layer00001.xml")
        write(outdir, "tp3mfx", name + ".parts", struct.pack("<I", len(model)) + model + layer)


def criticality_seeds(outdir):
    # The harness's job: the job generator's "full" job, as its main writes it.
    expected = wza_generator.full(random.Random(11)).expected()
    for seed in (17, 1, 2, 3):
        rng = random.Random(seed)
        blocks = [dorvi_generator.layer_block(rng, layer["sequences"])[0] for layer in expected["layers"]]
        data = struct.pack("<III", 0x1234, 4, len(blocks)) + b"".join(struct.pack("<Q", len(b)) for b in blocks) \
            + b"".join(blocks)
        write(outdir, "criticality", "job-%d.dorvi" % seed, data)


def cli_seeds(outdir):
    ascii_cli, binary_cli = inspect_cli_test.ascii_cli, inspect_cli_test.binary_cli
    write(outdir, "cli", "ascii.cli", ascii_cli(
        ["$$UNITS/0.5", "$$LAYERS/3", "$$DIMENSION/0,0,0,10,20,30"],
        ["$$LAYER/4", "$$POLYLINE/1,1,5,0,0,2,0,2,2,0,2,0,0", "$$POLYLINE/2,2,2,0,0,6,8",
         "$$HATCHES/1,2,0,0,1,0,0,1,1,1", "$$LAYER/2"], eol="\r\n"))
    write(outdir, "cli", "ascii-far.cli", ascii_cli(
        ["$$UNITS/1", "$$LAYERS/1"], ["$$LAYER/1", "$$POLYLINE/1,1,5,-4,-4,-4,0,1e15,-1e8,-4,-4,-4,-4"]))
    commands = struct.pack("<HH", 128, 3)
    commands += struct.pack("<HiiI", 130, 1, 1, 4) + struct.pack("<8f", 0, 0, 0, 3, 3, 3, 0, 0)
    commands += struct.pack("<HHH", 131, 1, 1) + struct.pack("<4H", 1, 2, 3, 4)
    commands += struct.pack("<HfHiii", 127, 0.5, 132, 1, 1, 0) + struct.pack("<HHHH", 129, 1, 1, 2) \
        + struct.pack("<4H", 10, 20, 30, 40)
    write(outdir, "cli", "binary.cli", binary_cli("0.1", commands))
    signed = b"$$HEADERSTART\n$$BINARY\n$$UNITS/0.01\n$$DIMENSION/-1,-1,0,1,1,1\n$$HEADEREND" \
        + struct.pack("<HH", 128, 5) + struct.pack("<HHHH", 129, 1, 1, 2) + struct.pack("<4h", -100, 50, 100, -50) \
        + struct.pack("<HHH", 131, 1, 1) + struct.pack("<4h", -100, -100, 100, 100)
    write(outdir, "cli", "binary-signed.cli", signed)


def point(x, y):
    """Two values: grid values where they fit, raw doubles otherwise."""
    out = b""
    for v in (x, y):
        t = v * 4 + 0x60
        out += bytes([int(t)]) if t == int(t) and 0 <= t < 0xC0 else b"\xf0" + struct.pack("<d", v)
    return out


def polyline(points, solid=True, close=False):
    header = (len(points) if len(points) < 15 else 15) | (0x10 if solid else 0) | (0x20 if close else 0)
    out = bytes([header]) + (bytes([len(points)]) if len(points) >= 15 else b"")
    return out + b"".join(point(x, y) for x, y in points)


def square(x, y, side, clockwise=True):
    corners = [(x, y), (x, y + side), (x + side, y + side), (x + side, y)]
    return corners if clockwise else corners[::-1]


def repair_seeds(outdir):
    write(outdir, "repair", "nested.bin", polyline(square(0, 0, 10), close=True)
          + polyline(square(2, 2, 2, False), close=True) + polyline(square(20, 0, 1), close=True))
    write(outdir, "repair", "pieces.bin", polyline([(0, 0), (1, 0), (1, 1)], solid=False)
          + polyline([(1, 1), (0, 1), (0, 0)], solid=False) + polyline([(5, 5)], solid=False)
          + polyline([(3, 3), (3.25, 3)], solid=False))
    write(outdir, "repair", "overflowing.bin", polyline([(-4, -4), (-4, 0), (1e15, -1e8), (-4, -4), (-4, -4)]))
    write(outdir, "repair", "eight.bin", polyline([(0, 0), (2, 2), (2, 0), (0, 2)], close=True))


def model3mf_seeds(outdir):
    for name, package in model3mf_generator.packages().items():
        write(outdir, "model3mf", name + ".3mf", package.bytes())
        model = package.model_xml().encode()
        ticket = package.ticket[0].encode() if package.ticket else b""
        write(outdir, "model3mf", name + ".parts", struct.pack("<I", len(model)) + model + ticket)


def kitfile_seeds(outdir):
    # The harness appends the checksum itself.
    write(outdir, "kitfile", "cube.body", kit_generator.body([kit_generator.box("cube", (0, 0, 0), (1, 1, 1))]))
    write(outdir, "kitfile", "parts.body", kit_generator.body(
        [kit_generator.box("cube", (0, 0, 0.2), (1, 1, 1)),
         kit_generator.box("pillar", (0, 0, 0), (0.5, 0.5, 0.2), support=True)]))


# The seed writer of each harness of harnesses.txt; a new harness adds its own.
SEEDS = {
    "wza": wza_seeds,
    "tp3mf": tp3mf_seeds,
    "tp3mfx": tp3mfx_seeds,
    "criticality": criticality_seeds,
    "cli": cli_seeds,
    "repair": repair_seeds,
    "model3mf": model3mf_seeds,
    "kitfile": kitfile_seeds,
}


def main():
    outdir = sys.argv[1]
    for write_seeds in SEEDS.values():
        write_seeds(outdir)


if __name__ == "__main__":
    main()
