#!/usr/bin/env python3
"""Files the inspector writes beside others: a wza-copy onto a symbolic link,
and the criticality entry a 3MF job extracts beside its package. Nothing but
the named file may change. Usage: inspect_replace_test.py TOOL CASE"""
import os
import stat
import subprocess
import sys
import tempfile

from slice_inspection import check

TOOLS = os.path.dirname(os.path.abspath(__file__))


def generate(script, *arguments):
    subprocess.run([sys.executable, os.path.join(TOOLS, script)] + list(arguments), check=True)


def snapshot(folder):
    """Every name in folder with what it is: a link's target or a file's bytes and mode."""
    state = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.islink(path):
            state[name] = ("link", os.readlink(path))
        elif os.path.isfile(path):
            with open(path, "rb") as f:
                state[name] = ("file", f.read(), stat.S_IMODE(os.stat(path).st_mode))
    return state


def case_wza_copy_link(tool):
    with tempfile.TemporaryDirectory() as folder:
        generate("wza_generator.py", folder)
        job = os.path.join(folder, "full.wza")
        data_dir = os.path.join(folder, "data")
        os.mkdir(data_dir)
        real = os.path.join(data_dir, "real.wza")
        with open(real, "wb") as f:
            f.write(b"old")
        os.chmod(real, 0o640)
        link = os.path.join(folder, "copy.wza")
        os.symlink("data/real.wza", link)
        result = subprocess.run([tool, "wza-copy", job, link], capture_output=True, text=True)
        check(result.returncode == 0, result.stderr)
        check(os.readlink(link) == "data/real.wza", "the link stays a link")
        with open(job, "rb") as a, open(real, "rb") as b:
            check(a.read() == b.read(), "the file the link names holds the copy")
        check(stat.S_IMODE(os.stat(real).st_mode) == 0o640, oct(os.stat(real).st_mode))
        check(os.listdir(data_dir) == ["real.wza"], os.listdir(data_dir))


def case_criticality_beside(tool):
    with tempfile.TemporaryDirectory() as folder:
        generate("tp3mf_generator.py", folder)
        package = os.path.join(folder, "layers.3mf")
        generate("dorvi_generator.py", package, os.path.join(folder, "layers.expected.json"),
                 os.path.join(folder, "layers.crit.json"))
        victim = os.path.join(folder, "victim")
        with open(victim, "wb") as f:
            f.write(b"precious")
        # Links and a user's file at the names a partial extraction could take.
        os.symlink(victim, os.path.join(folder, "criticality.dorvi.part"))
        os.symlink(victim, os.path.join(folder, "criticality.dorvi.tmp"))
        with open(os.path.join(folder, "criticality.dorvi.part-1"), "wb") as f:
            f.write(b"mine")
        before = snapshot(folder)
        for _ in range(2):
            result = subprocess.run([tool, "tp3mf", package, "--criticality"], capture_output=True, text=True)
            check(result.returncode == 0, result.stderr)
            after = snapshot(folder)
            extracted = after.pop("criticality.dorvi")
            check(extracted[0] == "file", extracted)
            check(after == before, sorted(set(after) ^ set(before)))
        # A link at the extracted name itself is replaced, the file it named kept.
        os.remove(os.path.join(folder, "criticality.dorvi"))
        os.symlink(victim, os.path.join(folder, "criticality.dorvi"))
        result = subprocess.run([tool, "tp3mf", package, "--criticality"], capture_output=True, text=True)
        check(result.returncode == 0, result.stderr)
        check(not os.path.islink(os.path.join(folder, "criticality.dorvi")), "the link is replaced")
        check(snapshot(folder)["victim"] == before["victim"], "the linked file is untouched")


if __name__ == "__main__":
    globals()["case_" + sys.argv[2]](sys.argv[1])
