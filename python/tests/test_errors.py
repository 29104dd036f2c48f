"""Errors raise tessshared.Error with the library's code and message; the
library's contract reports become warnings."""
import threading
import warnings

import pytest

import tessshared
from conftest import EXAMPLES, ascii_cli, example, run_python, write
from wrong_inputs import PACKAGES, TOOLPATHS, wrong_inputs

BRACKET = open(example("bracket.wza"), "rb").read()

# (what, function, file name, bytes or None for a missing file, code, start of the message)
CASES = [
    ("missing toolpath", tessshared.read_toolpath, "no.wza", None, 4300113, "Cannot open toolpath file"),
    ("toolpath of no family", tessshared.read_toolpath, "a.wza", b"$$HEADERSTART\n", 4300113, ""),
    ("empty toolpath", tessshared.read_toolpath, "a.wza", b"", 4300113, ""),
    ("truncated job", tessshared.read_toolpath, "a.wza", BRACKET[:200], 4300113, ""),
    ("job cut in its header", tessshared.read_toolpath, "a.wza", BRACKET[:20], 4300113, ""),
    ("zip that is no package", tessshared.read_toolpath, "a.3mf", b"PK\x03\x04" + b"\0" * 60, 4300113, ""),
    ("damaged kit file", tessshared.read_toolpath, "a.bin", b"MWKITBIN" + b"\xff" * 40, 4300113, ""),
    ("build package", tessshared.read_toolpath, "b.3mf", open(example("build-tray.3mf"), "rb").read(), 4300113,
     "Eror retrieving binary file"),
    ("folder", tessshared.read_toolpath, "folder.wza", "folder", 4300113, ""),
    ("missing CLI file", tessshared.read_cli, "no.cli", None, 4300113, ""),
    ("CLI without its header", tessshared.read_cli, "a.cli", BRACKET, 4300113, "Could not find $$HEADERSTART Tag"),
    ("CLI orientation", tessshared.read_cli, "a.cli", ascii_cli(["$$UNITS/1"], ["$$POLYLINE/1,3,0"]), 4300113,
     "Incorrect Orientation Value. Should be 0 or 1 or 2"),
    ("CLI number", tessshared.read_cli, "a.cli", ascii_cli(["$$UNITS/abc"], []), 0, "invalid stod argument"),
    ("missing package", tessshared.read_3mf, "no.3mf", None, 4300221, "3MF file"),
    ("package that is no zip", tessshared.read_3mf, "a.3mf", BRACKET, 4300221, "Failed to read 3MF file"),
]


@pytest.mark.parametrize("what,function,name,data,code,message", CASES, ids=[c[0] for c in CASES])
def test_a_bad_file_raises_the_error_with_its_code_and_message(tmp_path, what, function, name, data, code, message):
    if data == "folder":
        (tmp_path / name).mkdir()
    path = str(tmp_path / name) if data in (None, "folder") else write(tmp_path, name, data)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", tessshared.ContractWarning)
        with pytest.raises(tessshared.Error) as raised:
            function(path)
    error = raised.value
    assert error.code == code
    assert error.message.startswith(message) and error.message
    assert error.path == path and str(error).startswith(path + ": " + error.message)


READERS = [(tessshared.read_toolpath, TOOLPATHS, 4300113), (tessshared.read_cli, ("cli",), 4300113),
           (tessshared.read_3mf, PACKAGES, 4300221)]


@pytest.mark.parametrize("read,kinds,code", READERS, ids=[r[0].__name__ for r in READERS])
def test_a_wrong_input_names_the_file_and_the_reason(tmp_path, read, kinds, code):
    for row in wrong_inputs(str(tmp_path), EXAMPLES):
        reason = row.reason(kinds)
        if reason is None:
            continue
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", tessshared.ContractWarning)
            with pytest.raises(tessshared.Error) as raised:
                read(row.path)
        error = raised.value
        assert (error.code, error.path) == (code, row.path), row.what
        assert str(error).startswith("%s: %s" % (row.path, error.message)) and reason in str(error), row.what
        assert error.reason in (None, reason), row.what


def test_a_write_that_cannot_be_made_names_the_target_and_the_reason(tmp_path):
    job = tessshared.read_toolpath(example("bracket.wza"))
    slices = tessshared.read_cli(example("bracket.cli"))
    nowhere = tmp_path / "none"
    for write_file, source, target, reason in [
            (tessshared.write_wza, job, nowhere / "job.wza", "No such file or directory"),
            (tessshared.write_wza, job, tmp_path, "Is a directory"),
            (tessshared.write_cli, slices, nowhere / "slices.cli", "No such file or directory")]:
        with pytest.raises(tessshared.Error) as raised:
            write_file(source, target)
        assert raised.value.path == str(target) and reason in str(raised.value), str(raised.value)


def test_error_is_an_exception_of_its_own():
    assert issubclass(tessshared.Error, Exception)
    assert tessshared.Error.__module__ == "tessshared"
    assert tessshared.Error("text").code == 0


def test_build_of_a_missing_package_raises_the_package_error(tmp_path):
    with pytest.raises(tessshared.Error) as raised:
        tessshared.build(str(tmp_path / "no.3mf"), str(tmp_path / "out"))
    assert raised.value.code == 4300221


def test_write_wza_into_a_missing_folder_raises_and_writes_nothing(tmp_path):
    job = tessshared.read_toolpath(example("bracket.wza"))
    with pytest.raises(tessshared.Error):
        tessshared.write_wza(job, str(tmp_path / "none" / "job.wza"))
    assert list(tmp_path.iterdir()) == []


def test_wrong_arguments_stay_pythons_own_errors():
    with pytest.raises(TypeError):
        tessshared.read_toolpath(42)
    with pytest.raises(TypeError):
        tessshared.write_wza("not a toolpath", "out.wza")


@pytest.fixture
def contracts_checked():
    """Contracts checked for the test, the level as it was after it."""
    previous = tessshared.check_contracts(1)
    yield
    tessshared.check_contracts(previous)


def contract_warnings(read):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        read()
    return [str(w.message) for w in caught if issubclass(w.category, tessshared.ContractWarning)]


def test_contract_reports_become_contract_warnings(contracts_checked):
    reports = contract_warnings(lambda: tessshared.read_toolpath(example("toolpath.3mf")))
    assert reports and "Assertion failed" in reports[0]
    assert issubclass(tessshared.ContractWarning, UserWarning)


def test_a_contract_warning_made_an_error_is_raised_and_the_next_read_is_clean(contracts_checked):
    with warnings.catch_warnings():
        warnings.simplefilter("error", tessshared.ContractWarning)
        with pytest.raises(tessshared.ContractWarning):
            tessshared.read_toolpath(example("toolpath.3mf"))
    assert not contract_warnings(lambda: tessshared.read_cli(example("bracket.cli")))


IMPORT_AND_READ = """
import warnings
import tessshared

def reports():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        tessshared.read_toolpath(%r)
    return sum(issubclass(w.category, tessshared.ContractWarning) for w in caught)

print(reports(), tessshared.check_contracts(1), reports(), tessshared.check_contracts(0), reports())
""" % example("toolpath.3mf")


def test_importing_leaves_contracts_unchecked_until_check_contracts_asks_for_them():
    result = run_python("-c", IMPORT_AND_READ)
    assert result.returncode == 0, result.stderr
    # No report at the level the process had (0), one at 1, none again at 0.
    assert result.stdout.split() == ["0", "0", "1", "1", "0"]


def test_check_contracts_sets_the_level_and_returns_the_one_it_replaced():
    previous = tessshared.check_contracts(2)
    try:
        assert tessshared.check_contracts() == 2
        assert tessshared.check_contracts(0) == 1
        assert tessshared.check_contracts(-1) == 0
    finally:
        assert tessshared.check_contracts(previous) == -1


def test_a_threads_contract_warnings_are_issued_on_that_thread(contracts_checked):
    reads = {"reporting": lambda: tessshared.read_toolpath(example("toolpath.3mf")),
             "clean": lambda: tessshared.read_cli(example("bracket.cli"))}
    issued = []

    def show(message, category, *arguments, **keywords):
        issued.append((threading.current_thread().name, category))
    with warnings.catch_warnings():
        warnings.simplefilter("always")
        warnings.showwarning = show
        for _ in range(20):
            threads = [threading.Thread(target=read, name=name) for name, read in reads.items()]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
    assert [name for name, category in issued if issubclass(category, tessshared.ContractWarning)] == ["reporting"] * 20
