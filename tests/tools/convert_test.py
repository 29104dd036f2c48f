#!/usr/bin/env python3
"""Runs `tessshared-convert` on generated files and reads what it wrote back
with `tessshared-inspect`: every road round-trips, targets keep their mode,
a failing conversion leaves the target whole, unknown input is refused.
Usage: convert_test.py CONVERT INSPECT EXAMPLES CASE"""
import json
import os
import pty
import stat
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import kit_generator  # noqa: E402
from slice_inspection import check  # noqa: E402


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


class Tools:
    def __init__(self, convert, inspect, examples, folder):
        self.convert_tool, self.inspect_tool, self.examples, self.folder = convert, inspect, examples, folder

    def path(self, name):
        return os.path.join(self.folder, name)

    def convert(self, *arguments, **kwargs):
        return subprocess.run([self.convert_tool] + list(arguments), capture_output=True, text=True, **kwargs)

    def converted(self, *arguments):
        result = self.convert(*arguments)
        check(result.returncode == 0 and result.stdout == "" and result.stderr == "", result)

    def inspect(self, mode, *arguments):
        result = subprocess.run([self.inspect_tool, mode] + list(arguments), capture_output=True, text=True)
        check(result.returncode == 0, result.stderr)
        return json.loads(result.stdout)

    def generated(self, generator, name, extension):
        subprocess.run([sys.executable, os.path.join(HERE, generator), self.folder], check=True)
        with open(self.path(name + ".expected.json")) as f:
            return self.path(name + extension), json.load(f)


def sequences_as_written(job):
    """Per layer, each sequence as a WZA job holds it: its profile's values
    and its points narrowed to singles, its layout."""
    layers = []
    for layer in job["layers"]:
        sequences = []
        for sequence in layer["sequences"]:
            if not sequence["points"]:
                continue
            profile = job["profiles"][sequence["profile"]]
            sequences.append({"profile": [f32(profile[k]) for k in ("speed", "power", "diameter")],
                              "continuous": sequence["continuous"],
                              "points": [[f32(p[0]), f32(p[1])] for p in sequence["points"]]})
        layers.append(sequences)
    return layers


def check_same_toolpath(written, original):
    """The job read back holds the original's layers, heights (to singles),
    sequences, profile values and points."""
    check(written["kind"] == "wza" and written["metric"] == original["metric"], written["kind"])
    check(len(written["layers"]) == len(original["layers"]), (len(written["layers"]), len(original["layers"])))
    for a, b in zip(written["layers"], original["layers"]):
        check(abs(a["z"] - b["z"]) <= 1e-6 * max(1.0, abs(b["z"])), (a["z"], b["z"]))
    want = sequences_as_written(original)
    got = sequences_as_written(written)
    for n, (a, b) in enumerate(zip(got, want)):
        check(a == b, (n, a, b))


def check_header(tools, job, name, slice_height):
    header = job["job"]
    check(header["name"] == name and header["header_value"] == 1.0, header)
    check(header["machine"] == "TRUPRINT 3000" and header["notes"] == "No notes", header)
    check(header["parts"] == [[1, "all"]] and header["slice_height"] == f32(slice_height), header)


def case_tp3mf(tools):
    package, original = tools.generated("tp3mf_generator.py", "layers", ".3mf")
    tools.converted(package, tools.path("layers.wza"))
    written = tools.inspect("wza", tools.path("layers.wza"))
    check_same_toolpath(written, original)
    check_header(tools, written, "layers", 0.03)
    example = os.path.join(tools.examples, "toolpath.3mf")
    tools.converted(example, tools.path("example.wza"))
    check_same_toolpath(tools.inspect("wza", tools.path("example.wza")), tools.inspect("tp3mf", example))


def case_wza(tools):
    job, _ = tools.generated("wza_generator.py", "full", ".wza")
    tools.converted(job, tools.path("copy.wza"))
    with open(job, "rb") as a, open(tools.path("copy.wza"), "rb") as b:
        check(a.read() == b.read(), "a job converted to a job keeps every byte")


def case_kit(tools):
    kit = tools.path("parts.bin")
    with open(kit, "wb") as out:
        out.write(kit_generator.parts())
    tools.converted(kit, tools.path("parts.wza"))
    written = tools.inspect("wza", tools.path("parts.wza"))
    check_same_toolpath(written, tools.inspect("kitbin", kit))
    check_header(tools, written, "parts", 0.03)
    # Told by content, not by name: a kit file called .wza is still read
    # through the kit.
    disguised = tools.path("disguised.wza")
    os.rename(kit, disguised)
    tools.converted(disguised, tools.path("from-disguised.wza"))
    check_same_toolpath(tools.inspect("wza", tools.path("from-disguised.wza")), written)


def case_package(tools):
    package = os.path.join(tools.examples, "build-kit.3mf")
    keep = tools.path("kept")
    private = tools.path("tmp")
    os.mkdir(private)
    result = tools.convert(package, tools.path("build.wza"), "--keep-kit-file", keep,
                           env=dict(os.environ, TMPDIR=private))
    check(result.returncode == 0 and result.stderr == "", result)
    check(os.listdir(private) == [], "the kit's temporary folder is left: %s" % os.listdir(private))
    original = tools.inspect("kit3mf", package, tools.path("kit"))
    check_same_toolpath(tools.inspect("wza", tools.path("build.wza")), original)
    check(os.listdir(keep) == ["OutputFile.bin"], os.listdir(keep))
    check_same_toolpath(tools.inspect("wza", tools.path("build.wza")), tools.inspect("kitbin", keep + "/OutputFile.bin"))


def case_targets(tools):
    """An existing target keeps its mode; a failing conversion (layers below
    zero cannot be a WZA job) leaves it whole and no file beside it."""
    package, _ = tools.generated("tp3mf_generator.py", "small", ".3mf")
    target = tools.path("target.wza")
    with open(target, "wb") as out:
        out.write(b"old content")
    os.chmod(target, 0o640)
    tools.converted(package, target)
    check(stat.S_IMODE(os.stat(target).st_mode) == 0o640, oct(os.stat(target).st_mode))
    with open(target, "rb") as f:
        converted = f.read()
    before = sorted(os.listdir(tools.folder))
    result = tools.convert(tools.path("negative.3mf"), target)
    check(result.returncode == 2 and result.stderr.startswith("error 4300113: The layers of "), result)
    with open(target, "rb") as f:
        check(f.read() == converted, "the failed conversion changed the target")
    check(sorted(os.listdir(tools.folder)) == before, sorted(os.listdir(tools.folder)))


def case_heights(tools):
    """Layers at whole multiples of the smallest rise become a job with empty
    layers in the gaps; layers between multiples, or so close that the gaps
    would need far more layers than the toolpath has, are refused."""
    import random
    import tp3mf_generator
    rng = random.Random(3)
    tp3mf_generator.write(tools.folder, "gaps", *tp3mf_generator.make_package(rng, 3, heights=[0.06, 0.12, 0.15]))
    tools.converted(tools.path("gaps.3mf"), tools.path("gaps.wza"))
    job = tools.inspect("wza", tools.path("gaps.wza"))
    check(job["job"]["slice_height"] == f32(0.03), job["job"])
    with open(tools.path("gaps.expected.json")) as f:
        original = json.load(f)
    layers = job["layers"]
    check(len(layers) == 5 and layers[0]["sequences"] == [] and layers[2]["sequences"] == [], len(layers))
    kept = dict(original, layers=[layers[1], layers[3], layers[4]])
    check_same_toolpath(dict(job, layers=kept["layers"]), original)
    for name, heights in [("between", [0.03, 0.06, 0.1]), ("dense", [0.03, 0.0300001, 0.06])]:
        tp3mf_generator.write(tools.folder, name, *tp3mf_generator.make_package(rng, 3, heights=heights))
        result = tools.convert(tools.path(name + ".3mf"), tools.path(name + ".wza"))
        check(result.returncode == 2 and "do not stand at whole multiples of one slice height" in result.stderr,
              (name, result))
        check(not os.path.exists(tools.path(name + ".wza")), name)


def case_refused(tools):
    noise = tools.path("noise.wza")
    with open(noise, "wb") as out:
        out.write(b"VyNDRAK" + bytes(range(200)))
    zip_without_model = tools.path("empty.3mf")
    import zipfile
    with zipfile.ZipFile(zip_without_model, "w") as z:
        z.writestr("readme.txt", "no model here")
    for source in [noise, zip_without_model, tools.path("missing.3mf"), tools.folder]:
        result = tools.convert(source, tools.path("out.wza"))
        check(result.returncode == 2 and result.stdout == "", (source, result))
        check(result.stderr == "error 4300113: %s is not a file this tool reads\n" % source, result.stderr)
    check(not os.path.exists(tools.path("out.wza")), "a refused input wrote OUT")


def case_usage(tools):
    kit = tools.path("parts.bin")
    with open(kit, "wb") as out:
        out.write(kit_generator.parts())
    check(tools.convert("--help").returncode == 0, "--help")
    check('"tessshared-convert"' in tools.convert("--version").stdout, "--version")
    for arguments in [[], [kit], [kit, tools.path("a.wza"), tools.path("b.wza")], [kit, tools.path("a.cli")],
                      [kit, tools.path("a.wza"), "--repair"], [kit, tools.path("a.wza"), "--keep-kit-file", tools.folder],
                      [kit, tools.path("a.wza"), "--units", "-1"], [kit, tools.path("a.wza"), "--bogus"]]:
        result = tools.convert(*arguments)
        check(result.returncode == 2 and "usage: tessshared-convert IN OUT" in result.stderr, (arguments, result))
    check(not os.path.exists(tools.path("a.wza")), "a wrong call wrote OUT")


# CLI files: read back with `tessshared-inspect cli`.

def ascii_cli(units, geometry):
    lines = ["$$HEADERSTART", "$$ASCII", "$$UNITS/" + units, "$$LAYERS/2", "$$HEADEREND", "$$GEOMETRYSTART"]
    return "".join(line + "\n" for line in lines + geometry + ["$$GEOMETRYEND"]).encode()


# A square and an open line at height 1, two hatches; at height 2 a square
# broken into two open pieces, a dot, and one hatch.
SLICE = ascii_cli("0.5", [
    "$$LAYER/2", "$$POLYLINE/1,1,5,0,0,2,0,2,2,0,2,0,0", "$$POLYLINE/1,2,2,0,0,6,8",
    "$$HATCHES/1,2,0,0,1,0,0,1,1,1",
    "$$LAYER/4", "$$POLYLINE/1,2,3,0,0,4,0,4,4", "$$POLYLINE/1,2,3,4,4,0,4,0,0", "$$POLYLINE/1,2,2,9,9,9,9",
    "$$HATCHES/1,1,0.1,0.1,3.3,0.1",
])


def slices(tools, path):
    return tools.inspect("cli", path)


def geometry(doc, solid=True):
    """Heights, polylines (points, and whether solid) and hatches of a CLI
    file as the inspector shows it."""
    return [(layer["height"], [(p["points"], p["solid"] if solid else None) for p in layer["polylines"]],
             layer["hatches"]) for layer in doc["layers"]]


def near(a, b):
    if isinstance(a, (list, tuple)):
        return len(a) == len(b) and all(near(x, y) for x, y in zip(a, b))
    if isinstance(a, float) or isinstance(b, float):
        return abs(a - b) <= 1e-6 * max(1.0, abs(b))
    return a == b


def write(tools, name, data):
    with open(tools.path(name), "wb") as out:
        out.write(data)
    return tools.path(name)


def case_cli(tools):
    source = write(tools, "slice.cli", SLICE)
    original = slices(tools, source)
    tools.converted(source, tools.path("same.cli"))
    same = slices(tools, tools.path("same.cli"))
    check(same["ascii"] and same["units"] == 0.5 and geometry(same) == geometry(original), same)
    tools.converted(source, tools.path("binary.cli"), "--binary")
    binary = slices(tools, tools.path("binary.cli"))
    check(binary["ascii"] is False and binary["units"] == 0.5, binary)
    check(near(geometry(binary, False), geometry(original, False)), geometry(binary, False))
    tools.converted(tools.path("binary.cli"), tools.path("back.cli"), "--ascii")
    back = slices(tools, tools.path("back.cli"))
    # The closed polylines of a binary file are its contours again, open ones
    # stay lines: the directions the original's commands gave come back.
    check(back["ascii"] and near(geometry(back), geometry(original)), geometry(back))
    with open(tools.path("back.cli")) as text:
        directions = [line.split("/")[1].split(",")[1] for line in text if line.startswith("$$POLYLINE/")]
    check(directions == ["1", "2", "2", "2", "2"], directions)
    tools.converted(tools.path("binary.cli"), tools.path("still-binary.cli"))
    check(slices(tools, tools.path("still-binary.cli"))["ascii"] is False, "binary stays binary by default")
    tools.converted(source, tools.path("micrometres.cli"), "--units", "0.001")
    micrometres = slices(tools, tools.path("micrometres.cli"))
    check(micrometres["units"] == 0.001 and near(geometry(micrometres), geometry(original)), micrometres)


def case_cli_repair(tools):
    source = write(tools, "slice.cli", SLICE)
    repaired = tools.inspect("repair", source)
    tools.converted(source, tools.path("repaired.cli"), "--repair")
    written = slices(tools, tools.path("repaired.cli"))
    original = slices(tools, source)
    for layer, want, before in zip(written["layers"], repaired["layers"], original["layers"]):
        check(layer["height"] == want["height"], layer["height"])
        check([p["points"] for p in layer["polylines"]] == [p["points"] for p in want["usable"]], layer)
        check([p["clockwise"] for p in layer["polylines"]] == [p["clockwise"] for p in want["usable"]], layer)
        check(layer["hatches"] == before["hatches"], layer["hatches"])
    check(len(written["layers"][1]["polylines"]) == 1, "the two pieces joined, the dot left out")


def case_cli_example(tools):
    example = os.path.join(tools.examples, "bracket.cli")
    original = slices(tools, example)
    tools.converted(example, tools.path("bracket-binary.cli"), "--binary")
    tools.converted(tools.path("bracket-binary.cli"), tools.path("bracket-back.cli"), "--ascii")
    back = slices(tools, tools.path("bracket-back.cli"))
    check(back["ascii"] and near(geometry(back, False), geometry(original, False)), "bracket.cli binary and back")
    target = tools.path("bracket-binary.cli")
    os.chmod(target, 0o600)
    before = open(target, "rb").read()
    result = tools.convert(example, target, "--binary", "--units", "1e-300")
    check(result.returncode == 2 and result.stderr.startswith("error 4300113: "), result)
    check(open(target, "rb").read() == before and stat.S_IMODE(os.stat(target).st_mode) == 0o600, "target kept")
    tools.converted(example, target, "--binary")
    check(stat.S_IMODE(os.stat(target).st_mode) == 0o600, oct(os.stat(target).st_mode))


def converted_on_terminal(tools, source, *options, target="bar.wza"):
    """stderr of a conversion whose stderr is a terminal."""
    leader, follower = pty.openpty()
    process = subprocess.Popen([tools.convert_tool, source, tools.path(target)] + list(options),
                               stdout=subprocess.DEVNULL, stderr=follower)
    os.close(follower)
    output = b""
    while True:
        try:
            chunk = os.read(leader, 4096)
        except OSError:
            break
        if not chunk:
            break
        output += chunk
    check(process.wait() == 0, output)
    os.close(leader)
    return output.decode()


def case_progress(tools):
    big, small = tools.path("cube.bin"), tools.path("parts.bin")
    with open(big, "wb") as out:
        out.write(kit_generator.cube())
    with open(small, "wb") as out:
        out.write(kit_generator.parts())
    shown = converted_on_terminal(tools, big)
    check("333/333 layers" in shown and "100%" in shown, shown)
    check(shown.count("\r") <= 103, shown.count("\r"))
    check(converted_on_terminal(tools, big, "--quiet") == "", "--quiet")
    package = converted_on_terminal(tools, big, target="bar.build.3mf")
    check("333/333 layers" in package and "100%" in package, package)
    check(tools.inspect("tp3mfx", tools.path("bar.build.3mf"), "--no-points")["layers"][-1]["index"] == 333, "bar")
    # The bar never changes how the job is read: as fast as without it.
    times = {}
    for options in ((), ("--quiet",)):
        start = time.monotonic()
        converted_on_terminal(tools, tools.path("bar.build.3mf"), *options, target="again.wza")
        times[options] = time.monotonic() - start
    check(times[()] <= 2 * times[("--quiet",)] + 0.5, times)
    check(converted_on_terminal(tools, small) == "", "33 layers")
    check(tools.convert(big, tools.path("pipe.wza")).stderr == "", "stderr not a terminal")


# Toolpath-extension packages (".build.3mf"): read back with
# `tessshared-inspect tp3mfx`.

MICROMETRE = 1e-3
SCHEMAS = os.path.join(HERE, "..", "toolpath", "tp3mfx", "schema")
# xmllint missing: the schema case is skipped (ctest's SKIP_RETURN_CODE).
SKIPPED = 77


def sequences_with_profiles(doc):
    """Per layer, each sequence with points: its profile's values, its
    layout and its points in x and y."""
    layers = []
    for layer in doc["layers"]:
        sequences = []
        for sequence in layer["sequences"]:
            if sequence["points"]:
                profile = doc["profiles"][sequence["profile"]]
                sequences.append(([profile[k] for k in ("speed", "power", "diameter")], sequence["continuous"],
                                  [p[:2] for p in sequence["points"]]))
        layers.append(sequences)
    return layers


def within(a, b, tolerance):
    return abs(a - b) <= tolerance


def check_same_within(read, original, tolerance=MICROMETRE, profile_tolerance=1e-9):
    """read holds original's unit system, layers and heights, and each
    sequence's profile values, layout and points, to tolerance (rounding
    to whole device units moves a coordinate by half of one at most), and
    the profile values to profile_tolerance of their size (a WZA job holds
    them as singles)."""
    check(read["metric"] == original["metric"], (read["metric"], original["metric"]))
    check(len(read["layers"]) == len(original["layers"]), (len(read["layers"]), len(original["layers"])))
    for a, b in zip(read["layers"], original["layers"]):
        check(within(a["z"], b["z"], tolerance), (a["z"], b["z"]))
    for n, (got, want) in enumerate(zip(sequences_with_profiles(read), sequences_with_profiles(original))):
        check(len(got) == len(want), (n, len(got), len(want)))
        for (profile, continuous, points), (profile0, continuous0, points0) in zip(got, want):
            check(all(within(x, y, profile_tolerance * max(1.0, abs(y))) for x, y in zip(profile, profile0)),
                  (profile, profile0))
            check(continuous == continuous0 and len(points) == len(points0), (n, continuous, len(points)))
            check(all(within(p[0], q[0], tolerance) and within(p[1], q[1], tolerance)
                      for p, q in zip(points, points0)), (n, points[:3], points0[:3]))


def sources(tools):
    """(name, path, inspector mode) of a WZA job, a 3MF toolpath and a kit
    file."""
    job, _ = tools.generated("wza_generator.py", "full", ".wza")
    toolpath, _ = tools.generated("tp3mf_generator.py", "layers", ".3mf")
    kit = write(tools, "parts.bin", kit_generator.parts())
    return [("job", job, "wza"), ("toolpath", toolpath, "tp3mf"), ("kit", kit, "kitbin"),
            ("example-job", os.path.join(tools.examples, "bracket.wza"), "wza"),
            ("example-toolpath", os.path.join(tools.examples, "toolpath.3mf"), "tp3mf")]


def case_build3mfx(tools):
    """Every toolpath kind becomes a package that reads back as it was, to
    1 µm; the package itself converts onward to another package and back to
    a WZA job."""
    for name, source, mode in sources(tools):
        target = tools.path(name + ".build.3mf")
        tools.converted(source, target)
        original = tools.inspect(mode, source)
        read = tools.inspect("tp3mfx", target)
        check_same_within(read, original)
        summary, summary0 = tools.inspect("summary", target), tools.inspect("summary", source)
        check([summary[k] for k in ("layers", "vectors", "points")] ==
              [summary0[k] for k in ("layers", "vectors", "points")], (name, summary, summary0))
        tools.converted(target, tools.path(name + "-again.build.3mf"))
        check_same_within(tools.inspect("tp3mfx", tools.path(name + "-again.build.3mf")), read, 1e-9)
        # And back to a job: heights rounded to the device unit still stand
        # at multiples of one slice height.
        back = tools.path(name + "-back.wza")
        tools.converted(target, back)
        check_same_within(tools.inspect("wza", back), original, MICROMETRE, 1e-7)


def case_build3mfx_long(tools):
    """A job of 70,000 layers, more than a zip's classic records count,
    becomes a package and a job again, every layer with its points to 1 µm."""
    import wza_generator
    job = wza_generator.Job(slice_height=0.02)
    for n in range(70000):
        x = f32(0.001 * (n % 1000))
        job.layers.append([("H", (700.0, 150.0, 0.1), [(x, 1.0), (f32(x + 2.0), f32(-0.5))])])
    source, target, back = tools.path("long.wza"), tools.path("long.build.3mf"), tools.path("long-back.wza")
    with open(source, "wb") as out:
        out.write(job.bytes())
    tools.converted(source, target)
    tools.converted(target, back)
    with zipfile.ZipFile(target) as package:
        parts = [name for name in package.namelist() if name.startswith("Toolpath/Layers/")]
        check(len(parts) == 70000, len(parts))
    layers = tools.inspect("wza", back)["layers"]
    check(len(layers) == 70000 and sum(len(s["points"]) for l in layers for s in l["sequences"]) == 140000,
          len(layers))
    for n in (0, 65534, 65535, 69999):
        points = [p[:2] for p in layers[n]["sequences"][0]["points"]]
        want = job.layers[n][0][2]
        check(len(points) == 2 and all(within(p[0], q[0], MICROMETRE) and within(p[1], q[1], MICROMETRE)
                                       for p, q in zip(points, want)), (n, points, want))


def extension_package(tools, name, **options):
    import tp3mfx_generator
    path = tools.path(name + ".build.3mf")
    tp3mfx_generator.write_package(path, tp3mfx_generator.LAYERS, **options)
    return path, tp3mfx_generator.expected_layers(tp3mfx_generator.LAYERS)


def case_build3mfx_input(tools):
    """A package written apart from the library, of either namespace and by
    content under any name, is read as a toolpath into a job and into a
    package with the layers its parts hold."""
    import tp3mfx_generator
    for space in (tp3mfx_generator.CURRENT, tp3mfx_generator.DEPRECATED):
        source, layers = extension_package(tools, "input", space=space)
        disguised = tools.path("input.wza")
        os.replace(source, disguised)
        tools.converted(disguised, tools.path("input-job.wza"))
        job = tools.inspect("wza", tools.path("input-job.wza"))
        check_same_toolpath(job, dict(tools.inspect("tp3mfx", disguised), layers=layers))
        tools.converted(disguised, tools.path("again.build.3mf"))
        again = tools.inspect("tp3mfx", tools.path("again.build.3mf"))
        check_same_within(again, dict(tools.inspect("tp3mfx", disguised), layers=layers), 1e-9)


def case_build3mfx_modifiers(tools):
    """Modifiers the toolpath cannot hold refuse the package, naming them,
    unless --ignore-modifiers reads the profiles' base values."""
    source, layers = extension_package(tools, "modified", modifiers=True)
    for target in ("modified.wza", "modified-again.build.3mf"):
        result = tools.convert(source, tools.path(target))
        check(result.returncode == 2 and result.stderr.startswith("error 4300113: ") and "laserpower" in result.stderr,
              result)
        check(not os.path.exists(tools.path(target)), target)
        tools.converted(source, tools.path(target), "--ignore-modifiers")
    # A job is named after the package without ".build.3mf".
    check(tools.inspect("wza", tools.path("modified.wza"))["job"]["name"] == "modified", "job name")
    read = tools.inspect("tp3mfx", tools.path("modified-again.build.3mf"))
    check([p["power"] for p in read["profiles"]] == [200.0, 300.0], read["profiles"])
    check_same_within(read, dict(read, layers=layers), 1e-9)


def case_build3mfx_lasers(tools):
    """Profiles or segments on another laser than the default refuse the
    package, naming them, unless --ignore-lasers reads it with their laser
    assignment dropped, said in one line on stderr."""
    import tp3mfx_generator
    for lasers in ("profiles", "segments"):
        source, layers = extension_package(tools, lasers, lasers=lasers)
        dropped = tp3mfx_generator.DROPPED_LASERS[lasers]
        for target in (lasers + ".wza", lasers + "-again.build.3mf"):
            result = tools.convert(source, tools.path(target))
            check(result.returncode == 2 and result.stderr.startswith("error 4300113: ")
                  and "laser 2, which the toolpath cannot hold" in result.stderr, result)
            check(not os.path.exists(tools.path(target)), target)
            result = tools.convert(source, tools.path(target), "--ignore-lasers")
            said = "tessshared-convert: %s: laser assignment dropped, the toolpath holds no laser: %s\n" % (
                source, "; ".join(dropped))
            check(result.returncode == 0 and result.stdout == "" and result.stderr == said, result)
        read = tools.inspect("tp3mfx", tools.path(lasers + "-again.build.3mf"))
        check_same_within(read, dict(read, layers=layers), 1e-9)
        check_same_toolpath(tools.inspect("wza", tools.path(lasers + ".wza")), read)


def case_build3mfx_beyond_a_float(tools):
    """A unit factor that takes the heights beyond a float refuses the
    package; nothing is written."""
    source, _ = extension_package(tools, "far")
    with zipfile.ZipFile(source) as z:
        entries = {name: z.read(name) for name in z.namelist()}
    entries["3D/3dmodel.model"] = entries["3D/3dmodel.model"].replace(b'unitfactor="0.001"', b'unitfactor="1e300"')
    with zipfile.ZipFile(source, "w") as z:
        for name, data in entries.items():
            z.writestr(name, data)
    for target in ("far.wza", "far-again.build.3mf"):
        result = tools.convert(source, tools.path(target))
        check(result.returncode == 2 and "the ztop 60 of toolpath layer 2 comes to 6e+301" in result.stderr, result)
        check(not os.path.exists(tools.path(target)), target)


def case_build3mfx_package(tools):
    """A 3MF build package through the kit: the package holds the layers the
    kit gives, and the kit's file is kept on request."""
    package = os.path.join(tools.examples, "build-kit.3mf")
    keep = tools.path("kept")
    tools.converted(package, tools.path("build.build.3mf"), "--keep-kit-file", keep)
    read = tools.inspect("tp3mfx", tools.path("build.build.3mf"))
    check_same_within(read, tools.inspect("kit3mf", package, tools.path("kit")))
    check(os.listdir(keep) == ["OutputFile.bin"], os.listdir(keep))
    check_same_within(read, tools.inspect("kitbin", keep + "/OutputFile.bin"))


def model_of(package):
    with zipfile.ZipFile(package) as z:
        return z.read("3D/3dmodel.model").decode()


def case_build3mfx_unit_factor(tools):
    """--unit-factor sets the device unit: a job of 62.5 µm layers keeps its
    heights at half-micrometre units and so becomes a job again; what the
    units cannot hold fails and leaves the target whole."""
    example = os.path.join(tools.examples, "bracket.wza")
    target = tools.path("fine.build.3mf")
    tools.converted(example, target, "--unit-factor", "0.0005")
    import re
    model = model_of(target)
    check(float(re.search(r'unitfactor="([^"]*)"', model).group(1)) == 0.0005 and 'ztop="125"' in model, model)
    check_same_within(tools.inspect("tp3mfx", target), tools.inspect("wza", example), 0.0005)
    tools.converted(target, tools.path("fine.wza"))
    check_same_toolpath(tools.inspect("wza", tools.path("fine.wza")), tools.inspect("tp3mfx", target))
    os.chmod(target, 0o640)
    with open(target, "rb") as f:
        before = f.read()
    listing = sorted(os.listdir(tools.folder))
    result = tools.convert(example, target, "--unit-factor", "1e-12")
    check(result.returncode == 2 and result.stderr.startswith("error 4300113: Cannot write " + target), result)
    with open(target, "rb") as f:
        check(f.read() == before and stat.S_IMODE(os.stat(target).st_mode) == 0o640, "the failed write changed OUT")
    check(sorted(os.listdir(tools.folder)) == listing, sorted(os.listdir(tools.folder)))
    tools.converted(example, target)
    check(stat.S_IMODE(os.stat(target).st_mode) == 0o640, oct(os.stat(target).st_mode))


def case_build3mfx_usage(tools):
    """OUT's extension must fit IN's kind, and the package's options their
    road; nothing is written for a wrong call."""
    job = os.path.join(tools.examples, "bracket.wza")
    cli = os.path.join(tools.examples, "bracket.cli")
    package, _ = extension_package(tools, "input")
    out = tools.path("out.build.3mf")
    wrong = [([job, tools.path("out.3mf")], "OUT must end in .wza or .build.3mf"),
             ([job, tools.path("out.build.3mf.zip")], "OUT must end in .wza or .build.3mf"),
             ([job, tools.path("out.cli")], "OUT must end in .wza or .build.3mf"),
             ([cli, out], "OUT must end in .cli"),
             ([package, tools.path("out.cli")], "OUT must end in .wza or .build.3mf"),
             ([job, tools.path("out.wza"), "--unit-factor", "0.001"], "--unit-factor is for"),
             ([job, out, "--ignore-modifiers"], "--ignore-modifiers is for"),
             ([job, out, "--ignore-lasers"], "--ignore-lasers is for"),
             ([job, out, "--binary"], "are for CLI files"),
             ([job, out, "--keep-kit-file", tools.folder], "--keep-kit-file is for")]
    for value in ["0", "-0.001", "nan", "inf", "1e400", "abc", ""]:
        wrong.append(([job, out, "--unit-factor", value], "--unit-factor takes a positive number"))
    wrong.append(([job, out, "--unit-factor"], "--unit-factor takes a value"))
    for arguments, message in wrong:
        result = tools.convert(*arguments)
        check(result.returncode == 2 and message in result.stderr and "usage: tessshared-convert IN OUT" in result.stderr,
              (arguments, result))
    check(not any(os.path.exists(tools.path(n)) for n in ("out.build.3mf", "out.3mf", "out.cli", "out.wza")),
          os.listdir(tools.folder))
    tools.converted(job, tools.path("upper.BUILD.3MF"))
    check(tools.inspect("tp3mfx", tools.path("upper.BUILD.3MF"))["kind"] == "tp3mfx", "upper-case extension")


def case_build3mfx_detection(tools):
    """A zip is a toolpath-extension package when its model part relates
    layer parts by a layer relationship type, in either quoting; other types
    leave it a build package (for which --ignore-modifiers is refused)."""
    package, _ = extension_package(tools, "input")
    with zipfile.ZipFile(package) as z:
        entries = {name: z.read(name) for name in z.namelist()}
    rels = entries["3D/_rels/3dmodel.model.rels"].decode()
    variants = [("single-quoted", rels.replace('"', "'"), True),
                ("other-type", rels.replace("toolpath/2026/03/layer", "toolpath/2026/03/other"), False),
                ("longer-type", rels.replace('/layer"', '/layers"'), False)]
    for name, text, is_package in variants:
        path = tools.path(name + ".3mf")
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for entry, data in entries.items():
                z.writestr(entry, text if entry.endswith(".model.rels") else data)
        result = tools.convert(path, tools.path(name + ".build.3mf"), "--ignore-modifiers")
        if is_package:
            check(result.returncode == 0 and result.stderr == "", (name, result))
        else:
            check(result.returncode == 2 and "--ignore-modifiers is for toolpath-extension packages" in result.stderr,
                  (name, result))
    # A relationships part inflating far beyond any real one is searched
    # only so far, and quickly.
    import time
    inflating = tools.path("inflating.3mf")
    with zipfile.ZipFile(inflating, "w", zipfile.ZIP_DEFLATED) as z:
        for entry, data in entries.items():
            if entry.endswith(".model.rels"):
                with z.open(entry, "w") as out:
                    for _ in range(80):
                        out.write(b" " * (1 << 20))
                    out.write(data)
            else:
                z.writestr(entry, data)
    start = time.monotonic()
    result = tools.convert(inflating, tools.path("inflating.build.3mf"), "--ignore-modifiers")
    check(time.monotonic() - start < 2.0, time.monotonic() - start)
    check(result.returncode == 2 and "--ignore-modifiers is for toolpath-extension packages" in result.stderr, result)


def offline_schema(tools, name):
    """The schema as libxml2 takes it offline: no remote import, the largest
    count as unbounded."""
    with open(os.path.join(SCHEMAS, name)) as f:
        text = f.read()
    text = text.replace(' schemaLocation="http://www.w3.org/2001/xml.xsd"', "")
    text = text.replace('maxOccurs="2147483647"', 'maxOccurs="unbounded"')
    return write(tools, name, text.encode())


def case_build3mfx_schemas(tools):
    """Every layer part of a converted package validates against the layer
    schema."""
    if subprocess.run(["sh", "-c", "command -v xmllint"], capture_output=True).returncode != 0:
        print("xmllint is not installed")
        sys.exit(SKIPPED)
    schema = offline_schema(tools, "toolpath_layer_2026_03.xsd")
    for name, source, _ in sources(tools):
        target = tools.path(name + ".build.3mf")
        tools.converted(source, target)
        with zipfile.ZipFile(target) as z:
            parts = [n for n in z.namelist() if n.startswith("Toolpath/Layers/")]
            check(parts, name)
            for part in parts:
                document = write(tools, "part.xml", z.read(part))
                result = subprocess.run(["xmllint", "--noout", "--nonet", "--schema", schema, document],
                                        capture_output=True, text=True)
                check(result.returncode == 0, (name, part, result.stderr))


def main():
    convert, inspect, examples, case = sys.argv[1:5]
    with tempfile.TemporaryDirectory() as folder:
        globals()["case_" + case](Tools(convert, inspect, examples, folder))


if __name__ == "__main__":
    main()
