"""Writes large WZA jobs quickly, each layer's bytes made by NumPy: every
layer has the same number of sequences, alternately hatches and polylines,
each with the same number of points and one of four profiles.

usage: wza_job.py OUT LAYERS SEQUENCES POINTS"""
import struct

import numpy as np

SLICE_HEIGHT = 0.03


def _header(layers):
    header = b"generated job\0" + struct.pack("<dIBf", 1.0, 0x5450B80B, 0, SLICE_HEIGHT)
    return header + struct.pack("<IiI", layers, 1, 1) + b"all\0" + b"generated\0"


def _block_type(points):
    return np.dtype([("tag", "S3"), ("word", "<i4"), ("length", "<u4"),
                     ("s", "S1"), ("speed", "<f4"), ("p", "S1"), ("power", "<f4"), ("f", "S1"), ("diameter", "<f4"),
                     ("kind", "S1"), ("count", "<u4"), ("points", "<f4", (points, 2))])


def _layer(number, sequences, points):
    blocks = np.zeros(sequences, dtype=_block_type(points))
    blocks["tag"], blocks["word"], blocks["length"] = b"WRZ", 123, blocks.dtype.itemsize - 11
    blocks["s"], blocks["p"], blocks["f"] = b"S", b"P", b"F"
    n = np.arange(sequences)
    blocks["speed"], blocks["power"], blocks["diameter"] = 700.0 + n % 4, 150.0, 0.1
    blocks["kind"] = np.where(n % 2 == 1, b"M", b"H")
    blocks["count"] = points
    k = np.arange(points, dtype=np.float32)
    blocks["points"][:, :, 0] = n[:, None].astype(np.float32) + 0.5 * k
    blocks["points"][:, :, 1] = np.float32(number) - 0.25 * k
    body = blocks.tobytes()
    return b"SLC" + struct.pack("<I", len(body)) + body


def write_job(path, layers, sequences, points):
    """Writes the job and returns its size in bytes."""
    header = _header(layers)
    layer_bytes = 7 + sequences * _block_type(points).itemsize
    with open(path, "wb") as out:
        out.write(b"VyNDRAKE" + struct.pack("<iI", 2000, len(header)) + header)
        out.write(struct.pack("<Q", layers * layer_bytes))
        for number in range(layers):
            out.write(_layer(number, sequences, points))
        out.write(b"HASH" * 8)
        return out.tell()


if __name__ == "__main__":
    import sys
    if len(sys.argv) != 5:
        sys.exit("usage: wza_job.py OUT LAYERS SEQUENCES POINTS")
    write_job(sys.argv[1], *(int(value) for value in sys.argv[2:]))
