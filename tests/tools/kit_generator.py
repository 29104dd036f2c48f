#!/usr/bin/env python3
"""Writes toolpath kit bin files, written from the kit's file layout alone,
apart from the kit's own writer: "MWKITBIN", version 1, the mesh count, then
per mesh its flags (bit 0: support), name length, index count and
coordinate count, its name, u32 indices and double coordinates, and at the
end the FNV-1a 64 checksum of every byte before it; all little-endian.

Boxes are written with eight shared vertices (the kit's own writer, fed by
a build tray, writes triangle soups), so the reader meets both.

usage: kit_generator.py OUTDIR   (writes cube.bin and parts.bin)
"""
import os
import struct
import sys

FNV_OFFSET = 14695981039346656037
FNV_PRIME = 1099511628211

# Each face of a box as four corners counter-clockwise from outside; corner
# c takes x from bit 0, y from bit 1, z from bit 2 (0: low, 1: high).
FACES = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]


def fnv(data):
    value = FNV_OFFSET
    for byte in data:
        value = ((value ^ byte) * FNV_PRIME) & 0xFFFFFFFFFFFFFFFF
    return value


def box(name, low, high, support=False):
    vertices = []
    for c in range(8):
        vertices += [high[0] if c & 1 else low[0], high[1] if c & 2 else low[1], high[2] if c & 4 else low[2]]
    indices = []
    for a, b, c, d in FACES:
        indices += [a, b, c, a, c, d]
    return {"name": name, "support": support, "indices": indices, "vertices": vertices}


def body(meshes):
    out = b"MWKITBIN" + struct.pack("<II", 1, len(meshes))
    for mesh in meshes:
        name = mesh["name"].encode("utf-8")
        out += struct.pack("<IIQQ", 1 if mesh["support"] else 0, len(name), len(mesh["indices"]), len(mesh["vertices"]))
        out += name + struct.pack("<%dI" % len(mesh["indices"]), *mesh["indices"])
        out += struct.pack("<%dd" % len(mesh["vertices"]), *mesh["vertices"])
    return out


def with_checksum(data):
    return data + struct.pack("<Q", fnv(data))


def kit_file(meshes):
    return with_checksum(body(meshes))


def cube():
    """A 10 mm cube: 333 layers of one 40 mm outline each."""
    return kit_file([box("cube", (0, 0, 0), (10, 10, 10))])


def parts():
    """A 1 mm cube on a pillar support: 33 layers, the support alone in the
    first six."""
    return kit_file([box("cube", (0, 0, 0.2), (1, 1, 1)), box("pillar", (0, 0, 0), (0.5, 0.5, 0.2), support=True)])


def main():
    folder = sys.argv[1]
    for name, data in [("cube", cube()), ("parts", parts())]:
        with open(os.path.join(folder, name + ".bin"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
