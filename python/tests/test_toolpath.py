"""read_toolpath, write_wza and build against the inspector's JSON."""
import gc
import os

import numpy as np
import pytest

import tessshared
from conftest import example, inspector_toolpath, toolpath_json

# (file, inspector mode): the samples and the generators' files.
SAMPLES = [("bracket.wza", "wza"), ("toolpath.3mf", "tp3mf"), ("cube-on-pillar.bin", "kitbin")]
GENERATED = [("smallest.wza", "wza"), ("full.wza", "wza"), ("small.3mf", "tp3mf"), ("layers.3mf", "tp3mf"),
             ("negative.3mf", "tp3mf"), ("toplevel.3mf", "tp3mf"), ("cube.bin", "kitbin"), ("parts.bin", "kitbin")]


@pytest.mark.parametrize("name,mode", SAMPLES)
def test_samples_read_as_the_inspector_prints_them(inspect, name, mode):
    path = example(name)
    assert toolpath_json(tessshared.read_toolpath(path)) == inspector_toolpath(inspect(mode, path))


@pytest.mark.parametrize("name,mode", GENERATED)
def test_generated_files_read_as_the_inspector_prints_them(inspect, generated, name, mode):
    path = str(generated / name)
    assert toolpath_json(tessshared.read_toolpath(path)) == inspector_toolpath(inspect(mode, path))


@pytest.mark.parametrize("name,mode", SAMPLES + [("full.wza", "wza"), ("layers.3mf", "tp3mf")])
def test_without_load_points_come_with_each_layers_load(inspect, generated, name, mode):
    path = example(name) if os.path.exists(example(name)) else str(generated / name)
    toolpath = tessshared.read_toolpath(path, load=False)
    expected = inspector_toolpath(inspect(mode, path))
    for layer, expected_layer in zip(toolpath.layers, expected["layers"]):
        assert [len(s.points) for s in layer.sequences if s.vectors] == [0] * sum(
            1 for s in expected_layer["sequences"] if s["vectors"])
        layer.load()
        assert layer.loaded
    assert toolpath_json(toolpath) == expected


def test_the_kind_is_told_by_content_not_by_name(tmp_path, inspect):
    disguised = tmp_path / "job.3mf"
    disguised.write_bytes(open(example("bracket.wza"), "rb").read())
    toolpath = tessshared.read_toolpath(str(disguised))
    assert toolpath.kind == "wza"
    assert toolpath_json(toolpath) == inspector_toolpath(inspect("wza", example("bracket.wza")))


@pytest.mark.parametrize("load", [True, False])
def test_write_wza_gives_the_bytes_of_the_inspectors_copy(tmp_path, inspect, generated, load):
    source = str(generated / "full.wza")
    toolpath = tessshared.read_toolpath(source, load=load)
    written = tmp_path / "written.wza"
    tessshared.write_wza(toolpath, str(written))
    inspect("wza-copy", source, str(tmp_path / "copy.wza"))
    assert written.read_bytes() == (tmp_path / "copy.wza").read_bytes()
    assert toolpath_json(tessshared.read_toolpath(str(written))) == toolpath_json(tessshared.read_toolpath(source))


def test_write_wza_onto_a_link_replaces_the_file_it_names_and_keeps_the_link(tmp_path):
    target = tmp_path / "real.wza"
    target.write_text("old")
    link = tmp_path / "job.wza"
    os.symlink("real.wza", str(link))
    tessshared.write_wza(tessshared.read_toolpath(example("bracket.wza")), str(link))
    assert os.readlink(str(link)) == "real.wza"
    assert target.read_bytes() == open(example("bracket.wza"), "rb").read()
    assert sorted(os.listdir(str(tmp_path))) == ["job.wza", "real.wza"]


def _singles(values):
    return np.asarray(values, dtype=np.float32).tolist()


def written_content(toolpath):
    """What a WZA job keeps of a toolpath: per layer with sequences its z,
    per sequence its profile's values, its kind and its x, y as singles."""
    profiles = toolpath.profiles
    layers = []
    for layer in toolpath.layers:
        sequences = [(_singles([profiles[s.profile].speed, profiles[s.profile].power, profiles[s.profile].diameter]),
                      s.continuous, _singles(s.points[:, :2])) for s in layer.sequences]
        if sequences:
            layers.append((layer.z, sequences))
    return layers


def assert_same_written_content(written, original):
    got, want = written_content(written), written_content(original)
    assert len(got) == len(want)
    for (z_got, sequences_got), (z_want, sequences_want) in zip(got, want):
        assert z_got == pytest.approx(z_want, rel=1e-6, abs=1e-6)
        assert sequences_got == sequences_want


# Foreign toolpaths: the samples and the generators' files.
FOREIGN = ["toolpath.3mf", "cube-on-pillar.bin", "layers.3mf", "cube.bin", "parts.bin", "layers.build.3mf"]


@pytest.mark.parametrize("name", FOREIGN)
@pytest.mark.parametrize("load", [True, False])
def test_write_wza_of_a_foreign_toolpath_reads_back_with_its_layers_profiles_and_points(tmp_path, generated, name,
                                                                                         load):
    path = example(name) if os.path.exists(example(name)) else str(generated / name)
    toolpath = tessshared.read_toolpath(path, load=load)
    written = tmp_path / "job.wza"
    tessshared.write_wza(toolpath, written)
    job = tessshared.read_toolpath(str(written))
    assert job.kind == "wza" and job.metric == toolpath.metric
    assert [layer.index for layer in job.layers] == list(range(1, len(job.layers) + 1))
    assert_same_written_content(job, tessshared.read_toolpath(path))


def test_write_wza_of_a_foreign_toolpath_takes_the_job_name_from_the_paths_stem(tmp_path, inspect):
    written = tmp_path / "bracket-job.wza"
    tessshared.write_wza(tessshared.read_toolpath(example("toolpath.3mf")), written)
    header = inspect("wza", str(written))["job"]
    assert header["name"] == "bracket-job" and header["header_value"] == 1.0


def test_write_wza_leaves_the_toolpath_and_its_arrays_as_they_were(tmp_path, generated):
    toolpath = tessshared.read_toolpath(str(generated / "layers.3mf"))
    before = toolpath_json(toolpath)
    held = [s.points for layer in toolpath.layers for s in layer.sequences]
    copies = [points.copy() for points in held]
    tessshared.write_wza(toolpath, tmp_path / "job.wza")
    gc.collect()
    assert toolpath_json(toolpath) == before
    assert all((points == copy).all() for points, copy in zip(held, copies))
    del toolpath
    gc.collect()
    assert all((points == copy).all() for points, copy in zip(held, copies))


def test_write_wza_refuses_layers_no_slice_height_fits_and_keeps_the_target(tmp_path, generated):
    target = tmp_path / "job.wza"
    target.write_bytes(b"old content")
    toolpath = tessshared.read_toolpath(str(generated / "negative.3mf"))
    before = toolpath_json(toolpath)
    with pytest.raises(tessshared.Error) as raised:
        tessshared.write_wza(toolpath, target)
    assert raised.value.code == 4300113
    assert "do not stand at whole multiples of one slice height" in str(raised.value)
    assert target.read_bytes() == b"old content"
    assert os.listdir(str(tmp_path)) == ["job.wza"]
    assert toolpath_json(toolpath) == before


def test_write_wza_of_a_foreign_toolpath_into_a_missing_folder_raises_and_writes_nothing(tmp_path):
    with pytest.raises(tessshared.Error) as raised:
        tessshared.write_wza(tessshared.read_toolpath(example("toolpath.3mf")), tmp_path / "none" / "job.wza")
    assert raised.value.code == 4300113
    assert list(tmp_path.iterdir()) == []


def test_build_reads_back_what_the_kit_saved_as_the_inspector_does(tmp_path, inspect):
    package = example("build-kit.3mf")
    built = tessshared.build(package, str(tmp_path / "ours"))
    assert built.kind == "kit"
    assert built.path == str(tmp_path / "ours" / "OutputFile.bin")
    expected = inspect("kit3mf", package, str(tmp_path / "inspector"))
    assert toolpath_json(built) == inspector_toolpath(expected)


def test_profiles_metadata_and_layers_of_the_sample_job():
    toolpath = tessshared.read_toolpath(example("bracket.wza"))
    assert toolpath.metric is True
    assert [(p.speed, p.power) for p in toolpath.profiles] == [(800.0, 200.0), (1250.5, 370.0)]
    assert [layer.index for layer in toolpath.layers] == list(range(1, len(toolpath.layers) + 1))
    points = toolpath.layers[0].sequences[0].points
    assert points.shape[1] == 3 and points.dtype.name == "float64"
    assert (points[:, 2] == toolpath.layers[0].z).all()
    assert "wza" in repr(toolpath)


def test_a_layer_of_a_package_read_without_points_is_not_loaded_until_its_load():
    toolpath = tessshared.read_toolpath(example("toolpath.3mf"), load=False)
    layer = toolpath.layers[0]
    assert not layer.loaded
    layer.load()
    assert layer.loaded and all(len(s.points) == 2 * s.vectors for s in layer.sequences)


def test_paths_may_be_path_objects_bytes_and_names_of_any_bytes(tmp_path):
    import pathlib
    name = tmp_path / "job-\udcff.wza"  # a byte that is no UTF-8, as os.fsdecode shows it
    name.write_bytes(open(example("bracket.wza"), "rb").read())
    for path in [name, str(name), os.fsencode(str(name))]:
        toolpath = tessshared.read_toolpath(path)
        assert toolpath.path == str(name)
    out = pathlib.Path(tmp_path / "out.wza")
    tessshared.write_wza(toolpath, out)
    assert out.read_bytes() == name.read_bytes()
    assert tessshared.read_cli(pathlib.Path(example("bracket.cli"))).layers
    mesh = tessshared.read_3mf(pathlib.Path(example("build-tray.3mf"))).build_items[0].meshes[0]
    assert os.path.dirname(mesh.export_stl(tmp_path)) == str(tmp_path)


@pytest.mark.parametrize("name", ["bracket.wza", "toolpath.3mf", "cube-on-pillar.bin", "full.wza", "layers.3mf",
                                  "parts.bin"])
@pytest.mark.parametrize("load", [True, False])
def test_summary_is_the_inspectors(inspect, generated, name, load):
    path = example(name) if os.path.exists(example(name)) else str(generated / name)
    toolpath = tessshared.read_toolpath(path, load=load)
    assert tessshared.summary(toolpath) == inspect("summary", path)


def test_summary_keeps_the_points_held_and_loads_nothing_for_good(generated):
    toolpath = tessshared.read_toolpath(str(generated / "layers.3mf"), load=False)
    held = toolpath.layers[0]
    held.load()
    arrays = [s.points.copy() for s in held.sequences]
    views = [s.points for s in held.sequences]
    tessshared.summary(toolpath)
    assert all(a.tolist() == b.tolist() for a, b in zip(arrays, views))
    assert [layer.loaded for layer in toolpath.layers[1:]].count(True) == sum(
        1 for layer in toolpath.layers[1:] if all(s.vectors == 0 for s in layer.sequences))


def test_the_command_line_summary_prints_the_inspectors(inspect, tmp_path):
    import json
    import subprocess
    import sys
    package_folder = os.path.dirname(os.path.dirname(os.path.abspath(tessshared.__file__)))
    for name in ["bracket.wza", "build-kit.3mf"]:
        result = subprocess.run([sys.executable, "-m", "tessshared", "summary", example(name)], capture_output=True,
                                text=True, env=dict(os.environ, PYTHONPATH=package_folder))
        assert result.returncode == 0, result.stderr
        assert json.loads(result.stdout) == inspect("summary", example(name))
