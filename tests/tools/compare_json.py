#!/usr/bin/env python3
"""Runs a command that prints one JSON object and compares it with an
expected JSON file. Numbers compare within a relative 1e-12; keys present in
the output but not expected are ignored, so one expectation can serve
several options.

usage: compare_json.py EXPECTED.json -- COMMAND ARGS...
"""
import json
import math
import subprocess
import sys


def differ(path, expected, actual):
    if isinstance(expected, bool) or isinstance(actual, bool):
        return None if expected is actual else "%s: %r != %r" % (path, actual, expected)
    if isinstance(expected, (int, float)) and isinstance(actual, (int, float)):
        if expected == actual or math.isclose(expected, actual, rel_tol=1e-12, abs_tol=1e-12):
            return None
        return "%s: %r != %r" % (path, actual, expected)
    if isinstance(expected, dict):
        if not isinstance(actual, dict):
            return "%s: not an object" % path
        for key, value in expected.items():
            if key not in actual:
                return "%s: missing key %s" % (path, key)
            d = differ(path + "." + key, value, actual[key])
            if d:
                return d
        return None
    if isinstance(expected, list):
        if not isinstance(actual, list) or len(actual) != len(expected):
            return "%s: list length %s != %d" % (path, len(actual) if isinstance(actual, list) else "-", len(expected))
        for i, (e, a) in enumerate(zip(expected, actual)):
            d = differ("%s[%d]" % (path, i), e, a)
            if d:
                return d
        return None
    return None if expected == actual else "%s: %r != %r" % (path, actual, expected)


def main():
    expected_path = sys.argv[1]
    command = sys.argv[sys.argv.index("--") + 1:]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        print("command failed (%d): %s" % (result.returncode, result.stderr))
        return 1
    with open(expected_path) as f:
        expected = json.load(f)
    d = differ("$", expected, json.loads(result.stdout))
    if d:
        print("mismatch:", d)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
