#!/usr/bin/env python3
"""Small CLI files, ASCII and binary in several units, with contours, open
lines and contours the repair rejects, through every road of
`tessshared-convert`, each output read by a reader of this script's own.
Usage: cli_roads_test.py CONVERT CASE"""
import os
import struct
import subprocess
import sys
import tempfile

from slice_inspection import check


def single(value):
    """value rounded to the nearest 32-bit real."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


# Coordinates in millimetres, chosen so that their quotients by the units
# are not all short: the reader's products round.
SQUARE = [(-2.87, -2.87), (34.011, -2.87), (34.011, 36.99), (-2.87, 36.99), (-2.87, -2.87)]
HOLE = [(1.1, 1.1), (1.1, 3.3), (3.3, 3.3), (3.3, 1.1), (1.1, 1.1)]
HALVES = [[(10.5, 10.5), (12.25, 10.5), (12.25, 12.75)], [(12.25, 12.75), (10.5, 12.75), (10.5, 10.5)]]
EIGHT = [(20.0, 20.0), (24.0, 24.0), (24.0, 20.0), (20.0, 24.0), (20.0, 20.0)]
DOT = [(5.5, 5.5), (5.5, 5.5)]
SUPPORTS = [[(0.1, 0.2), (-0.3, 8.94)], [(5.96, 0.0), (7.0, 1.5), (8.125, 0.333)]]
HATCHES = [((0.5, 0.5), (30.5, 0.5)), ((0.5, 1.75), (30.5, 1.75))]
HEIGHTS = [0.05, 0.1, 3.25]

# (dir, points) of each layer: contours (1 counter-clockwise, 0 clockwise),
# open lines (2); the halves join, the dot and the figure-eight are rejected.
ASCII_LAYER = ([(1, SQUARE), (0, HOLE)] + [(1, half) for half in HALVES] + [(1, DOT), (1, EIGHT)] +
               [(2, line) for line in SUPPORTS])
# A binary file carries no directions the reader reads: its closed polylines
# are its contours, the others its open lines.
BINARY_LAYER = [(1, SQUARE), (0, HOLE), (1, EIGHT)] + [(2, line) for line in SUPPORTS]


def number(value):
    return repr(value)


def ascii_source(units):
    lines = ["$$HEADERSTART", "$$ASCII", "$$UNITS/%r" % units, "$$LAYERS/%d" % len(HEIGHTS), "$$HEADEREND",
             "$$GEOMETRYSTART"]
    for z in HEIGHTS:
        lines.append("$$LAYER/" + number(round(z / units, 9)))
        for direction, points in ASCII_LAYER:
            values = ",".join(number(round(c / units, 9)) for p in points for c in p)
            lines.append("$$POLYLINE/1,%d,%d,%s" % (direction, len(points), values))
        values = ",".join(number(round(c / units, 9)) for s in HATCHES for p in s for c in p)
        lines.append("$$HATCHES/1,%d,%s" % (len(HATCHES), values))
    lines.append("$$GEOMETRYEND")
    return "".join(line + "\n" for line in lines).encode()


def binary_source(units):
    data = b"$$HEADERSTART\n$$BINARY\n$$UNITS/%r\n$$LAYERS/%d\n$$HEADEREND" % (units, len(HEIGHTS))
    for z in HEIGHTS:
        data += struct.pack("<Hf", 127, z / units)
        for direction, points in BINARY_LAYER:
            values = [c / units for p in points for c in p]
            data += struct.pack("<Hiii", 130, 1, direction, len(points)) + struct.pack("<%df" % len(values), *values)
        values = [c / units for s in HATCHES for p in s for c in p]
        data += struct.pack("<Hii", 132, 1, len(HATCHES)) + struct.pack("<%df" % len(values), *values)
    return data


class Cli:
    """A CLI file as this script reads it: header values, the numbers as
    written (text or 32-bit values) and, per layer, (dir, points) of its
    polylines with each point as the numbers times the units."""

    def __init__(self, data):
        self.data = data
        head, _, rest = data.partition(b"$$HEADEREND")
        self.header = {}
        for line in head.decode().splitlines():
            key, _, value = line.partition("/")
            self.header[key] = value
        self.units = float(self.header["$$UNITS"])
        self.dimension = [float(v) for v in self.header["$$DIMENSION"].split(",")] \
            if "$$DIMENSION" in self.header else None
        self.ascii = "$$ASCII" in self.header
        self.numbers = []
        self.layers = []
        if self.ascii:
            self.read_ascii(rest.decode())
        else:
            self.read_binary(rest)

    def read_ascii(self, text):
        for line in text.splitlines():
            key, _, value = line.partition("/")
            pieces = value.split(",")
            if key == "$$LAYER":
                self.layers.append((float(value) * self.units, []))
            elif key == "$$POLYLINE":
                n = int(pieces[2])
                self.numbers += pieces[3:3 + 2 * n]
                values = [float(v) * self.units for v in pieces[3:3 + 2 * n]]
                self.layers[-1][1].append((int(pieces[1]), list(zip(values[0::2], values[1::2]))))
            elif key == "$$HATCHES":
                n = int(pieces[1])
                self.numbers += pieces[2:2 + 4 * n]

    def read_binary(self, data):
        at = 0
        while at + 2 <= len(data):
            (command,) = struct.unpack_from("<H", data, at)
            at += 2
            if command == 127:
                (z,) = struct.unpack_from("<f", data, at)
                self.layers.append((z * self.units, []))
                at += 4
            elif command == 130:
                _, direction, n = struct.unpack_from("<iii", data, at)
                values = struct.unpack_from("<%df" % (2 * n), data, at + 12)
                self.numbers += values
                scaled = [v * self.units for v in values]
                self.layers[-1][1].append((direction, list(zip(scaled[0::2], scaled[1::2]))))
                at += 12 + 8 * n
            elif command == 132:
                _, n = struct.unpack_from("<ii", data, at)
                self.numbers += struct.unpack_from("<%df" % (4 * n), data, at + 8)
                at += 8 + 16 * n
            else:
                raise AssertionError("command %d" % command)

    def points(self):
        """Every x and y (of polylines and hatches) as readers compute them:
        value times units, and for binary files that rounded to 32 bits too."""
        scaled = [float(v) * self.units for v in self.numbers]
        for x, y in zip(scaled[0::2], scaled[1::2]):
            yield x, y
            if not self.ascii:
                yield single(x), single(y)

    def heights(self):
        return [z for z, _ in self.layers]

    def open_lines(self):
        return [[points for direction, points in polylines if direction == 2] for _, polylines in self.layers]


def closed(points):
    return len(points) >= 3 and abs(points[0][0] - points[-1][0]) <= 0.001 and \
        abs(points[0][1] - points[-1][1]) <= 0.001


class Roads:
    def __init__(self, convert, folder):
        self.convert = convert
        self.folder = folder
        self.count = 0

    def run(self, source, *options):
        """The converted file's bytes and standard error."""
        self.count += 1
        out = os.path.join(self.folder, "out%d.cli" % self.count)
        result = subprocess.run([self.convert, source, out] + list(options), capture_output=True, text=True)
        check(result.returncode == 0 and result.stdout == "", result)
        with open(out, "rb") as f:
            return out, f.read(), result.stderr

    def sources(self):
        for units in (1.0, 0.01, 0.005, 0.001):
            for kind, make in (("ascii", ascii_source), ("binary", binary_source)):
                path = os.path.join(self.folder, "%s-%g.cli" % (kind, units))
                with open(path, "wb") as f:
                    f.write(make(units))
                yield kind, units, path


ROADS = [[], ["--binary"], ["--ascii"], ["--repair"], ["--repair", "--binary"], ["--units", "0.001"],
         ["--units", "0.001", "--binary"], ["--units", "25.4", "--ascii"]]


def case_dimension(roads):
    for kind, units, source in roads.sources():
        for options in ROADS:
            _, data, _ = roads.run(source, *options)
            cli = Cli(data)
            x1, y1, z1, x2, y2, z2 = cli.dimension
            for x, y in cli.points():
                check(x1 <= x <= x2 and y1 <= y <= y2, (kind, units, options, cli.dimension, (x, y)))
            for z in cli.heights():
                check(z1 <= z <= z2, (kind, units, options, cli.dimension, z))
            # Millimetres, and tight: the box is the points' extent.
            check(abs(x1 + 2.87) < 1e-5 and abs(y2 - 36.99) < 1e-5 and abs(z2 - 3.25) < 1e-5,
                  (kind, units, options, cli.dimension))


def case_repair_keeps_open_lines(roads):
    for kind, units, source in roads.sources():
        with open(source, "rb") as f:
            before = Cli(f.read())
        for encoding in ("--ascii", "--binary"):
            _, data, stderr = roads.run(source, "--repair", encoding)
            after = Cli(data)
            want = [[[(single(x), single(y)) for x, y in line] for line in layer] for layer in before.open_lines()]
            got = after.open_lines()
            if after.ascii:
                got = [[[(single(x), single(y)) for x, y in line] for line in layer] for layer in got]
            else:
                # Binary directions are written from the polylines: every
                # open polyline of the file is an open line.
                got = [[[(single(x), single(y)) for x, y in points] for direction, points in polylines
                        if not closed(points)] for _, polylines in after.layers]
            check(got == want, (kind, units, encoding, got, want))
            reasons = "two coinciding points: 1, self-intersections: 1" if kind == "ascii" else "self-intersections: 1"
            lines = stderr.splitlines()
            check(len(lines) == len(HEIGHTS) + 1 and all(reasons in line for line in lines[:-1]), (kind, stderr))
            rejected = len(HEIGHTS) * (2 if kind == "ascii" else 1)
            check(lines[-1].startswith("repair: %d contours rejected in %d layers" % (rejected, len(HEIGHTS))), stderr)


def shortest_single(text):
    """Whether text is the shortest that reads back as its 32-bit real."""
    value = single(float(text))
    digits = len(text.lstrip("-").replace(".", "").lstrip("0").split("e")[0].rstrip("0")) or 1
    return all(single(float("%.*g" % (p, value))) != value for p in range(1, digits))


def case_binary_fixed_point(roads):
    for kind, units, source in roads.sources():
        binary, first, _ = roads.run(source, "--binary")
        if kind == "ascii":
            # The open pieces of contours become open lines (the reader reads
            # no directions in binary files); the numbers stay.
            binary, again, _ = roads.run(binary, "--binary")
            check(Cli(again).numbers == Cli(first).numbers, (kind, units, "ASCII numbers to binary"))
            first = again
        _, again, _ = roads.run(binary, "--binary")
        check(again == first, (kind, units, "binary to binary"))
        text, ascii_data, _ = roads.run(binary, "--ascii")
        _, back, _ = roads.run(text, "--binary")
        check(back == first, (kind, units, "binary to ASCII to binary"))
        # No noise: each ASCII number is the shortest text of the 32-bit
        # value it came from.
        ascii_numbers = Cli(ascii_data).numbers
        binary_numbers = Cli(first).numbers
        check(len(ascii_numbers) == len(binary_numbers), (kind, units))
        for written, value in zip(ascii_numbers, binary_numbers):
            check(single(float(written)) == value and shortest_single(written), (kind, units, written, value))
        check(len(ascii_data) < 2 * len(first), (kind, units, len(ascii_data), len(first)))


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as folder:
        globals()["case_" + sys.argv[2]](Roads(sys.argv[1], folder))
