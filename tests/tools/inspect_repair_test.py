#!/usr/bin/env python3
"""Writes small CLI files, runs `tessshared-inspect repair` on them and
checks the JSON it prints. Usage: inspect_repair_test.py TOOL CASE"""
import subprocess
import sys

from slice_inspection import check, inspect, run

SINGLE_POINT = "ERROR: polyline contains single point only"
NON_CLOSED = "ERROR: slice returned an non-closed polyline"


def ascii_cli(layers):
    """layers: [(height, [[x, y, x, y, ...] or (direction, [x, y, ...]), ...])];
    a polyline without a direction is a piece of a contour (direction 1)."""
    lines = ["$$HEADERSTART", "$$ASCII", "$$UNITS/1", "$$LAYERS/%d" % len(layers), "$$HEADEREND",
             "$$GEOMETRYSTART"]
    for height, polylines in layers:
        lines.append("$$LAYER/%g" % height)
        for n, polyline in enumerate(polylines):
            direction, xy = polyline if isinstance(polyline, tuple) else (1, polyline)
            lines.append("$$POLYLINE/%d,%d,%d,%s" % (n + 1, direction, len(xy) // 2, ",".join("%g" % v for v in xy)))
    return "".join(line + "\n" for line in lines).encode()


def case_repair(tool):
    doc = inspect(tool, "repair", ascii_cli([
        (1, [[0, 0, 10, 0, 10, 10],             # two pieces of the outer square
             [10, 10, 0, 10, 0, 0],
             [2, 2, 8, 2, 8, 8, 2, 8, 2, 2],    # a hole given counter-clockwise
             [5, 5],                            # a single point
             [20, 20, 20.0005, 20],             # a dot
             [30, 30, 31, 31],                  # a piece that meets nothing
             (2, [40, 40, 50, 50]),             # an open line, kept as read
             (2, [60, 60, 61, 60, 61, 61, 60, 60])]),  # a closed open line, kept too
        (2, [[0, 0, 9, 9], [0, 0, 1, 0], [1, 0, 1, 1, 0, 0]]),
        (3, [[0, 0, 4, 4, 4, 0, 0, 4, 0, 0]]),  # a figure-eight
    ]))
    check(doc["kind"] == "repair", doc)
    first, second, third = doc["layers"]

    check(first["height"] == 1 and first["result"] is False, first)
    check(first["log"] == [SINGLE_POINT, "1 contour rejected: two coinciding points"], first["log"])
    hole, outer = first["usable"]
    check(hole["depth"] == 2 and hole["clockwise"] is True and hole["area"] == 36, hole)
    check(outer == {"closed": True, "clockwise": False, "area": 100, "depth": 1,
                    "points": [[0, 0, 1], [10, 0, 1], [10, 10, 1], [0, 10, 1], [0, 0, 1]]}, outer)
    check(first["rejected"] == [{"closed": False, "points": [[20, 20, 1], [20.0005, 20, 1]],
                                 "reason": "two coinciding points"}], first["rejected"])
    check(first["rejected_count"] == 1 and first["reasons"] == {"two coinciding points": 1}, first)
    line, ring = first["open_lines"]
    check(line == {"closed": False, "points": [[40, 40, 1], [50, 50, 1]]}, line)
    check(ring["closed"] is True and ring["points"] == [[60, 60, 1], [61, 60, 1], [61, 61, 1], [60, 60, 1]], ring)

    check(second["result"] is False and second["usable"] == [], second)
    check(second["log"] == [NON_CLOSED, "1 contour rejected: an open piece that no joining closed"], second["log"])
    check(second["rejected"] == [{"closed": False, "points": [[0, 0, 2], [1, 0, 2]],
                                  "reason": "an open piece that no joining closed"}], second["rejected"])
    check(second["open_lines"] == [], second)

    check(third["result"] is False and third["usable"] == [], third)
    check(third["log"] == ["1 contour rejected: self-intersections"], third["log"])
    (eight,) = third["rejected"]
    check(eight["closed"] is True and "depth" not in eight and len(eight["points"]) == 5, eight)
    check(eight["reason"] == "self-intersections" and third["reasons"] == {"self-intersections": 1}, third)


def binary_cli(units, layers):
    """layers: [(height, [[x, y, ...], ...])] as long commands; the reader
    reads no directions there."""
    import struct
    data = b"$$HEADERSTART\n$$BINARY\n$$UNITS/%g\n$$LAYERS/%d\n$$HEADEREND" % (units, len(layers))
    for height, polylines in layers:
        data += struct.pack("<Hf", 127, height)
        for xy in polylines:
            data += struct.pack("<Hiii", 130, 1, 1, len(xy) // 2) + struct.pack("<%df" % len(xy), *xy)
    return data


def case_binary_lines(tool):
    # The closed polylines of a binary file are its contours; the open ones
    # are its lines, kept as read.
    (layer,) = inspect(tool, "repair", binary_cli(1, [(1, [[0, 0, 4, 0, 4, 4, 0, 0], [5, 5, 6, 6, 7, 5]])]))["layers"]
    check(len(layer["usable"]) == 1 and layer["rejected"] == [], layer)
    check(layer["open_lines"] == [{"closed": False, "points": [[5, 5, 1], [6, 6, 1], [7, 5, 1]]}], layer)


def case_hatches_released(tool):
    # Hatches are not repaired; the sanitized build shows them leaked if the
    # mode does not release what the reader handed out.
    data = ascii_cli([(1, [[0, 0, 1, 0, 1, 1, 0, 0]])]).replace(b"$$POLYLINE", b"$$HATCHES/1,1,0,0,1,1\n$$POLYLINE")
    (layer,) = inspect(tool, "repair", data)["layers"]
    check(len(layer["usable"]) == 1 and "hatches" not in layer, layer)


def case_errors(tool):
    result = subprocess.run([tool, "repair"], capture_output=True, text=True)
    check(result.returncode == 2 and result.stderr == "usage: tessshared-inspect repair CLIFILE\n", result.stderr)
    result = run(tool, "repair", ascii_cli([]).replace(b"$$UNITS/1", b"$$UNITS/abc"))
    check(result.returncode == 2 and result.stderr.strip() == "error 0: %s: invalid stod argument" % result.args[2],
          result.stderr)


if __name__ == "__main__":
    globals()["case_" + sys.argv[2]](sys.argv[1])
