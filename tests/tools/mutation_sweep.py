#!/usr/bin/env python3
"""A seeded mutation sweep of the inspector: valid files from the generators
and small hand-made CLI files are damaged (bit flips, overwritten bytes,
truncation, inserted or duplicated chunks, huge counts and sizes, corrupted
zip entries, edited Toolpath.model elements and attributes, kit bin files
with and without their checksum made good again) and each is read with a
time and memory limit. A case passes when the inspector exits 0 with
a JSON object, or exits 2 with the single line "error <code>: <message>".

usage: mutation_sweep.py TOOL [--cases N] [--seed S] [--formats wza,tp3mf,cli,kit]
                         [--jobs J] [--timeout SECONDS] [--rss-mb MB] [--keep DIR]
N cases per format; failing inputs are copied to DIR (default: none kept).
"""
import argparse
import io
import json
import os
import random
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import warnings
import zipfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import dorvi_generator  # noqa: E402
import kit_generator  # noqa: E402
import model3mf_generator  # noqa: E402
import tp3mf_generator  # noqa: E402
import wza_generator  # noqa: E402

ERROR_LINE = re.compile(r"^error -?\d+: \S.*$")
SANITIZER = re.compile(r"AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|runtime error:")
HUGE_U32 = [0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0x40000000, 0x10000000, 0x00010000]


# ---------------------------------------------------------------- seeds

def wza_seeds():
    rng = random.Random(11)
    return {"smallest": wza_generator.smallest().bytes(), "full": wza_generator.full(rng).bytes()}


def dorvi_bytes(rng, layers):
    """A criticality file for the layers of an expected JSON."""
    blocks = [dorvi_generator.layer_block(rng, layer["sequences"])[0] for layer in layers]
    return struct.pack("<III", 0x1234, 4, len(blocks)) + b"".join(struct.pack("<Q", len(b)) for b in blocks) \
        + b"".join(blocks)


def wza_dorvi_seed():
    rng = random.Random(11)
    job = wza_generator.full(rng)
    return job.bytes(), dorvi_bytes(random.Random(5), job.expected()["layers"])


def tp3mf_seeds():
    rng = random.Random(7)
    seeds = []
    for layers, folder in [(2, "3D/Toolpaths/"), (5, "3D/Toolpaths/"), (3, "")]:
        entries, expected = tp3mf_generator.make_package(rng, layers, folder=folder)
        entries.append(("Metadata/analysis.dorvi", dorvi_bytes(rng, expected["layers"])))
        seeds.append(entries)
    return seeds


def ascii_cli(header, geometry, eol="\n"):
    lines = ["$$HEADERSTART", "$$ASCII"] + header + ["$$HEADEREND", "$$GEOMETRYSTART"] + geometry
    return "".join(line + eol for line in lines).encode()


def binary_cli(units, commands):
    return b"$$HEADERSTART\n$$BINARY\n$$UNITS/" + units.encode() + b"\n$$LAYERS/3\n$$HEADEREND" + commands


def cli_seeds():
    seeds = [
        ascii_cli(["$$UNITS/0.5", "$$LAYERS/3", "$$DIMENSION/0,0,0,10,20,30"],
                  ["$$LAYER/4", "$$POLYLINE/1,1,5,0,0,2,0,2,2,0,2,0,0", "$$POLYLINE/2,2,2,0,0,6,8",
                   "$$HATCHES/1,2,0,0,1,0,0,1,1,1", "$$LAYER/2",
                   "$$POLYLINE/1,0,4,0,0,0,5,5,5,0,0", "$$POLYLINE/1,1,5,1,1,2,1,2,2,1,2,1,1"], eol="\r\n"),
        ascii_cli(["$$UNITS/1", "$$LAYERS/2"],
                  ["$$LAYER/1", "$$POLYLINE/3,0,6,0,0,0,10,10,10,10,0,5,-1,0,0",
                   "$$POLYLINE/3,1,5,2,2,4,2,4,4,2,4,2,2", "$$GEOMETRYEND"]),
    ]
    commands = struct.pack("<HH", 128, 3)
    commands += struct.pack("<HiiI", 130, 1, 1, 4) + struct.pack("<8f", 0, 0, 0, 3, 3, 3, 0, 0)
    commands += struct.pack("<HHH", 131, 1, 1) + struct.pack("<4H", 1, 2, 3, 4)
    commands += struct.pack("<Hf", 127, 0.6)
    commands += struct.pack("<HHHH", 129, 1, 0, 5) + struct.pack("<10H", 0, 0, 9, 0, 9, 9, 0, 9, 0, 0)
    commands += struct.pack("<Hii", 132, 1, 2) + struct.pack("<8f", 0, 0, 1, 1, 2, 2, 3, 3)
    seeds.append(binary_cli("0.1", commands))
    return seeds


def kit_seeds():
    tilted = {"name": "tilted", "support": False, "indices": [0, 1, 2, 0, 2, 3],
              "vertices": [0, 0, 0, 1, 0, 0.5, 1, 1, 0.2, 0, 1, 0.7]}
    return [kit_generator.parts(), kit_generator.kit_file([tilted]), kit_generator.kit_file([])]


# ------------------------------------------------------ byte mutations

def plant(rng, data, offset):
    if rng.random() < 0.3 and offset + 8 <= len(data):
        value = rng.choice([0xFFFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000, len(data) + rng.randint(-9, 9)])
        return data[:offset] + struct.pack("<Q", value & 0xFFFFFFFFFFFFFFFF) + data[offset + 8:]
    value = rng.choice(HUGE_U32 + [len(data) + rng.randint(-9, 9), rng.randint(0, 64)]) & 0xFFFFFFFF
    return data[:offset] + struct.pack("<I", value) + data[offset + 4:]


def mutate_bytes(rng, data, fields=()):
    """One to three damages; fields are offsets of counts and sizes."""
    data = bytearray(data)
    for _ in range(rng.choice([1, 1, 1, 2, 3])):
        if not data:
            data = bytearray(b"\0")
        kind = rng.randrange(8)
        pos = rng.randrange(len(data))
        if kind == 0:
            for _ in range(rng.randint(1, 8)):
                data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
        elif kind == 1:
            fill = rng.choice([0x00, 0xFF, 0x7F])
            for i in range(pos, min(len(data), pos + rng.choice([1, 2, 4, 8]))):
                data[i] = fill
        elif kind == 2:
            cut = rng.choice(list(fields) or [pos]) + rng.randint(-2, 6) if fields and rng.random() < 0.5 else pos
            data = data[:max(0, min(cut, len(data)))]
        elif kind == 3:
            data[pos:pos] = bytes(rng.getrandbits(8) for _ in range(rng.randint(1, 16)))
        elif kind == 4:
            n = rng.randint(1, 64)
            data[pos:pos] = data[pos:pos + n]
        elif kind == 5:
            del data[pos:pos + rng.randint(1, 16)]
        else:
            target = rng.choice(list(fields)) if fields and kind == 6 else pos
            data = bytearray(plant(rng, bytes(data), min(target, max(0, len(data) - 4))))
    return bytes(data)


def wza_fields(data):
    """Offsets of the job's sizes and counts: header size, data size, layer
    and block sizes, point counts (found by their tags)."""
    fields = [8, 12]
    if len(data) >= 16:
        (header_size,) = struct.unpack_from("<I", data, 12)
        fields.append(16 + header_size)
        fields += [16 + header_size - 4 * k for k in range(1, 8)]
    for tag, offsets in [(b"SLC", [3]), (b"WRZ", [3, 7]), (b"H", [1]), (b"M", [1])]:
        start = 0
        while True:
            at = data.find(tag, start)
            if at < 0:
                break
            fields += [at + o for o in offsets]
            start = at + 1
    return [f for f in fields if f < len(data)]


def dorvi_fields(data):
    fields = [0, 4, 8]
    if len(data) >= 12:
        (count,) = struct.unpack_from("<I", data, 8)
        fields += [12 + 8 * k for k in range(min(count, 64))]
        fields.append(12 + 8 * min(count, 64))
    return [f for f in fields if f < len(data)]


def kit_fields(data):
    """Offsets of the kit file's counts: the mesh count, then each mesh's
    name length, index count and coordinate count, walking the sound file."""
    fields, at = [12], 16
    (count,) = struct.unpack_from("<I", data, 12)
    for _ in range(count):
        name, indices, coordinates = struct.unpack_from("<IQQ", data, at + 4)
        fields += [at, at + 4, at + 8, at + 16]
        at += 24 + name + 4 * indices + 8 * coordinates
    return fields


def mutate_kit(rng, data):
    """Damage alone fails the checksum; half the files get a good checksum
    again so that the structure's own checks meet the damage."""
    body = mutate_bytes(rng, data[:-8], kit_fields(data))
    return kit_generator.with_checksum(body) if rng.random() < 0.5 else body + data[-8:]


def mutate_ascii_cli(rng, data):
    lines = data.decode("latin-1").splitlines(keepends=True)
    for _ in range(rng.choice([1, 1, 2, 3])):
        if not lines:
            break
        kind = rng.randrange(7)
        n = rng.randrange(len(lines))
        line = lines[n]
        if kind == 0:
            del lines[n]
        elif kind == 1:
            lines.insert(n, line)
        elif kind in (2, 3):
            numbers = list(re.finditer(r"-?\d+(\.\d+)?", line))
            if numbers:
                m = rng.choice(numbers)
                value = rng.choice(["-1", "-2147483648", "2147483647", "4294967295", "99999999999999999999",
                                    "1e308", "1e999", "nan", "inf", "", "x", "0", "1.5", "-0", "0x10", " 3"])
                lines[n] = line[:m.start()] + value + line[m.end():]
        elif kind == 4:
            cut = rng.randrange(len(line) + 1)
            lines[n] = line[:cut] + rng.choice(["", ",", ",,", "/", "\n", "\r", "\0", "$$"]) + line[cut:]
        elif kind == 5:
            lines[n] = line[:rng.randrange(len(line) + 1)]
        else:
            lines.insert(n, rng.choice(["$$LAYER/\n", "$$POLYLINE/\n", "$$HATCHES/1,99999999\n",
                                        "$$POLYLINE/1,1,2147483647\n", "$$LAYERS/-5\n", "$$UNITS/0\n",
                                        "$$DIMENSION/1\n", "$$HEADEREND\n", "$$GEOMETRYSTART\n"]))
    return "".join(lines).encode("latin-1")


def mutate_cli(rng, data):
    if data.find(b"$$ASCII") >= 0 and rng.random() < 0.6:
        return mutate_ascii_cli(rng, data)
    start = data.find(b"$$HEADEREND")
    fields = list(range(start + 11, len(data) - 3, 2)) if start >= 0 else []
    if rng.random() < 0.3 and start >= 0:
        # A command id planted where a field stood.
        pos = rng.choice(fields) if fields else len(data)
        return data[:pos] + struct.pack("<H", rng.choice([127, 128, 129, 130, 131, 132, 0, 0xFFFF])) + data[pos + 2:]
    return mutate_bytes(rng, data, fields)


# ------------------------------------------------------ 3MF mutations

ATTRIBUTE = re.compile(r'([\w:]+)="([^"]*)"')
BAD_VALUES = ["", "x", "-1", "4294967295", "4294967296", "18446744073709551615", "99999999999999999999",
              "2147483647", "1e308", "nan", "inf", "-0", "0x10", " 4", "1.5", "&amp;", "&#0;"]


def mutate_model(rng, text):
    lines = text.split("\n")
    for _ in range(rng.choice([1, 1, 2, 3])):
        lines = lines or [""]
        n = rng.randrange(len(lines))
        line = lines[n]
        kind = rng.randrange(9)
        attributes = list(ATTRIBUTE.finditer(line))
        if kind == 0:
            del lines[n]
        elif kind == 1:
            lines.insert(n, line)
        elif kind in (2, 3) and attributes:
            m = rng.choice(attributes)
            value = rng.choice(BAD_VALUES)
            lines[n] = line[:m.start(2)] + value + line[m.end(2):]
        elif kind == 4 and attributes:
            m = rng.choice(attributes)
            lines[n] = line[:m.start()] + line[m.end():]
        elif kind == 5:
            cut = rng.randrange(len(line) + 1)
            lines[n] = line[:cut] + rng.choice(["<", ">", "/>", "</tp:layer>", "<tp:layer>", "\"", "<!--",
                                                "<tp:bin/>", "<tp:sequence/>", "&", "\0"]) + line[cut:]
        elif kind == 6 and attributes:
            # Huge positions and counts.
            m = rng.choice(attributes)
            value = str(rng.choice([0xFFFFFFFF, 0x7FFFFFFF, 0x3FFFFFFF, 4 * rng.randint(0, 64), rng.randint(0, 20)]))
            lines[n] = line[:m.start(2)] + value + line[m.end(2):]
        elif kind == 7:
            lines = lines[:n]
        else:
            depth = rng.choice([3, 50, 300])
            lines.insert(n, "<a>" * depth + "</a>" * depth)
    return "\n".join(lines)


def write_zip(entries, method=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with warnings.catch_warnings(), zipfile.ZipFile(buffer, "w", method) as package:
        warnings.simplefilter("ignore")  # duplicate names are one of the damages
        for name, data in entries:
            package.writestr(zipfile.ZipInfo(name), data, compress_type=method)
    return buffer.getvalue()


def mutate_tp3mf(rng, entries):
    entries = [(name, data) for name, data in entries]
    kind = rng.randrange(10)
    method = zipfile.ZIP_STORED if rng.random() < 0.3 else zipfile.ZIP_DEFLATED
    index = {name: i for i, (name, _) in enumerate(entries)}
    model = next(i for i, (name, _) in enumerate(entries) if name.endswith("Toolpath.model"))
    blob = next(i for i, (name, _) in enumerate(entries) if name.endswith("Toolpath.tpbin"))
    dorvi = index["Metadata/analysis.dorvi"]
    if kind <= 3:
        name, data = entries[model]
        entries[model] = (name, mutate_model(rng, data.decode()).encode("utf-8", "replace"))
    elif kind == 4:
        name, data = entries[blob]
        entries[blob] = (name, mutate_bytes(rng, data) if rng.random() < 0.5 else data[:rng.randint(0, len(data))])
    elif kind == 5:
        name, data = entries[dorvi]
        entries[dorvi] = (name, mutate_bytes(rng, data, dorvi_fields(data)))
    elif kind == 6:
        del entries[rng.randrange(len(entries))]
    elif kind == 7:
        entries.append(rng.choice(entries[:]))
    if kind <= 7:
        return write_zip(entries, method)
    return damage_zip(rng, write_zip(entries, method))


def damage_zip(rng, package):
    """Damage to a package's own bytes: headers, sizes, compressed data."""
    fields = [m.start() + o for sig in (b"PK\x03\x04", b"PK\x01\x02", b"PK\x05\x06")
              for m in re.finditer(re.escape(sig), package) for o in (14, 18, 22, 26, 10, 12, 16, 20)]
    return mutate_bytes(rng, package, fields)


def model3mf_seeds():
    seeds = []
    for name in ("assembly", "single"):
        archive = zipfile.ZipFile(io.BytesIO(model3mf_generator.packages()[name].bytes()))
        seeds.append([(n, archive.read(n)) for n in archive.namelist()])
    return seeds


def mutate_model3mf(rng, entries):
    entries = list(entries)
    kind = rng.randrange(9)
    method = zipfile.ZIP_STORED if rng.random() < 0.3 else zipfile.ZIP_DEFLATED
    model = next(i for i, (name, _) in enumerate(entries) if name.endswith(".model"))
    parts = [i for i, (name, _) in enumerate(entries) if name.endswith((".model", ".mbt", ".rels"))]
    if kind <= 4:
        # The model part most often, else the build ticket or a relationships part.
        i = model if kind <= 2 else rng.choice(parts)
        name, data = entries[i]
        entries[i] = (name, mutate_model(rng, data.decode()).encode("utf-8", "replace"))
    elif kind == 5:
        del entries[rng.randrange(len(entries))]
    elif kind == 6:
        entries.append(rng.choice(entries[:]))
    if kind <= 6:
        return write_zip(entries, method)
    return damage_zip(rng, write_zip(entries, method))


# ----------------------------------------------------------- running

class Runner:
    def __init__(self, tool, timeout, rss_mb, keep):
        self.tool, self.timeout, self.rss_kb, self.keep = tool, timeout, rss_mb * 1024, keep
        self.lock = threading.Lock()
        self.findings = []
        self.outcomes = {}

    def run(self, label, files, args, env=None):
        """files: {name: bytes} written to a fresh directory; args: the
        inspector's arguments, with {dir} standing for that directory; env:
        further environment variables."""
        with tempfile.TemporaryDirectory(prefix="tessshared-sweep-") as folder:
            for name, data in files.items():
                with open(os.path.join(folder, name), "wb") as out:
                    out.write(data)
            command = [self.tool] + [a.replace("{dir}", folder) for a in args]
            problem, outcome = self.execute(command, folder, env or {})
            with self.lock:
                self.outcomes[outcome] = self.outcomes.get(outcome, 0) + 1
                if problem:
                    self.record(label, files, args, problem, env or {})

    def execute(self, command, folder, extra):
        out_path, err_path = os.path.join(folder, ".stdout"), os.path.join(folder, ".stderr")
        env = dict(os.environ, **extra)
        env["ASAN_OPTIONS"] = "detect_leaks=1:allocator_may_return_null=0:max_allocation_size_mb=%d:%s" % (
            self.rss_kb // 1024, env.get("ASAN_OPTIONS", ""))
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            process = subprocess.Popen(command, stdout=out, stderr=err, env=env, start_new_session=True)
            timed_out = []

            def kill():
                timed_out.append(True)
                os.killpg(process.pid, signal.SIGKILL)

            timer = threading.Timer(self.timeout, kill)
            timer.start()
            try:
                _, status, usage = os.wait4(process.pid, 0)
            finally:
                timer.cancel()
            process.returncode = os.waitstatus_to_exitcode(status)
        with open(out_path, "rb") as f:
            stdout = f.read()
        with open(err_path, "rb") as f:
            stderr = f.read().decode("utf-8", "replace")
        rc = process.returncode
        if timed_out:
            return "hang or killed after %ss" % self.timeout, "timeout"
        if usage.ru_maxrss > self.rss_kb:
            return "peak memory %d MB" % (usage.ru_maxrss // 1024), "memory"
        if SANITIZER.search(stderr):
            return "sanitizer: " + stderr[-3000:], "sanitizer"
        if rc == 0:
            try:
                document = json.loads(stdout)
            except ValueError:
                return "exit 0 without JSON: %r" % stdout[-200:], "bad-json"
            if not isinstance(document, dict):
                return "exit 0, JSON not an object", "bad-json"
            return None, "json"
        if rc == 2:
            lines = stderr.splitlines()
            if len(lines) != 1 or not ERROR_LINE.match(lines[0]):
                return "exit 2, error text %r" % stderr[-500:], "bad-error"
            code, _, message = lines[0].partition(": ")
            return None, code + ": " + re.sub(r"/\S*|\d+", "N", message)[:90]
        return "exit %d: %s" % (rc, stderr[-2000:]), "exit %d" % rc

    def record(self, label, files, args, problem, env):
        self.findings.append((label, args, problem))
        if self.keep:
            target = os.path.join(self.keep, "%03d-%s" % (len(self.findings), re.sub(r"\W", "_", label)))
            os.makedirs(target, exist_ok=True)
            for name, data in files.items():
                with open(os.path.join(target, name), "wb") as out:
                    out.write(data)
            with open(os.path.join(target, "problem.txt"), "w") as out:
                out.write("env: %s\nargs: %s\n%s\n" % (env, " ".join(args), problem))


def cases_wza(rng, count):
    seeds = list(wza_seeds().items())
    job, dorvi = wza_dorvi_seed()
    for n in range(count):
        choice = rng.randrange(10)
        if choice < 2:
            # The criticality file damaged beside a sound job.
            data = mutate_bytes(rng, dorvi, dorvi_fields(dorvi))
            yield "wza-dorvi-%d" % n, {"job.wza": job, "job_PT.dorvi": data}, ["wza", "{dir}/job.wza", "--criticality"]
            continue
        name, seed = rng.choice(seeds)
        data = mutate_bytes(rng, seed, wza_fields(seed))
        files = {"job.wza": data}
        if choice == 2:
            yield "wza-copy-%s-%d" % (name, n), files, ["wza-copy", "{dir}/job.wza", "{dir}/copy.wza"]
        elif choice == 3 and name == "full":
            files["job_PT.dorvi"] = dorvi
            yield "wza-crit-%s-%d" % (name, n), files, ["wza", "{dir}/job.wza", "--criticality"]
        else:
            extra = ["--no-points"] if choice == 4 else []
            yield "wza-%s-%d" % (name, n), files, ["wza", "{dir}/job.wza"] + extra


def cases_tp3mf(rng, count):
    seeds = tp3mf_seeds()
    for n in range(count):
        package = mutate_tp3mf(rng, rng.choice(seeds))
        extra = rng.choice([[], [], ["--criticality"], ["--no-points"]])
        yield "tp3mf-%d" % n, {"job.3mf": package}, ["tp3mf", "{dir}/job.3mf"] + extra


def cases_cli(rng, count):
    seeds = cli_seeds()
    for n in range(count):
        data = mutate_cli(rng, rng.choice(seeds))
        mode = "repair" if rng.random() < 0.3 else "cli"
        yield "%s-%d" % (mode, n), {"slice.cli": data}, [mode, "{dir}/slice.cli"]


def cases_kit(rng, count):
    seeds = kit_seeds()
    for n in range(count):
        data = mutate_kit(rng, rng.choice(seeds))
        extra = ["--no-points"] if rng.random() < 0.25 else []
        yield "kit-%d" % n, {"OutputFile.bin": data}, ["kitbin", "{dir}/OutputFile.bin"] + extra


def cases_model3mf(rng, count):
    seeds = model3mf_seeds()
    for n in range(count):
        package = mutate_model3mf(rng, rng.choice(seeds))
        extra = ["--stl", "{dir}"] if rng.random() < 0.3 else []
        yield "model3mf-%d" % n, {"build.3mf": package}, ["model3mf", "{dir}/build.3mf"] + extra


FORMATS = {"wza": cases_wza, "tp3mf": cases_tp3mf, "cli": cases_cli, "kit": cases_kit,
           "model3mf": cases_model3mf}


def sound_seeds_pass(runner):
    """The unchanged seeds are read without error, or the sweep proves nothing."""
    job, dorvi = wza_dorvi_seed()
    runner.run("seed-wza", {"job.wza": job, "job_PT.dorvi": dorvi}, ["wza", "{dir}/job.wza", "--criticality"])
    for i, entries in enumerate(tp3mf_seeds()):
        runner.run("seed-tp3mf-%d" % i, {"job.3mf": write_zip(entries)}, ["tp3mf", "{dir}/job.3mf", "--criticality"])
    for i, data in enumerate(cli_seeds()):
        runner.run("seed-cli-%d" % i, {"slice.cli": data}, ["repair", "{dir}/slice.cli"])
    for i, data in enumerate(kit_seeds()):
        runner.run("seed-kit-%d" % i, {"OutputFile.bin": data}, ["kitbin", "{dir}/OutputFile.bin"])
    for i, entries in enumerate(model3mf_seeds()):
        runner.run("seed-model3mf-%d" % i, {"build.3mf": write_zip(entries)}, ["model3mf", "{dir}/build.3mf"])
    return runner.outcomes.get("json", 0) == (1 + len(tp3mf_seeds()) + len(cli_seeds()) + len(kit_seeds())
                                              + len(model3mf_seeds()))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("--cases", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--formats", default=",".join(FORMATS))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--timeout", type=float, default=10.0)
    parser.add_argument("--rss-mb", type=int, default=512)
    parser.add_argument("--keep")
    parser.add_argument("--verbose", action="store_true")
    options = parser.parse_args()

    runner = Runner(options.tool, options.timeout, options.rss_mb, options.keep)
    if not sound_seeds_pass(runner):
        print("the unchanged seed files are not read cleanly:", runner.findings or runner.outcomes)
        return 1
    with ThreadPoolExecutor(max_workers=options.jobs) as pool:
        futures = []
        for name in options.formats.split(","):
            rng = random.Random("%s-%d" % (name, options.seed))
            for label, files, args in FORMATS[name](rng, options.cases):
                # Half the criticality files are read leniently: mismatches
                # are logged and reading goes on.
                env = {"ZORB_CHECKING_LEVEL": "0"} if "--criticality" in args and rng.random() < 0.5 else None
                futures.append(pool.submit(runner.run, label, files, args, env))
        for future in futures:
            future.result()
    if options.verbose:
        for outcome, count in sorted(runner.outcomes.items(), key=lambda item: -item[1]):
            print("%6d  %s" % (count, outcome))
    for label, args, problem in runner.findings:
        print("FINDING %s (%s): %s" % (label, " ".join(args), problem.strip()[:3000]))
    print("%d cases, %d findings" % (sum(runner.outcomes.values()), len(runner.findings)))
    return 1 if runner.findings else 0


if __name__ == "__main__":
    sys.exit(main())
