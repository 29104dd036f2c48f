"""Toolpaths, slices and 3MF build models of libtessshared from Python.

Bulk data comes as read-only NumPy arrays that refer to the library's own
storage; an array keeps what it refers to alive. The library's errors raise
tessshared.Error with .code.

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
    build,
    check_contracts,
    read_3mf,
    read_cli,
    read_toolpath,
    summary,
    write_cli,
    write_wza,
)

__all__ = [
    "Error", "ContractWarning", "check_contracts", "read_toolpath", "write_wza", "build", "read_cli", "write_cli", "read_3mf", "summary", "plot",
]


def __getattr__(name):
    # Matplotlib is imported only when something is drawn.
    if name == "plot":
        import importlib
        return importlib.import_module(".plot", __name__)
    raise AttributeError("module 'tessshared' has no attribute %r" % name)
