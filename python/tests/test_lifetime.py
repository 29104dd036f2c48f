"""Arrays stay valid while anything that handed them out lives, and after
it is gone; reads on Python threads run without the GIL, and a write keeps
what it writes while other threads let go of it."""
import gc
import os
import threading
import time

import numpy as np
import pytest

import tessshared
from conftest import assert_read_only, example, write
from test_cli import ASCII_SLICES
from wza_job import write_job


def held_points(toolpath):
    return [s.points for layer in toolpath.layers for s in layer.sequences]


def test_points_outlive_the_toolpath_layers_and_sequences():
    toolpath = tessshared.read_toolpath(example("bracket.wza"))
    arrays = held_points(toolpath)
    copies = [a.copy() for a in arrays]
    del toolpath
    gc.collect()
    # Memory of a freed toolpath would be reused by these.
    for _ in range(3):
        held_points(tessshared.read_toolpath(example("bracket.wza")))
    gc.collect()
    assert all(np.array_equal(a, c) for a, c in zip(arrays, copies))


def test_a_layer_or_sequence_keeps_its_toolpath_alive():
    layer = tessshared.read_toolpath(example("toolpath.3mf"), load=False).layers[0]
    gc.collect()
    layer.load()
    sequence = layer.sequences[0]
    del layer
    gc.collect()
    assert len(sequence.points) > 0
    assert sequence.profile is not None


def test_every_array_is_read_only():
    toolpath = tessshared.read_toolpath(example("bracket.wza"))
    slices = tessshared.read_cli(example("bracket.cli"))
    mesh = tessshared.read_3mf(example("build-tray.3mf")).build_items[0].meshes[0]
    usable, _ = slices.layers[0].repair()
    for array in [toolpath.layers[0].sequences[0].points, slices.layers[0].polylines[0].points,
                  slices.layers[0].hatches, usable[0].points, mesh.vertices, mesh.triangles, mesh.transform]:
        assert_read_only(array)


def test_slice_and_repair_arrays_outlive_their_slices(tmp_path):
    slices = tessshared.read_cli(write(tmp_path, "a.cli", ASCII_SLICES))
    layer = slices.layers[1]
    points, hatches = layer.polylines[0].points, layer.hatches
    usable, rejected = layer.repair()
    repaired = usable[0].points
    expected = (points.copy(), hatches.copy(), repaired.copy())
    del slices, layer, usable, rejected
    gc.collect()
    tessshared.read_cli(write(tmp_path, "b.cli", ASCII_SLICES))
    assert all(np.array_equal(a, b) for a, b in zip((points, hatches, repaired), expected))


def test_mesh_arrays_outlive_their_model():
    model = tessshared.read_3mf(example("build-tray.3mf"))
    mesh = model.build_items[0].meshes[0]
    triangles, vertices = mesh.triangles, mesh.vertices
    expected = triangles.copy(), vertices.copy()
    del model, mesh
    gc.collect()
    tessshared.read_3mf(example("build-tray.3mf"))
    assert np.array_equal(triangles, expected[0]) and np.array_equal(vertices, expected[1])


def test_reads_on_threads_give_the_same_toolpath(tmp_path):
    path = str(tmp_path / "job.wza")
    write_job(path, layers=20, sequences=30, points=100)
    reference = [a.tolist() for a in held_points(tessshared.read_toolpath(path))]
    results = [None] * 6

    def read(n):
        toolpath = tessshared.read_toolpath(path, load=n % 2 == 0)
        for layer in toolpath.layers:
            layer.load()
        results[n] = [a.tolist() for a in held_points(toolpath)]
    threads = [threading.Thread(target=read, args=(n,)) for n in range(len(results))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(result == reference for result in results)


def test_one_toolpaths_layers_load_on_several_threads(tmp_path):
    path = str(tmp_path / "job.wza")
    write_job(path, layers=40, sequences=10, points=50)
    reference = [a.tolist() for a in held_points(tessshared.read_toolpath(path))]
    toolpath = tessshared.read_toolpath(path, load=False)
    layers = toolpath.layers
    threads = [threading.Thread(target=lambda part=part: [layer.load() for layer in layers[part::4]])
               for part in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert [a.tolist() for a in held_points(toolpath)] == reference


def test_the_gil_is_released_while_the_library_reads(tmp_path):
    path = str(tmp_path / "job.wza")
    write_job(path, layers=200, sequences=100, points=200)
    finished = threading.Event()
    elapsed = []

    def read():
        start = time.perf_counter()
        tessshared.read_toolpath(path)
        elapsed.append(time.perf_counter() - start)
        finished.set()
    thread = threading.Thread(target=read)
    thread.start()
    spins = 0
    while not finished.is_set():
        spins += 1
    thread.join()
    # With the GIL held for the whole read, this thread could not have run.
    assert elapsed[0] > 0.01
    assert spins > 1000


def large_slices(folder):
    """A CLI file of 300 layers of 40 closed contours of 100 points each,
    written by the package and read back."""
    angles = np.linspace(0.0, 2.0 * np.pi, 100)
    angles[-1] = 0.0
    circle = np.stack([np.cos(angles), np.sin(angles)], axis=1)
    layers = {0.05 * (n + 1): ([circle * (1.0 + k) + n for k in range(40)], None) for n in range(300)}
    path = str(folder / "large.cli")
    tessshared.write_cli(layers, path)
    return tessshared.read_cli(path)


# Containers whose items alone hold the slices: CliLayers, or the Polylines of a dict's layers.
CONTAINERS = {
    "list of layers": lambda slices: list(slices.layers),
    "dict of polylines": lambda slices: {layer.z: (layer.polylines, None) for layer in slices.layers},
}


def emptied(containers):
    """Empties the container and the lists in it."""
    values = containers.values() if isinstance(containers, dict) else []
    for value in list(values):
        value[0].clear()
    containers.clear()


@pytest.mark.parametrize("kind", CONTAINERS)
def test_write_cli_keeps_what_it_writes_while_another_thread_empties_the_containers(tmp_path, kind):
    expected = str(tmp_path / "expected.cli")
    tessshared.write_cli(CONTAINERS[kind](large_slices(tmp_path)), expected)
    containers = CONTAINERS[kind](large_slices(tmp_path))
    gc.collect()
    folder = tmp_path / "out"
    folder.mkdir()
    written = threading.Event()
    during_write = []

    def empty_once_the_write_runs():
        # The write's new file appears once the slices are collected.
        while not os.listdir(str(folder)):
            time.sleep(0.0002)
        emptied(containers)
        gc.collect()
        # Memory the slices held is taken again by other slices.
        tessshared.read_cli(write(tmp_path, "other.cli", ASCII_SLICES))
        during_write.append(not written.is_set())
    thread = threading.Thread(target=empty_once_the_write_runs)
    thread.start()
    tessshared.write_cli(containers, str(folder / "out.cli"))
    written.set()
    thread.join()
    assert during_write == [True]
    assert open(str(folder / "out.cli"), "rb").read() == open(expected, "rb").read()


def test_write_cli_writes_the_slices_as_given_when_converting_them_empties_the_containers(tmp_path):
    square = np.array([[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 1.0], [0.0, 0.0]])

    class Emptying:
        """A contour whose conversion empties the containers it is in."""
        def __array__(self, dtype=None):
            emptied(layers)
            return square
    heights = [1.0, 2.0, 3.0]
    layers = {z: ([Emptying(), square + z], None) for z in heights}
    tessshared.write_cli(layers, str(tmp_path / "out.cli"))
    tessshared.write_cli({z: ([square, square + z], None) for z in heights}, str(tmp_path / "expected.cli"))
    assert layers == {}
    assert open(str(tmp_path / "out.cli"), "rb").read() == open(str(tmp_path / "expected.cli"), "rb").read()
