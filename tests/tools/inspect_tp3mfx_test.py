#!/usr/bin/env python3
"""The inspector's tp3mfx mode against toolpath-extension packages written
here, apart from the library: what it prints is checked against the
segments and points the script put into the layer parts.

usage: inspect_tp3mfx_test.py INSPECT CASE
"""
import json
import os
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tp3mfx_generator import DEPRECATED, DROPPED_LASERS, LAYERS, expected_layers, write_package


TIME = "/usr/bin/time"


def run(inspect, *arguments):
    start = time.monotonic()
    result = subprocess.run([inspect, "tp3mfx"] + list(arguments), capture_output=True, text=True)
    return result, time.monotonic() - start


def peak_kilobytes(inspect, *arguments):
    """The run's peak memory, measured by time(1); None without it."""
    if not os.access(TIME, os.X_OK):
        return None
    result = subprocess.run([TIME, "-f", "peak %M", inspect, "tp3mfx"] + list(arguments), capture_output=True, text=True)
    return int(result.stderr.strip().splitlines()[-1].split()[-1])


def close(a, b):
    return abs(a - b) <= 1e-9 * max(1.0, abs(b))


def same(actual, expected, path="$"):
    if isinstance(expected, dict):
        for key, value in expected.items():
            if key not in actual:
                raise AssertionError("%s: missing %s" % (path, key))
            same(actual[key], value, path + "." + key)
    elif isinstance(expected, list):
        if len(actual) != len(expected):
            raise AssertionError("%s: %d items, expected %d" % (path, len(actual), len(expected)))
        for n, (a, e) in enumerate(zip(actual, expected)):
            same(a, e, "%s[%d]" % (path, n))
    elif isinstance(expected, bool) or not isinstance(expected, (int, float)):
        if actual != expected:
            raise AssertionError("%s: %r, expected %r" % (path, actual, expected))
    elif not close(actual, expected):
        raise AssertionError("%s: %r, expected %r" % (path, actual, expected))


def expect_error(result, text):
    if result.returncode != 2 or not result.stderr.startswith("error 4300113: ") or text not in result.stderr:
        raise AssertionError("expected error 4300113 with %r, got %d: %s" % (text, result.returncode, result.stderr))


def case_read(inspect, directory):
    path = os.path.join(directory, "small.build.3mf")
    write_package(path, LAYERS, zbottom=10)
    result, _ = run(inspect, path)
    if result.returncode != 0:
        raise AssertionError(result.stderr)
    printed = json.loads(result.stdout)
    same(printed, {"kind": "tp3mfx", "metric": True,
                   "profiles": [{"speed": 900.0, "power": 200.0, "diameter": 0.1},
                                {"speed": 1200.0, "power": 300.0, "diameter": 0.0}],
                   "metadata": [["border"], ["hatching"]], "layers": expected_layers(LAYERS, 10)})
    if "dropped_modifiers" in printed:
        raise AssertionError("dropped_modifiers printed without --ignore-modifiers")


def case_no_points(inspect, directory):
    path = os.path.join(directory, "small.build.3mf")
    write_package(path, LAYERS)
    result, _ = run(inspect, path, "--no-points")
    if result.returncode != 0 or '"points"' in result.stdout or '"vectors":2' not in result.stdout:
        raise AssertionError(result.stdout + result.stderr)


def case_modifiers(inspect, directory):
    # A deprecated-namespace package that requires a private extension and
    # modulates a profile: refused for the extension, then for the modifier,
    # and read with its base values when modifiers are ignored.
    path = os.path.join(directory, "modulated.build.3mf")
    write_package(path, LAYERS, space=DEPRECATED, required="p tp v", private=True, modifiers=True)
    expect_error(run(inspect, path)[0], "requires the extension http://example.com/vendor/toolpath")
    write_package(path, LAYERS, space=DEPRECATED, private=True, modifiers=True)
    expect_error(run(inspect, path)[0], "modulates its attribute 'laserpower'")
    result, _ = run(inspect, path, "--ignore-modifiers")
    if result.returncode != 0:
        raise AssertionError(result.stderr)
    printed = json.loads(result.stdout)
    same(printed, {"layers": expected_layers(LAYERS),
                   "dropped_modifiers": ["profile 'border': laserpower (constant, factor f)"]})
    segments = sum(len(layer["sequences"]) for layer in printed["layers"])
    points = sum(len(s["points"]) for layer in printed["layers"] for s in layer["sequences"])
    if segments != 3 or points != 4 + 4 + 3:
        raise AssertionError("%d segments, %d points" % (segments, points))


def case_lasers(inspect, directory):
    # Profiles or segments on another laser than the default: refused, the
    # profile on opening and the segment with its layer, and read with their
    # laser assignment dropped, listed after the layers, when ignored.
    path = os.path.join(directory, "lasers.build.3mf")
    refusals = {"profiles": "Cannot read /3D/3dmodel.model: the toolpath profile 'hatching' is for laser 2",
                "segments": "Cannot read /Toolpath/Layers/layer00002.xml, line 7: the segment's laserindex puts it "
                            "on laser 2, which the toolpath cannot hold"}
    for lasers, refusal in refusals.items():
        write_package(path, LAYERS, lasers=lasers)
        expect_error(run(inspect, path)[0], refusal)
        for points in ([], ["--no-points"]):
            result, _ = run(inspect, path, "--ignore-lasers", *points)
            if result.returncode != 0:
                raise AssertionError(result.stderr)
            printed = json.loads(result.stdout)
            if list(printed)[-2:] != ["layers", "dropped_lasers"] or "dropped_modifiers" in printed:
                raise AssertionError("%s: keys %s" % (lasers, list(printed)))
            layers = expected_layers(LAYERS)
            if points:
                for layer in layers:
                    for sequence in layer["sequences"]:
                        del sequence["points"]
            same(printed, {"layers": layers, "dropped_lasers": DROPPED_LASERS[lasers]})


def rewrite(path, change):
    """Rewrites the package with change(entries) applied to its texts."""
    with zipfile.ZipFile(path) as package:
        entries = {name: package.read(name).decode() for name in package.namelist()}
    change(entries)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        for entry, text in entries.items():
            package.writestr(entry, text)


def declare_size(path, name, size):
    """Makes the entry's headers declare size bytes."""
    data = bytearray(open(path, "rb").read())
    at = 0
    while True:
        at = data.find(b"PK\x01\x02", at)
        if at < 0:
            raise AssertionError("no entry " + name)
        length = int.from_bytes(data[at + 28:at + 30], "little")
        if data[at + 46:at + 46 + length].decode() == name:
            data[at + 24:at + 28] = size.to_bytes(4, "little")
            local = int.from_bytes(data[at + 42:at + 46], "little")
            data[local + 22:local + 26] = size.to_bytes(4, "little")
            break
        at += 46
    open(path, "wb").write(bytes(data))


LAYER = "Toolpath/Layers/layer00001.xml"


def entities(entries):
    declarations = '<!DOCTYPE layer [<!ENTITY a0 "lol">' + "".join(
        '<!ENTITY a%d "%s">' % (n, ("&a%d;" % (n - 1)) * 10) for n in range(1, 10)) + "]>"
    entries[LAYER] = entries[LAYER].replace("<layer", declarations + "<layer", 1).replace("<segments>", "<segments>&a9;")


def unknown_segment(entries):
    entries[LAYER] = entries[LAYER].replace('type="hatch"', 'type="arc"', 1)


def unrelated_layer(entries):
    entries["3D/_rels/3dmodel.model.rels"] = entries["3D/_rels/3dmodel.model.rels"].replace("layer00001", "layer09999")


def expanding_part(entries):
    entries[LAYER] = entries[LAYER].replace("<segments>", "<segments>" + " " * (256 << 20), 1)


def case_hostile(inspect, directory):
    path = os.path.join(directory, "hostile.build.3mf")
    cases = [
        ("entity declarations", entities, None, "a document type declaration is not allowed"),
        ("unknown segment type", unknown_segment, None, "the segment type 'arc' is not one the library reads"),
        ("missing relationship", unrelated_layer, None, "which the model part does not relate as a toolpath layer"),
        ("part expanding beyond its size", expanding_part, None, "more than the"),
        ("huge declared size", None, 0xFFFFFFF0, "it declares 4294967280 bytes"),
    ]
    for name, change, declared, message in cases:
        write_package(path, LAYERS)
        if change:
            rewrite(path, change)
        if declared:
            declare_size(path, LAYER, declared)
        result, elapsed = run(inspect, path)
        try:
            expect_error(result, message)
        except AssertionError as failure:
            raise AssertionError("%s: %s" % (name, failure))
        if elapsed > 1.0:
            raise AssertionError("%s: refused after %.2f s" % (name, elapsed))
        peak = peak_kilobytes(inspect, path)
        if peak is not None and peak > 64 * 1024:
            raise AssertionError("%s: refused with a peak of %d kB" % (name, peak))


CASES = {"read": case_read, "no_points": case_no_points, "modifiers": case_modifiers, "lasers": case_lasers,
         "hostile": case_hostile}


def main():
    inspect, case = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as directory:
        try:
            CASES[case](inspect, directory)
        except AssertionError as failure:
            print("FAIL %s: %s" % (case, failure))
            return 1
    print("ok %s" % case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
