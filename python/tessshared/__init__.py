"""Toolpaths, slices and 3MF build models of libtessshared from Python.

Bulk data comes as read-only NumPy arrays that refer to the library's own
storage; an array keeps what it refers to alive. The library's errors raise
tessshared.Error with .code; its contract reports become ContractWarning.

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
    read_3mf,
    read_cli,
    read_toolpath,
    summary,
    write_cli,
    write_wza,
)

__all__ = [
    "Error", "ContractWarning", "read_toolpath", "write_wza", "build", "read_cli", "write_cli", "read_3mf", "summary", "plot",
]


def __getattr__(name):
    # Matplotlib is imported only when something is drawn.
    if name == "plot":
        import importlib
        return importlib.import_module(".plot", __name__)
    raise AttributeError("module 'tessshared' has no attribute %r" % name)
