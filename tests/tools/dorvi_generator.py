#!/usr/bin/env python3
"""Adds path-analysis criticality to generated jobs: for a job whose
expected JSON was written by one of the job generators, writes its
criticality file (beside a job file as <job>_PT.dorvi, or into a 3MF
package as an entry) and the JSON the inspector should print with
--criticality. Written from the format alone, apart from the reader.

usage: dorvi_generator.py JOB EXPECTED.json OUT.expected.json
"""
import json
import random
import struct
import sys
import zipfile


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def layer_block(rng, sequences):
    """The block of one layer and each sequence's expected criticality, or
    (b"", None...) when the layer is left without a block."""
    if not sequences or any(s["vectors"] == 0 for s in sequences):
        return b"", [None] * len(sequences)
    block = b""
    expected = []
    for s in sequences:
        block += struct.pack("<I", s["vectors"])
        values_of_sequence = []
        for _ in range(s["vectors"]):
            k = rng.choice([0, 0, 1, 2, 3, -1])
            values = [f32(rng.uniform(0, 1)) for _ in range(max(k, 0))]
            block += struct.pack("<i", k) + b"".join(struct.pack("<f", v) for v in values)
            values_of_sequence.append(values)
        # A sequence without any value gets no record.
        expected.append(values_of_sequence if any(values_of_sequence) else None)
    return block, expected


def main():
    job, expected_path, out_path = sys.argv[1:4]
    rng = random.Random(17)
    with open(expected_path) as f:
        expected = json.load(f)
    blocks = []
    for layer in expected["layers"]:
        block, values = layer_block(rng, layer["sequences"])
        blocks.append(block)
        for sequence, v in zip(layer["sequences"], values):
            sequence["criticality"] = v
    data = struct.pack("<III", 0x1234, 4, len(blocks)) + b"".join(struct.pack("<Q", len(b)) for b in blocks) \
        + b"".join(blocks)
    if job.endswith(".3mf"):
        with zipfile.ZipFile(job, "a") as package:
            package.writestr("Metadata/analysis.dorvi", data)
    else:
        with open(job.rsplit(".", 1)[0] + "_PT.dorvi", "wb") as f:
            f.write(data)
    with open(out_path, "w") as f:
        json.dump(expected, f)


if __name__ == "__main__":
    main()
