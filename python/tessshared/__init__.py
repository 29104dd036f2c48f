"""Toolpaths, slices and 3MF build models of libtessshared from Python.

Bulk data comes as read-only NumPy arrays that refer to the library's own
storage; an array keeps what it refers to alive. The library's errors raise
tessshared.Error with .code and .message (the library's text); one raised
while reading or writing a file names it, with the reason where there is
one: str(error) is "PATH: MESSAGE (REASON)", error.path the file and
error.reason why it could not be read or written ("No such file or
directory", "Is a directory", "the file is empty", "it holds a CLI slice
file", ...), None when the message says it.

Importing the package changes nothing of the process: the contract checking
level and the assertion listener stay as the process (a host that embeds
Python, say) had them, so a host in release sees no contract reports. Who
wants them calls check_contracts():

    previous = tessshared.check_contracts()   # level 1: evaluate and report
    ...                                       # failed contracts: ContractWarning
    tessshared.check_contracts(previous)

Level 0 (or below) evaluates no contract, a level above 0 evaluates and
reports every one; the level is the process's, so it applies to a host's own
calls too. The first call with a level above 0 sets the package's assertion
listener, which hands every report to the listener the process had (the
host's keeps getting all of them) and keeps for Python those made during the
package's own calls, on the calling thread or, meanwhile, on the library's
worker threads; they become ContractWarning once the call returns. That
listener stays set for the life of the process.

    import tessshared
    job = tessshared.read_toolpath("job.wza")
    layer = job.layers[0]
    points = layer.sequences[0].points      # (N, 3) float64, millimetres
    tessshared.plot.layer(job, 0).figure.savefig("layer.png")
"""
import errno as _errno
import functools as _functools
import os as _os

from ._tessshared import (  # noqa: F401
    BuildItem,
    CliLayer,
    CliSlices,
    ContractWarning,
    Error,
    Layer,
    Mesh,
    Model,
    Polyline,
    Profile,
    Repair,
    Sequence,
    Toolpath,
    check_contracts,
    summary,
)
from . import _tessshared

# What a file of each kind the content detection tells holds, as a reason says it.
_HOLDS = {"wza": "a WZA job", "tp3mf": "a 3MF toolpath", "tp3mfx": "a toolpath-extension package",
          "kit": "a toolpath kit file", "cli": "a CLI slice file", "model": "a 3MF build package"}
_TOOLPATHS = ("wza", "tp3mf", "tp3mfx", "kit")
_PACKAGES = ("model", "tp3mf", "tp3mfx")


def _read_reason(path, kinds):
    """Why path is not read as one of kinds; "" when it is one of them."""
    kind = _tessshared._kind_of_content(path)
    if kind == "unknown":
        return _tessshared._content_reason(path)
    return "" if kind in kinds else "it holds " + _HOLDS[kind]


def _write_reason(path):
    """Why no file can be written at path as the system shows it; "" otherwise."""
    if _os.path.isdir(path):
        return _os.strerror(_errno.EISDIR)
    folder = _os.path.dirname(_os.path.abspath(path))
    if not _os.path.exists(folder):
        return _os.strerror(_errno.ENOENT)
    return "" if _os.path.isdir(folder) else _os.strerror(_errno.ENOTDIR)


def _name_the_file(error, path, reason):
    text = _os.fsdecode(path)
    error.path = text
    error.reason = reason if reason and reason not in error.message else None
    error.args = ("%s: %s" % (text, error.message) + (" (%s)" % error.reason if error.reason else ""),)


def _argument(arguments, keywords, position, name):
    return keywords[name] if name in keywords else arguments[position] if len(arguments) > position else None


def _reading(function, kinds, name="path", output=None):
    """function reading the file of its first argument (name): an Error names
    it, or output (position, name) when the message names that."""
    @_functools.wraps(function)
    def call(*arguments, **keywords):
        try:
            return function(*arguments, **keywords)
        except Error as error:
            path = _os.fspath(_argument(arguments, keywords, 0, name))
            target = output and _argument(arguments, keywords, *output)
            if target is not None and _os.fsdecode(target) in error.message:
                _name_the_file(error, target, _write_reason(target))
            else:
                _name_the_file(error, path, _read_reason(path, kinds))
            raise
    call.__module__ = __name__
    return call


def _writing(function, source_name):
    """function writing its source (first argument, source_name) to path: an
    Error names path when the system shows why it cannot be written or the
    message names it, the source's file otherwise."""
    @_functools.wraps(function)
    def call(*arguments, **keywords):
        try:
            return function(*arguments, **keywords)
        except Error as error:
            target = _os.fspath(_argument(arguments, keywords, 1, "path"))
            reason = _write_reason(target)
            source = getattr(_argument(arguments, keywords, 0, source_name), "path", None)
            if reason or _os.fsdecode(target) in error.message or not isinstance(source, str):
                _name_the_file(error, target, reason)
            else:
                _name_the_file(error, source, "")
            raise
    call.__module__ = __name__
    return call


read_toolpath = _reading(_tessshared.read_toolpath, _TOOLPATHS)
read_cli = _reading(_tessshared.read_cli, ("cli",))
read_3mf = _reading(_tessshared.read_3mf, _PACKAGES)
build = _reading(_tessshared.build, _PACKAGES, name="path_3mf", output=(1, "folder"))
write_wza = _writing(_tessshared.write_wza, "toolpath")
write_cli = _writing(_tessshared.write_cli, "slices")

__all__ = [
    "Error", "ContractWarning", "check_contracts", "read_toolpath", "write_wza", "build", "read_cli", "write_cli", "read_3mf", "summary", "plot",
]


def __getattr__(name):
    # Matplotlib is imported only when something is drawn.
    if name == "plot":
        import importlib
        return importlib.import_module(".plot", __name__)
    raise AttributeError("module 'tessshared' has no attribute %r" % name)
