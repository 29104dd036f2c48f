"""Every wrong input through every road of both tools: exit 2, one line on
stderr naming the file, the library's text and the reason; --help exit 0 on
stdout; a wrong call the usage on stderr without an error code.

usage: wrong_inputs_test.py INSPECT CONVERT EXAMPLES"""
import os
import subprocess
import sys
import tempfile

from slice_inspection import check
from wrong_inputs import PACKAGES, TOOLPATHS, names_file_and_reason, wrong_inputs

# (inspector mode, the kinds it reads, its error code)
MODES = [("wza", ("wza",), 4300113), ("cli", ("cli",), 4300113), ("tp3mfx", ("tp3mfx",), 4300113),
         ("model3mf", PACKAGES, 4300221), ("summary", TOOLPATHS + ("model",), 4300113)]


def run(*command):
    return subprocess.run(list(command), capture_output=True, text=True)


def check_failure(result, code, path, reason):
    check(result.returncode == 2 and result.stdout == "", result)
    check(names_file_and_reason(result.stderr, code, path, reason), (path, reason, result.stderr))


def check_inputs(inspect, convert, inputs, folder):
    for row in inputs:
        for mode, kinds, code in MODES:
            reason = row.reason(kinds)
            if reason is not None:
                check_failure(run(inspect, mode, row.path), code, row.path, reason)
        reason = row.reason(TOOLPATHS + PACKAGES + ("cli",))
        if reason is not None:
            check_failure(run(convert, row.path, os.path.join(folder, "out.wza")), 4300113, row.path, reason)
    check(not os.path.exists(os.path.join(folder, "out.wza")), "a refused input wrote OUT")


def check_outputs(convert, examples, folder):
    job = os.path.join(examples, "bracket.wza")
    cli = os.path.join(examples, "bracket.cli")
    nowhere = os.path.join(folder, "no-such", "dir")
    for source, target, text, reason in [
            (job, os.path.join(nowhere, "o.wza"), "Eror opening wza file", "No such file or directory"),
            (job, os.path.join(nowhere, "o.build.3mf"), "Cannot write", "No such file or directory"),
            (cli, os.path.join(nowhere, "o.cli"), "Cannot create the CLI file", "No such file or directory"),
            (job, os.path.join(folder, "folder.wza"), "", "Is a directory")]:
        result = run(convert, "-q", source, target)
        check_failure(result, 4300113, target, reason)
        check(text in result.stderr, result.stderr)


def check_calls(inspect, convert, examples):
    for tool in (inspect, convert):
        for option in ("--help", "-h"):
            result = run(tool, option)
            check(result.returncode == 0 and result.stdout.startswith("usage: ") and result.stderr == "", result)
    job = os.path.join(examples, "bracket.wza")
    for arguments in [[], ["no-such-mode"], ["wza"], ["wza", job, "--bogus"], ["wza", job, job], ["cli"],
                      ["summary"], ["summary", job, job], ["model3mf", job, "--bogus"], ["wza-copy", job]]:
        result = run(inspect, *arguments)
        check(result.returncode == 2 and result.stdout == "" and "usage: tessshared-inspect" in result.stderr
              and "error 0" not in result.stderr and not result.stderr.startswith("error"), (arguments, result))
    result = run(inspect, "wza", "--help")
    check(result.returncode == 0 and "tessshared-inspect wza FILE" in result.stdout, result)


def main():
    inspect, convert, examples = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        check_inputs(inspect, convert, wrong_inputs(folder, examples), folder)
        check_outputs(convert, examples, folder)
    check_calls(inspect, convert, examples)


if __name__ == "__main__":
    main()
