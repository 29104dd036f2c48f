"""Shared fixtures: the inspector to compare with, the sample files, and
files written by the independent generators of the inspector's tests."""
import json
import os
import struct
import subprocess
import sys

import numpy as np
import pytest

SOURCE = os.environ.get("TESSSHARED_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLES = os.path.join(SOURCE, "examples")
GENERATORS = os.path.join(SOURCE, "tests", "tools")
# The generators that are modules rather than scripts are imported.
sys.path.insert(0, GENERATORS)


def example(name):
    return os.path.join(EXAMPLES, name)


@pytest.fixture(scope="session")
def inspect():
    """Runs the inspector and returns its JSON."""
    tool = os.environ.get("TESSSHARED_INSPECT")
    if not tool:
        pytest.skip("TESSSHARED_INSPECT names no inspector")

    def run(mode, *arguments):
        result = subprocess.run([tool, mode] + list(arguments), capture_output=True, text=True)
        assert result.returncode == 0, result.stderr
        return json.loads(result.stdout)
    return run


@pytest.fixture(scope="session")
def convert():
    """Runs the converter IN OUT [OPTIONS...], which must succeed."""
    tool = os.environ.get("TESSSHARED_CONVERT")
    if not tool:
        pytest.skip("TESSSHARED_CONVERT names no converter")

    def run(source, target, *options):
        result = subprocess.run([tool, str(source), str(target)] + list(options), capture_output=True, text=True)
        assert result.returncode == 0, result.stderr
        return target
    return run


def run_python(*arguments, cwd=None):
    """python3 ARGUMENTS in a process of its own with this package, and no display."""
    import tessshared
    package_folder = os.path.dirname(os.path.dirname(os.path.abspath(tessshared.__file__)))
    environment = dict(os.environ, MPLBACKEND="", DISPLAY="", PYTHONPATH=package_folder)
    return subprocess.run([sys.executable] + list(arguments), capture_output=True, text=True, env=environment,
                          cwd=cwd)


def run_main(*arguments, cwd=None):
    """python3 -m tessshared with this package, and no display."""
    return run_python("-m", "tessshared", *arguments, cwd=cwd)


def _generate(folder, generator, *arguments):
    subprocess.run([sys.executable, os.path.join(GENERATORS, generator), str(folder)] + list(arguments), check=True)
    return folder


@pytest.fixture(scope="session")
def generated(tmp_path_factory):
    """Folder of the generators' files: WZA jobs, 3MF toolpaths, kit files,
    3MF build packages and a toolpath-extension package."""
    folder = tmp_path_factory.mktemp("generated")
    for generator in ["wza_generator.py", "tp3mf_generator.py", "kit_generator.py", "model3mf_generator.py"]:
        _generate(folder, generator)
    from tp3mfx_generator import LAYERS, write_package
    write_package(str(folder / "layers.build.3mf"), LAYERS)
    return folder


# -- the inspector's JSON of what the package read -------------------------

def toolpath_json(toolpath):
    """The fields of the inspector's toolpath JSON, from the package."""
    return {
        "metric": toolpath.metric,
        "profiles": [None if p is None else {"speed": p.speed, "power": p.power, "diameter": p.diameter}
                     for p in toolpath.profiles],
        "metadata": toolpath.metadata,
        "layers": [{
            "index": layer.index, "z": layer.z, "thickness": layer.thickness,
            "sequences": [{
                "profile": s.profile, "metadata": s.metadata, "continuous": s.continuous,
                "vectors": s.vectors, "points": s.points.tolist(),
            } for s in layer.sequences],
        } for layer in toolpath.layers],
    }


def inspector_toolpath(document):
    return {key: document[key] for key in ["metric", "profiles", "metadata", "layers"]}


def polyline_json(polyline):
    document = {"solid": polyline.solid, "closed": polyline.closed, "points": polyline.points.tolist()}
    if polyline.closed:
        document.update(clockwise=polyline.clockwise, area=polyline.area)
    return document


# -- small CLI files --------------------------------------------------------

def ascii_cli(header, geometry):
    lines = ["$$HEADERSTART", "$$ASCII"] + header + ["$$HEADEREND", "$$GEOMETRYSTART"] + geometry
    return "".join(line + "\n" for line in lines).encode()


def binary_cli(units, commands):
    return b"$$HEADERSTART\n$$BINARY\n$$UNITS/" + units.encode() + b"\n$$LAYERS/2\n$$HEADEREND" + commands


def binary_square_layer(z, size):
    """A binary layer (long form) with one square contour and one hatch."""
    commands = struct.pack("<Hf", 127, z)
    commands += struct.pack("<HiiI", 130, 1, 1, 5) + struct.pack("<10f", 0, 0, size, 0, size, size, 0, size, 0, 0)
    commands += struct.pack("<Hii", 132, 1, 1) + struct.pack("<4f", 0, 1, size, 1)
    return commands


def write(folder, name, data):
    path = os.path.join(str(folder), name)
    with open(path, "wb") as out:
        out.write(data)
    return path


def assert_read_only(array):
    assert not array.flags.writeable
    with pytest.raises(ValueError):
        array[...] = 0
    assert isinstance(array, np.ndarray)
