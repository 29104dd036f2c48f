"""Runs one mode of `tessshared-inspect` on a file written from bytes."""
import json
import os
import subprocess
import tempfile


def run(tool, mode, data, name="slice.cli", extra=()):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(data)
        return subprocess.run([tool, mode, path] + list(extra), capture_output=True, text=True)


def inspect(tool, mode, data, name="slice.cli", extra=()):
    result = run(tool, mode, data, name, extra)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def check(condition, what):
    if not condition:
        raise AssertionError(what)
