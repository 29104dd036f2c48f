#!/usr/bin/env python3
"""Writes WZA job files in the writer's normal form and, beside each, the
JSON the inspector should print for it. Written from the format alone, apart
from the reader and the writer, so they check each other: reading a file
must give its JSON, and copying it must give the same bytes.

usage: wza_generator.py OUTDIR
"""
import json
import random
import struct
import sys

MACHINES = {
    0x4D530064: "MYSINT 100", 0x4D532C01: "MYSINT 300", 0x4D520064: "MYREV 100",
    0x5450E803: "TRUPRINT 1000", 0x5450B80B: "TRUPRINT 3000", 0x54508813: "TRUPRINT 5000",
}
STRUCTURES = [("MS", 5), ("META", 4), ("PFS", 3), ("MONS", 2)]  # tag, flag bit


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def text(s):
    return s.encode("latin-1") + b"\0"


class Job:
    def __init__(self, name="J", header_value=1.5, machine=0x5450B80B, flags=0, slice_height=0.03125):
        self.name, self.header_value, self.machine = name, header_value, machine
        self.flags, self.slice_height = flags, slice_height
        self.structures = {}  # tag -> (leading word, bytes)
        self.parts = [(1, "all")]
        self.notes = "No notes"
        self.layers = []  # list of list of (kind 'H'|'M', (speed, power, diameter), points)

    def header(self):
        out = text(self.name) + struct.pack("<dIB", self.header_value, self.machine, self.flags)
        for tag, bit in STRUCTURES:
            if self.flags & (1 << bit):
                word, data = self.structures[tag]
                out += tag.encode() + struct.pack("<II", word, len(data)) + data
        out += struct.pack("<fII", self.slice_height, len(self.layers), len(self.parts))
        for number, name in self.parts:
            out += struct.pack("<I", number) + text(name)
        return out + text(self.notes)

    def data(self):
        # Joined once: a job of many layers grows in linear time.
        out = []
        for layer in self.layers:
            blocks = []
            for kind, (speed, power, diameter), points in layer:
                instructions = b"S" + struct.pack("<f", speed) + b"P" + struct.pack("<f", power) \
                    + b"F" + struct.pack("<f", diameter) + kind.encode() + struct.pack("<I", len(points)) \
                    + b"".join(struct.pack("<ff", x, y) for x, y in points)
                blocks.append(b"WRZ" + struct.pack("<iI", 123, len(instructions)) + instructions)
            blocks = b"".join(blocks)
            out.append(b"SLC" + struct.pack("<I", len(blocks)) + blocks)
        return b"".join(out)

    def bytes(self):
        header = self.header()
        data = self.data()
        return b"VyNDRAKE" + struct.pack("<iI", 2000, len(header)) + header + struct.pack("<Q", len(data)) \
            + data + b"HASH" * 8

    def expected(self):
        triples = []
        layers = []
        h = f32(self.slice_height)
        for i, layer in enumerate(self.layers, start=1):
            z = f32(h * i)
            sequences = []
            for kind, profile, points in layer:
                triple = tuple(f32(v) for v in profile)
                if triple not in triples:
                    triples.append(triple)
                sequences.append({
                    "profile": triples.index(triple), "metadata": 0, "continuous": kind == "M",
                    "vectors": len(points) - 1 if kind == "M" else len(points) // 2,
                    "points": [[f32(x), f32(y), z] for x, y in points],
                })
            layers.append({"index": i, "z": z, "thickness": h, "sequences": sequences})
        structures = {tag: {"leading_word": self.structures[tag][0], "size": len(self.structures[tag][1])}
                      for tag, bit in STRUCTURES if self.flags & (1 << bit)}
        return {
            "kind": "wza", "metric": True,
            "profiles": [{"speed": s, "power": p, "diameter": d} for s, p, d in triples],
            "layers": layers,
            "job": {"name": self.name, "header_value": self.header_value, "machine_id": self.machine,
                    "machine": MACHINES[self.machine], "flags": self.flags, "slice_height": h,
                    "parts": [[n, s] for n, s in self.parts], "notes": self.notes, "structures": structures},
        }


def smallest():
    job = Job()
    job.layers = [[("M", (700.0, 150.0, 0.1), [(1.0, 2.0), (3.0, 4.0)])]]
    return job


def full(rng):
    job = Job(name="Bracket job", header_value=42.25, machine=0x54508813, flags=0xFF, slice_height=0.0625)
    for tag, _ in STRUCTURES:
        job.structures[tag] = (rng.getrandbits(32), bytes(rng.getrandbits(8) for _ in range(rng.randint(0, 9))))
    job.parts = [(1, "housing"), (7, "lid \xd8 12"), (12, "")]  # texts are Latin-1 bytes
    job.notes = "two profiles, empty layers"
    profiles = [(800.0, 200.0, 0.08), (1250.5, 370.0, 0.1), (800.0, 200.0, 0.08)]
    for i in range(6):
        layer = []
        if i % 3 != 1:  # every third layer is empty
            for _ in range(rng.randint(1, 4)):
                kind = rng.choice("HM")
                n = 2 * rng.randint(0, 5) if kind == "H" else rng.randint(2, 8)
                layer.append((kind, rng.choice(profiles), [(f32(rng.uniform(-99, 99)), f32(rng.uniform(-99, 99)))
                                                          for _ in range(n)]))
        job.layers.append(layer)
    return job


def main():
    outdir = sys.argv[1]
    rng = random.Random(11)
    for name, job in [("smallest", smallest()), ("full", full(rng))]:
        with open("%s/%s.wza" % (outdir, name), "wb") as f:
            f.write(job.bytes())
        with open("%s/%s.expected.json" % (outdir, name), "w") as f:
            json.dump(job.expected(), f)


if __name__ == "__main__":
    main()
