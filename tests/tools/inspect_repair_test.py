#!/usr/bin/env python3
"""Writes small CLI files, runs `tessshared-inspect repair` on them and
checks the JSON it prints. Usage: inspect_repair_test.py TOOL CASE"""
import subprocess
import sys

from slice_inspection import check, inspect, run

SINGLE_POINT = "ERROR: polyline contains single point only"
NON_CLOSED = "ERROR: slice returned an non-closed polyline"


def ascii_cli(layers):
    """layers: [(height, [[x, y, x, y, ...], ...])]"""
    lines = ["$$HEADERSTART", "$$ASCII", "$$UNITS/1", "$$LAYERS/%d" % len(layers), "$$HEADEREND",
             "$$GEOMETRYSTART"]
    for height, polylines in layers:
        lines.append("$$LAYER/%g" % height)
        for n, xy in enumerate(polylines):
            lines.append("$$POLYLINE/%d,2,%d,%s" % (n + 1, len(xy) // 2, ",".join("%g" % v for v in xy)))
    return "".join(line + "\n" for line in lines).encode()


def case_repair(tool):
    doc = inspect(tool, "repair", ascii_cli([
        (1, [[0, 0, 10, 0, 10, 10],             # two pieces of the outer square
             [10, 10, 0, 10, 0, 0],
             [2, 2, 8, 2, 8, 8, 2, 8, 2, 2],    # a hole given counter-clockwise
             [5, 5],                            # a single point
             [20, 20, 20.0005, 20],             # a dot
             [30, 30, 31, 31]]),                # a piece that meets nothing
        (2, [[0, 0, 9, 9], [0, 0, 1, 0], [1, 0, 1, 1, 0, 0]]),
        (3, [[0, 0, 4, 4, 4, 0, 0, 4, 0, 0]]),  # a figure-eight
    ]))
    check(doc["kind"] == "repair", doc)
    first, second, third = doc["layers"]

    check(first["height"] == 1 and first["result"] is False, first)
    check(first["log"] == [SINGLE_POINT], first["log"])
    hole, outer = first["usable"]
    check(hole["depth"] == 2 and hole["clockwise"] is True and hole["area"] == 36, hole)
    check(outer == {"closed": True, "clockwise": False, "area": 100, "depth": 1,
                    "points": [[0, 0, 1], [10, 0, 1], [10, 10, 1], [0, 10, 1], [0, 0, 1]]}, outer)
    check(first["rejected"] == [{"closed": False, "points": [[20, 20, 1], [20.0005, 20, 1]]}], first["rejected"])

    check(second["result"] is False and second["usable"] == [] and second["log"] == [NON_CLOSED], second)
    check(second["rejected"] == [{"closed": False, "points": [[0, 0, 2], [1, 0, 2]]}], second["rejected"])

    check(third["result"] is False and third["usable"] == [] and third["log"] == [], third)
    (eight,) = third["rejected"]
    check(eight["closed"] is True and "depth" not in eight and len(eight["points"]) == 5, eight)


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
