#!/usr/bin/env python3
"""Writes small CLI files, runs `tessshared-inspect cli` on them and checks
the JSON it prints. Usage: inspect_cli_test.py TOOL CASE"""
import struct
import sys

from slice_inspection import check, inspect, run


def ascii_cli(header, geometry, eol="\n"):
    lines = ["$$HEADERSTART", "$$ASCII"] + header + ["$$HEADEREND", "$$GEOMETRYSTART"] + geometry
    return "".join(line + eol for line in lines).encode()


def binary_cli(units, commands):
    return b"$$HEADERSTART\n$$BINARY\n$$UNITS/" + units.encode() + b"\n$$LAYERS/2\n$$HEADEREND" + commands


def case_ascii(tool):
    doc = inspect(tool, "cli", ascii_cli(
        ["$$UNITS/0.5", "$$LAYERS/3", "$$DIMENSION/0,0,0,10,20,30"],
        ["$$LAYER/4", "$$POLYLINE/1,1,5,0,0,2,0,2,2,0,2,0,0", "$$POLYLINE/2,2,2,0,0,6,8",
         "$$HATCHES/1,2,0,0,1,0,0,1,1,1", "$$LAYER/2"], eol="\r\n"))
    check(doc["kind"] == "cli" and doc["ascii"] is True, doc)
    check(doc["units"] == 0.5 and doc["layers_declared"] == 3, doc)
    check(doc["dimension"] == [0, 0, 0, 10, 20, 30], doc["dimension"])
    layers = doc["layers"]
    check([layer["height"] for layer in layers] == [1.0, 2.0], layers)
    check(layers[0]["polylines"] == [] and layers[0]["hatches"] == [], layers[0])
    square, line = layers[1]["polylines"]
    check(square["solid"] and square["closed"] and square["clockwise"] is False, square)
    check(square["area"] == 1.0 and square["points"][1] == [1, 0, 2], square)
    check(line == {"solid": False, "closed": False, "points": [[0, 0, 2], [3, 4, 2]]}, line)
    check(layers[1]["hatches"] == [[[0, 0, 2], [0.5, 0, 2]], [[0, 0.5, 2], [0.5, 0.5, 2]]], layers[1]["hatches"])


def case_binary(tool):
    commands = struct.pack("<HH", 128, 3)
    commands += struct.pack("<HiiI", 130, 1, 1, 4) + struct.pack("<8f", 0, 0, 0, 3, 3, 3, 0, 0)
    commands += struct.pack("<HHH", 131, 1, 1) + struct.pack("<4H", 1, 2, 3, 4)
    doc = inspect(tool, "cli", binary_cli("0.1", commands))
    check(doc["ascii"] is False and doc["dimension"] is None, doc)
    (layer,) = doc["layers"]
    check(abs(layer["height"] - 0.3) < 1e-15, layer)
    (contour,) = layer["polylines"]
    f = struct.unpack("<f", struct.pack("<f", 0.1 * 3))[0]
    check(contour["solid"] is False and contour["closed"] and contour["clockwise"] is True, contour)
    check(contour["points"][1][:2] == [0, f], contour)
    check(abs(contour["area"] - f * f / 2) < 1e-12, contour)
    (hatch,) = layer["hatches"]
    check(len(hatch) == 2 and len(hatch[0]) == 3, hatch)


def case_errors(tool):
    for data, expected in [
        (ascii_cli(["$$UNITS/abc"], []), "error 0: {path}: invalid stod argument"),
        (ascii_cli(["$$UNITS/1", "$$LAYERS/1"], ["$$POLYLINE/1,3,0"]),
         "error 4300113: {path}: Incorrect Orientation Value. Should be 0 or 1 or 2"),
        (binary_cli("1", struct.pack("<HiiI", 130, 1, 1, 0x7FFFFFFF)),
         "error 4300113: {path}: Count of command 130 exceeds the remaining data of the CLI file"),
    ]:
        result = run(tool, "cli", data)
        check(result.returncode == 2, result)
        check(result.stderr.strip() == expected.format(path=result.args[2]), result.stderr)


if __name__ == "__main__":
    globals()["case_" + sys.argv[2]](sys.argv[1])
