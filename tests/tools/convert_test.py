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
import model3mf_generator  # noqa: E402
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

    def converted(self, *arguments, said=""):
        """A conversion that succeeds, saying on stderr exactly what is given."""
        result = self.convert(*arguments)
        check(result.returncode == 0 and result.stdout == "" and result.stderr == said, (said, result))

    def inspect(self, mode, *arguments):
        result = subprocess.run([self.inspect_tool, mode] + list(arguments), capture_output=True, text=True)
        check(result.returncode == 0, result.stderr)
        return json.loads(result.stdout)

    def generated(self, generator, name, extension):
        subprocess.run([sys.executable, os.path.join(HERE, generator), self.folder], check=True)
        with open(self.path(name + ".expected.json")) as f:
            return self.path(name + extension), json.load(f)


def said_not_carried(source, *lines):
    return "".join("tessshared-convert: %s: not carried, the toolpath cannot hold it: %s\n" % (source, line)
                   for line in lines)


def said_unused(source, read):
    """The line of a conversion to a job from a toolpath (as inspected) whose
    profiles some no sequence uses."""
    used = {s["profile"] for layer in read["layers"] for s in layer["sequences"]}
    unused = len([n for n in range(len(read["profiles"])) if n not in used])
    if not unused:
        return ""
    return ("tessshared-convert: %s: not carried, a WZA job holds only the profiles its sequences use: "
            "unused profiles: %d\n" % (source, unused))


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
    tools.converted(example, tools.path("example.wza"), said=said_unused(example, tools.inspect("tp3mf", example)))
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
    check_header(tools, tools.inspect("wza", tools.path("build.wza")), "build-kit", 0.03)
    check(all(layer["z"] == layer["index"] * LAYER_STEP for layer in original["layers"]), "kit layers off the platform")


LAYER_STEP = 0.03


def box_package(tools, name, bottom, top):
    """A 2 x 1 mm box from bottom to top (mm), alone in a build package."""
    corners = [(0, 0, bottom), (2, 0, bottom), (2, 1, bottom), (0, 1, bottom),
               (0, 0, top), (2, 0, top), (2, 1, top), (0, 1, top)]
    package = model3mf_generator.Package(
        [model3mf_generator.Mesh(1, corners, model3mf_generator.CUBE[1], name=name)], [(1, None, None)])
    path = tools.path(name + ".3mf")
    with open(path, "wb") as out:
        out.write(package.bytes())
    return path


def platform_layers(bottom, top):
    """The numbers k of the layers cut at k x 0.03 mm between the box's
    bottom and top as the 3MF library reads them (singles)."""
    bottom, top = f32(bottom), f32(top)
    k = max(1, int(bottom // LAYER_STEP))
    while k * LAYER_STEP <= bottom:
        k += 1
    layers = []
    while (k + len(layers)) * LAYER_STEP < top:
        layers.append(k + len(layers))
    return layers


def case_package_bottoms(tools):
    """Whatever the build's bottom (resting above the platform, sunk into
    it, floating), the kit's layers stand at multiples of 0.03 mm from the
    platform, and the job keeps them there at a slice height of 0.03; what
    lies under the platform is said to be left out."""
    for name, bottom, top in [("resting", 0.01, 0.5), ("odd", 0.017, 0.3), ("sunk", -0.25, 0.2),
                              ("floating", 1.2345, 1.6)]:
        package = box_package(tools, name, bottom, top)
        numbers = platform_layers(bottom, top)
        kit = tools.inspect("kit3mf", package, tools.path(name + "-kit"))
        check([layer["index"] for layer in kit["layers"]] == numbers, (name, [l["index"] for l in kit["layers"]]))
        check(all(layer["z"] == layer["index"] * LAYER_STEP for layer in kit["layers"]), name)
        result = tools.convert(package, tools.path(name + ".wza"))
        said = ("tessshared-convert: %s: the build reaches 0.25 mm under the platform, which the kit does not slice\n"
                % package if bottom < 0 else "") + said_unused(package, kit)
        check(result.returncode == 0 and result.stdout == "" and result.stderr == said, result)
        written = tools.inspect("wza", tools.path(name + ".wza"))
        check_header(tools, written, name, 0.03)
        check(len(written["layers"]) == numbers[-1], (name, len(written["layers"])))
        placed = [written["layers"][k - 1] for k in numbers]
        check(all(layer["sequences"] == [] for layer in written["layers"][:numbers[0] - 1]), name)
        check_same_toolpath(dict(written, layers=placed), kit)


def case_package_refused(tools):
    """A job the kit's layers cannot become names the package, the copy of
    the kit's file kept, the slice height and the layers out of place, never
    the kit's temporary file."""
    package = box_package(tools, "high", 100.0, 100.1)
    keep = tools.path("kept")
    for extra, kept in [([], None), (["--keep-kit-file", keep], os.path.join(keep, "OutputFile.bin"))]:
        result = tools.convert(package, tools.path("high.wza"), *extra)
        check(result.returncode == 2 and not os.path.exists(tools.path("high.wza")), result)
        named = "the toolpath the kit sliced from " + package + (" (kept as %s)" % kept if kept else "")
        check(result.stderr == "error 4300113: " + package + ": The layers of %s do not stand at whole multiples of one slice height, "
              "as a WZA job needs: the slice height is 0.03 mm, layer 3334 at 100.02 mm would be slice 3334 of a job "
              "that may hold 1072, layer 3335 at 100.05 mm would be slice 3335 of a job that may hold 1072 "
              "(3 layers in all)\n" % named, result.stderr)
    check(os.listdir(keep) == ["OutputFile.bin"], os.listdir(keep))


def case_targets(tools):
    """An existing target keeps its mode; a failing conversion (layers below
    zero cannot be a WZA job) leaves it whole and no file beside it."""
    package, _ = tools.generated("tp3mf_generator.py", "small", ".3mf")
    target = tools.path("target.wza")
    with open(target, "wb") as out:
        out.write(b"old content")
    os.chmod(target, 0o640)
    tools.converted(package, target, said=said_unused(package, tools.inspect("tp3mf", package)))
    check(stat.S_IMODE(os.stat(target).st_mode) == 0o640, oct(os.stat(target).st_mode))
    with open(target, "rb") as f:
        converted = f.read()
    before = sorted(os.listdir(tools.folder))
    result = tools.convert(tools.path("negative.3mf"), target)
    negative = tools.path("negative.3mf")
    check(result.returncode == 2 and result.stderr.startswith("error 4300113: %s: The layers of " % negative), result)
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
    for source, reason in [(noise, "its first bytes are those of no file this library reads"),
                           (zip_without_model, "the zip archive holds no 3MF model part"),
                           (tools.path("missing.3mf"), "No such file or directory"), (tools.folder, "Is a directory")]:
        result = tools.convert(source, tools.path("out.wza"))
        check(result.returncode == 2 and result.stdout == "", (source, result))
        check(result.stderr == "error 4300113: %s: not a file this tool reads (%s)\n" % (source, reason), result.stderr)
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


# SLICE with its square broken into two pieces of a contour (direction 1),
# beside an open line of its own (direction 2) on each layer, and a
# self-intersecting contour.
REPAIR_SLICE = ascii_cli("0.5", [
    "$$LAYER/2", "$$POLYLINE/1,1,5,0,0,2,0,2,2,0,2,0,0", "$$POLYLINE/1,2,2,0,0,6,8",
    "$$HATCHES/1,2,0,0,1,0,0,1,1,1",
    "$$LAYER/4", "$$POLYLINE/1,1,3,0,0,4,0,4,4", "$$POLYLINE/1,2,2,7,7,8,9", "$$POLYLINE/1,1,3,4,4,0,4,0,0",
    "$$POLYLINE/1,1,2,9,9,9,9", "$$POLYLINE/1,0,5,10,10,14,14,14,10,10,14,10,10",
    "$$HATCHES/1,1,0.1,0.1,3.3,0.1",
])


def case_cli_repair(tools):
    source = write(tools, "slice.cli", REPAIR_SLICE)
    repaired = tools.inspect("repair", source)
    result = tools.convert(source, tools.path("repaired.cli"), "--repair")
    check(result.returncode == 0 and result.stdout == "", result)
    # The rejected contours are named per layer with their reasons, then counted.
    check(result.stderr.splitlines() == [
        "repair: layer at z 2: 2 contours rejected (two coinciding points: 1, self-intersections: 1)",
        "repair: 2 contours rejected in 1 layers and left out; 2 open lines kept as read"], result.stderr)
    written = slices(tools, tools.path("repaired.cli"))
    original = slices(tools, source)
    for layer, want, before in zip(written["layers"], repaired["layers"], original["layers"]):
        check(layer["height"] == want["height"], layer["height"])
        kept = want["usable"] + want["open_lines"]
        check([p["points"] for p in layer["polylines"]] == [p["points"] for p in kept], layer)
        check([p.get("clockwise") for p in layer["polylines"]] == [p.get("clockwise") for p in kept], layer)
        check(layer["hatches"] == before["hatches"], layer["hatches"])
        # Every open line of the source is written as it was read.
        lines = [p["points"] for p in before["polylines"] if not p["solid"]]
        check([p["points"] for p in layer["polylines"] if not p["solid"]] == lines, layer)
    check([len(layer["polylines"]) for layer in written["layers"]] == [2, 2],
          "the two pieces joined and the open lines kept; the dot and the figure-eight left out")
    rejected = repaired["layers"][1]
    check(rejected["rejected_count"] == 2 and rejected["reasons"] == {"two coinciding points": 1,
                                                                    "self-intersections": 1}, rejected)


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
    # A terminal ends a line with a carriage return before the line feed.
    said = said_unused(big, tools.inspect("kitbin", big))
    check(converted_on_terminal(tools, big, "--quiet") == said.replace("\n", "\r\n"), "--quiet")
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
    check(converted_on_terminal(tools, small) == said_unused(small, tools.inspect("kitbin", small)).replace("\n", "\r\n"),
          "33 layers")
    check(tools.convert(big, tools.path("pipe.wza")).stderr == said, "stderr not a terminal")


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
        tools.converted(target, back, said=said_unused(target, read))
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
        tools.converted(source, tools.path(target), "--ignore-modifiers", said=said_not_carried(
            source, "modifiers of profiles (<modifier>), their base values read: 1 modifier"))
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
                source, "; ".join(dropped)) + said_not_carried(source, "laser sources (<lasersources>): 2 lasers")
            check(result.returncode == 0 and result.stdout == "" and result.stderr == said, result)
        read = tools.inspect("tp3mfx", tools.path(lasers + "-again.build.3mf"))
        check_same_within(read, dict(read, layers=layers), 1e-9)
        check_same_toolpath(tools.inspect("wza", tools.path(lasers + ".wza")), read)


def case_build3mfx_losses(tools):
    """What a package holds that the toolpath cannot is named on stderr, one
    line per kind, converted to a package or a job; the conversion succeeds."""
    vendor = ' xmlns:v="http://example.com/vendor"'
    cases = [
        ("vendor", ' v:exposure="3"' + vendor, "vendor profile attributes (of other namespaces): 1 attribute"),
        ("jumpspeed", ' jumpspeed="4000"', "jumpspeed of profiles: 1 profile"),
        ("laserfocus", ' laserfocus="0.5"', "laserfocus of profiles: 1 profile"),
        ("waits", ' prewaittime="2" postwaittime="3"',
         "wait times (prewaittime, postwaittime) of profiles: 2 attributes"),
        ("deposition", ' beadwidth="0.2"',
         "deposition values (depositionspeed, beadwidth, beadheight) of profiles: 1 attribute"),
    ]
    import tp3mfx_generator
    for name, border, line in cases:
        source, layers = extension_package(tools, name, border=border)
        for target in (name + "-again.build.3mf", name + ".wza"):
            tools.converted(source, tools.path(target), said=said_not_carried(source, line))
        read = tools.inspect("tp3mfx", tools.path(name + "-again.build.3mf"))
        check_same_within(read, dict(read, layers=layers), 1e-9)
    # Toolpath data of another namespace, and a profile without power.
    source = tools.path("data.build.3mf")
    data = '<tp:toolpathdata%s><v:settings><v:recoat speed="3"/></v:settings><v:note/></tp:toolpathdata>' % vendor
    tp3mfx_generator.write_package(source, tp3mfx_generator.LAYERS, data=data)
    tools.converted(source, tools.path("data-again.build.3mf"),
                    said=said_not_carried(source, "toolpath data (<toolpathdata>): 2 elements and attributes"))
    unpowered = tools.path("unpowered.build.3mf")
    tp3mfx_generator.write_package(unpowered, tp3mfx_generator.LAYERS)
    with zipfile.ZipFile(unpowered) as z:
        entries = {n: z.read(n) for n in z.namelist()}
    entries["3D/3dmodel.model"] = entries["3D/3dmodel.model"].replace(b' laserpower="200"', b"")
    with zipfile.ZipFile(unpowered, "w", zipfile.ZIP_DEFLATED) as z:
        for entry, text in entries.items():
            z.writestr(entry, text)
    tools.converted(unpowered, tools.path("unpowered-again.build.3mf"), said=said_not_carried(
        unpowered, "profiles without laserpower, read with a laser power of 0: 1 profile"))
    # What the library wrote itself it reads back without a word.
    tools.converted(tools.path("unpowered-again.build.3mf"), tools.path("third.build.3mf"))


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
    check(result.returncode == 2 and result.stderr.startswith("error 4300113: %s: Cannot write %s" % (target, target)),
          result)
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


CORE = "{http://schemas.microsoft.com/3dmanufacturing/core/2015/02}"
PRODUCTION_UUID = "{http://schemas.microsoft.com/3dmanufacturing/production/2015/06}UUID"
TOOLPATH = "{http://schemas.3mf.io/3dmanufacturing/toolpath/2026/03}"


def two_cubes(tools):
    """A build package of one cube placed twice, 10 mm apart, each item
    with its UUID."""
    vertices = "".join('<vertex x="%g" y="%g" z="%g"/>' % (x, y, z)
                       for z in (0, 0.1) for y in (0, 1) for x in (0, 1))
    triangles = "".join('<triangle v1="%d" v2="%d" v3="%d"/>' % t for t in (
        (0, 2, 3), (0, 3, 1), (4, 5, 7), (4, 7, 6), (0, 1, 5), (0, 5, 4),
        (2, 6, 7), (2, 7, 3), (0, 4, 6), (0, 6, 2), (1, 3, 7), (1, 7, 5)))
    uuids = ["11111111-2222-4333-8444-555555555555", "66666666-7777-4888-9999-aaaaaaaaaaaa"]
    model = ('<?xml version="1.0" encoding="UTF-8"?>\n<model unit="millimeter" '
             'xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02" '
             'xmlns:p="http://schemas.microsoft.com/3dmanufacturing/production/2015/06"><resources>'
             '<object id="1" name="cube" p:UUID="01cbb956-1d24-462d-bbe6-7362e5727594"><mesh><vertices>%s</vertices>'
             '<triangles>%s</triangles></mesh></object></resources><build p:UUID="96681a5d-5b0f-4592-8c51-da7ed587cb5f">'
             '<item objectid="1" p:UUID="%s" transform="1 0 0 0 1 0 0 0 1 2 3 0"/>'
             '<item objectid="1" p:UUID="%s" transform="1 0 0 0 1 0 0 0 1 12 3 0"/></build></model>'
             % (vertices, triangles, uuids[0], uuids[1]))
    path = tools.path("two-cubes.3mf")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0" encoding="UTF-8"?>\n<Types xmlns="http://schemas.'
                   'openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/'
                   'vnd.openxmlformats-package.relationships+xml"/><Default Extension="model" ContentType="application/'
                   'vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>')
        z.writestr("_rels/.rels", '<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="http://schemas.'
                   'openxmlformats.org/package/2006/relationships"><Relationship Id="rel0" Target="/3D/3dmodel.model" '
                   'Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/></Relationships>')
        z.writestr("3D/3dmodel.model", model)
    # x from 2 to 3 and from 12 to 13.
    return path, {uuids[0]: (2.0, 3.0), uuids[1]: (12.0, 13.0)}


def package_contents(package):
    """The model's items by UUID (object id), the box object's vertices,
    and per layer part its segments as (part UUID, x-y points)."""
    import xml.etree.ElementTree as ET
    with zipfile.ZipFile(package) as z:
        model = ET.fromstring(z.read("3D/3dmodel.model"))
        layers = []
        for name in sorted(n for n in z.namelist() if n.startswith("Toolpath/Layers/")):
            layer = ET.fromstring(z.read(name))
            parts = {p.get("id"): p.get("uuid") for p in layer.iter(TOOLPATH + "part")}
            segments = []
            for segment in layer.iter(TOOLPATH + "segment"):
                points = []
                for child in segment:
                    if child.tag.endswith("hatch"):
                        points += [(int(child.get("x1")), int(child.get("y1"))), (int(child.get("x2")), int(child.get("y2")))]
                    else:
                        points.append((int(child.get("x")), int(child.get("y"))))
                segments.append((parts[segment.get("partid")], points))
            layers.append(segments)
    items = {i.get(PRODUCTION_UUID): i.get("objectid") for i in model.iter(CORE + "item")}
    boxes = [o for o in model.iter(CORE + "object") if o.get("name") == "toolpath extent"]
    box = [(float(v.get("x")), float(v.get("y")), float(v.get("z"))) for v in boxes[0].iter(CORE + "vertex")]
    layer_heights = [int(l.get("ztop")) for l in model.iter(TOOLPATH + "toolpathlayer")]
    zbottom = int(next(model.iter(TOOLPATH + "toolpathlayers")).get("zbottom"))
    return dict(items=items, box=box, layers=layers, ztops=layer_heights, zbottom=zbottom, model=model,
                build_uuid=next(model.iter(CORE + "build")).get(PRODUCTION_UUID))


def check_conforming(tools, name, package, schemas):
    """Every part a layer declares is a build item; the build holds one or
    more; the model part validates against the core schema and its toolpath
    resource against the toolpath schema; the box spans the vectors."""
    contents = package_contents(package)
    check(contents["items"] and contents["build_uuid"], (name, "an empty build"))
    for segments in contents["layers"]:
        for uuid, _ in segments:
            check(uuid in contents["items"], (name, uuid, "names no build item"))
    points = [p for segments in contents["layers"] for _, ps in segments for p in ps]
    low = [min(c) for c in zip(*contents["box"])]
    high = [max(c) for c in zip(*contents["box"])]
    check(len(contents["box"]) == 8, (name, contents["box"]))
    if points:
        span = [min(p[0] for p in points), min(p[1] for p in points), max(p[0] for p in points), max(p[1] for p in points)]
        got = [low[0], low[1], high[0], high[1]]
        check(all(abs(a / 1000.0 - b) <= MICROMETRE for a, b in zip(span, got)), (name, span, got))
    check(abs(low[2] - contents["zbottom"] / 1000.0) < 1e-9 and abs(high[2] - contents["ztops"][-1] / 1000.0) < 1e-9,
          (name, low, high))
    if schemas:
        core, resource_schema = schemas
        model = write(tools, "model.xml", zipfile.ZipFile(package).read("3D/3dmodel.model"))
        result = subprocess.run(["xmllint", "--noout", "--nonet", "--schema", core, model], capture_output=True, text=True)
        check(result.returncode == 0, (name, result.stderr))
        import xml.etree.ElementTree as ET
        resource = next(contents["model"].iter(TOOLPATH + "toolpathresource"))
        document = write(tools, "resource.xml", ET.tostring(resource))
        result = subprocess.run(["xmllint", "--noout", "--nonet", "--schema", resource_schema, document],
                                capture_output=True, text=True)
        check(result.returncode == 0, (name, result.stderr))
    return contents


def case_build3mfx_conforming(tools):
    """Packages from every source name build items that are there: a
    toolpath without geometry the box of its vectors, a build package its
    own items (each segment the item it lies in), a package rewritten its
    items."""
    schemas = None
    if subprocess.run(["sh", "-c", "command -v xmllint"], capture_output=True).returncode == 0:
        schemas = (os.path.join(SCHEMAS, "3mf-core-1.4.xsd"), offline_schema(tools, "toolpath_2026_03.xsd"))
    cubes, spans = two_cubes(tools)
    table = [(name, source) for name, source, _ in sources(tools)]
    table += [("build-kit", os.path.join(tools.examples, "build-kit.3mf")), ("two-cubes", cubes)]
    for name, source in table:
        target = tools.path(name + ".build.3mf")
        tools.converted(source, target)
        contents = check_conforming(tools, name, target, schemas)
        again = tools.path(name + "-again.build.3mf")
        tools.converted(target, again)
        rewritten = check_conforming(tools, name + " again", again, schemas)
        # The package rewritten keeps its items, and one box only.
        check(len(rewritten["items"]) == len(contents["items"]), (name, rewritten["items"], contents["items"]))
        if name != "two-cubes":
            continue
        # Each segment names the item whose cube it cuts, in either package.
        for written in (contents, rewritten):
            check(set(spans) < set(written["items"]), written["items"])
            for segments in written["layers"]:
                for uuid, points in segments:
                    check(uuid in spans, (uuid, "is not an item of the package"))
                    xs = [x / 1000.0 for x, _ in points]
                    check(spans[uuid][0] - 1e-3 <= min(xs) and max(xs) <= spans[uuid][1] + 1e-3, (uuid, min(xs), max(xs)))
    # Objects a package cannot carry are named as not carried; the box
    # takes their segments.
    with zipfile.ZipFile(tools.path("two-cubes.build.3mf")) as z:
        entries = {name: z.read(name) for name in z.namelist()}
    entries["3D/3dmodel.model"] = entries["3D/3dmodel.model"].replace(b"<item ", b'<item p:path="/3D/other.model" ', 1)
    elsewhere = tools.path("elsewhere.build.3mf")
    with zipfile.ZipFile(elsewhere, "w", zipfile.ZIP_DEFLATED) as z:
        for entry, data in entries.items():
            z.writestr(entry, data)
    result = tools.convert(elsewhere, tools.path("elsewhere-again.build.3mf"))
    check(result.returncode == 0 and result.stderr == "tessshared-convert: %s: objects and build items not carried (a "
          "build item of another model part); the package holds the box of the toolpath in their place\n" % elsewhere,
          result)
    check(len(check_conforming(tools, "elsewhere", tools.path("elsewhere-again.build.3mf"), schemas)["items"]) == 1,
          "the box alone")


def main():
    convert, inspect, examples, case = sys.argv[1:5]
    with tempfile.TemporaryDirectory() as folder:
        globals()["case_" + case](Tools(convert, inspect, examples, folder))


if __name__ == "__main__":
    main()
