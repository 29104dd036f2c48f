"""Toolpath-extension packages (".build.3mf") through read_toolpath: told by
content, read as the inspector's tp3mfx mode prints them, modifiers refused
unless ignored, and summed up like the other families (test_toolpath writes
them as WZA jobs with the other foreign toolpaths)."""
import gc
import json
import zipfile

import pytest

import tessshared
from conftest import example, inspector_toolpath, run_main, toolpath_json
from tp3mfx_generator import DEPRECATED, DROPPED_LASERS, LAYERS, expected_layers, write_package

MODIFIER_DROPPED = ["profile 'border': laserpower (constant, factor f)"]


def package(folder, name, **options):
    path = str(folder / name)
    write_package(path, LAYERS, **options)
    return path


# (what, options of the generator): packages written apart from the library.
GENERATED = [
    ("current namespace", {}),
    ("heights above a bottom", {"zbottom": 10}),
    ("deprecated namespace", {"space": DEPRECATED}),
]


@pytest.mark.parametrize("what,options", GENERATED, ids=[case[0] for case in GENERATED])
@pytest.mark.parametrize("load", [True, False])
def test_generated_packages_read_as_the_inspector_prints_them(tmp_path, inspect, what, options, load):
    path = package(tmp_path, "job.build.3mf", **options)
    toolpath = tessshared.read_toolpath(path, load=load)
    for layer in toolpath.layers:
        layer.load()
    assert toolpath.kind == "tp3mfx"
    assert toolpath.dropped_modifiers == []
    read = toolpath_json(toolpath)
    assert read == inspector_toolpath(inspect("tp3mfx", path))
    # The generator's thicknesses are differences of whole device units.
    expected = expected_layers(LAYERS, options.get("zbottom", 0))
    assert [layer.pop("thickness") for layer in read["layers"]] == pytest.approx(
        [layer.pop("thickness") for layer in expected], abs=1e-12)
    assert read["layers"] == expected


@pytest.mark.parametrize("name", ["bracket.wza", "toolpath.3mf", "cube-on-pillar.bin"])
def test_packages_the_converter_writes_read_as_the_inspector_prints_them(tmp_path, inspect, convert, name):
    path = convert(example(name), tmp_path / "converted.build.3mf")
    toolpath = tessshared.read_toolpath(str(path))
    assert toolpath.kind == "tp3mfx"
    assert toolpath_json(toolpath) == inspector_toolpath(inspect("tp3mfx", str(path)))


def test_the_package_is_told_by_content_not_by_name(tmp_path, inspect):
    path = package(tmp_path, "job.wza")
    toolpath = tessshared.read_toolpath(path)
    assert toolpath.kind == "tp3mfx"
    assert toolpath_json(toolpath) == inspector_toolpath(inspect("tp3mfx", path))


@pytest.mark.parametrize("load", [True, False])
def test_modifiers_are_refused_naming_profile_and_attribute(tmp_path, load):
    path = package(tmp_path, "modulated.build.3mf", modifiers=True)
    with pytest.raises(tessshared.Error) as raised:
        toolpath = tessshared.read_toolpath(path, load=load)
        for layer in toolpath.layers:
            layer.load()
    assert raised.value.code == 4300113
    assert "'border'" in raised.value.message and "'laserpower'" in raised.value.message


@pytest.mark.parametrize("space", ["current", "deprecated"])
def test_ignored_modifiers_read_the_base_values_and_are_listed(tmp_path, inspect, space):
    options = {"space": DEPRECATED} if space == "deprecated" else {}
    path = package(tmp_path, "modulated.build.3mf", modifiers=True, **options)
    toolpath = tessshared.read_toolpath(path, ignore_modifiers=True)
    printed = inspect("tp3mfx", path, "--ignore-modifiers")
    assert toolpath.dropped_modifiers == printed["dropped_modifiers"] == MODIFIER_DROPPED
    assert toolpath_json(toolpath) == inspector_toolpath(printed)
    assert [p.power for p in toolpath.profiles] == [200.0, 300.0]


def test_ignore_modifiers_leaves_the_other_families_as_they_are(inspect):
    path = example("bracket.wza")
    toolpath = tessshared.read_toolpath(path, ignore_modifiers=True)
    assert toolpath.kind == "wza" and toolpath.dropped_modifiers == []
    assert toolpath_json(toolpath) == inspector_toolpath(inspect("wza", path))


def test_a_profile_on_another_laser_is_refused_on_reading(tmp_path):
    path = package(tmp_path, "lasers.build.3mf", lasers="profiles")
    with pytest.raises(tessshared.Error) as raised:
        tessshared.read_toolpath(path, load=False)
    assert raised.value.code == 4300113
    assert "the toolpath profile 'hatching' is for laser 2" in raised.value.message


def test_a_segment_on_another_laser_is_refused_when_its_layer_is_loaded(tmp_path):
    path = package(tmp_path, "lasers.build.3mf", lasers="segments")
    toolpath = tessshared.read_toolpath(path, load=False)
    toolpath.layers[0].load()
    with pytest.raises(tessshared.Error) as raised:
        toolpath.layers[1].load()
    assert raised.value.code == 4300113
    assert "layer00002.xml, line 7: the segment's laserindex puts it on laser 2" in raised.value.message
    assert toolpath.layers[0].loaded and toolpath.dropped_lasers == []
    with pytest.raises(tessshared.Error):
        tessshared.read_toolpath(path)


@pytest.mark.parametrize("lasers", ["profiles", "segments"])
def test_ignored_lasers_are_listed_as_their_layers_are_read(tmp_path, inspect, lasers):
    path = package(tmp_path, "lasers.build.3mf", lasers=lasers)
    printed = inspect("tp3mfx", path, "--ignore-lasers")
    assert printed["dropped_lasers"] == DROPPED_LASERS[lasers]
    whole = tessshared.read_toolpath(path, ignore_lasers=True)
    assert whole.dropped_lasers == DROPPED_LASERS[lasers] and whole.dropped_modifiers == []
    assert toolpath_json(whole) == inspector_toolpath(printed)
    lazy = tessshared.read_toolpath(path, load=False, ignore_lasers=True)
    assert lazy.dropped_lasers == [line for line in DROPPED_LASERS[lasers] if line.startswith("profile ")]
    for layer in lazy.layers:
        layer.load()
    assert lazy.dropped_lasers == DROPPED_LASERS[lasers]


def test_ignore_lasers_leaves_the_other_families_as_they_are():
    toolpath = tessshared.read_toolpath(example("bracket.wza"), ignore_lasers=True)
    assert toolpath.kind == "wza" and toolpath.dropped_lasers == []


def test_heights_beyond_a_float_are_refused(tmp_path):
    path = rewritten(package(tmp_path, "job.build.3mf"), tmp_path / "far.build.3mf",
                     lambda name, text: text.replace('unitfactor="0.001"', 'unitfactor="1e300"'))
    with pytest.raises(tessshared.Error) as raised:
        tessshared.read_toolpath(path, load=False)
    assert raised.value.code == 4300113 and "beyond the finite heights a toolpath holds" in raised.value.message


def rewritten(source, target, change):
    """The package at source with change(name, text) applied to each part."""
    with zipfile.ZipFile(source) as original, zipfile.ZipFile(target, "w") as copy:
        for name in original.namelist():
            text = change(name, original.read(name).decode())
            if text is not None:
                copy.writestr(name, text)
    return str(target)


def layer_with_entity(name, text):
    if not name.endswith("layer00001.xml"):
        return text
    return text.replace("<layer ", '<!DOCTYPE layer [<!ENTITY e "x">]>\n<layer ', 1)


def without_layer_relationship(name, text):
    if not name.endswith(".model.rels"):
        return text
    return "\n".join(line for line in text.split("\n") if "layer00002" not in line)


def unknown_segment(name, text):
    return text.replace('type="polyline"', 'type="spiral"') if name.endswith("layer00002.xml") else text


# (what, change of the package's parts, words of the message)
HOSTILE = [
    ("entity declaration", layer_with_entity, "document type declaration"),
    ("layer part without its relationship", without_layer_relationship, "layer00002"),
    ("unknown segment type", unknown_segment, "spiral"),
]


@pytest.mark.parametrize("what,change,words", HOSTILE, ids=[case[0] for case in HOSTILE])
def test_a_hostile_package_raises_the_error_and_keeps_nothing_broken(tmp_path, what, change, words):
    path = rewritten(package(tmp_path, "good.build.3mf"), tmp_path / "bad.build.3mf", change)
    with pytest.raises(tessshared.Error) as raised:
        toolpath = tessshared.read_toolpath(path, load=False)
        for layer in toolpath.layers:
            layer.load()
    assert raised.value.code == 4300113
    assert words in raised.value.message and raised.value.message
    gc.collect()


def test_points_outlive_the_toolpath(tmp_path):
    toolpath = tessshared.read_toolpath(package(tmp_path, "job.build.3mf"))
    points = toolpath.layers[1].sequences[0].points
    del toolpath
    gc.collect()
    assert points.tolist() == expected_layers(LAYERS)[1]["sequences"][0]["points"]


@pytest.mark.parametrize("load", [True, False])
def test_summary_is_the_inspectors(tmp_path, inspect, load):
    path = package(tmp_path, "job.build.3mf")
    assert tessshared.summary(tessshared.read_toolpath(path, load=load)) == inspect("summary", path)


def test_the_command_line_summary_of_a_package_is_the_inspectors(tmp_path, inspect):
    path = package(tmp_path, "job.build.3mf")
    result = run_main("summary", path)
    assert result.returncode == 0, result.stderr
    assert json.loads(result.stdout) == inspect("summary", path)


def test_the_command_line_refuses_modifiers_unless_told_to_ignore_them(tmp_path, inspect):
    path = package(tmp_path, "modulated.build.3mf", modifiers=True)
    refused = run_main("summary", path)
    assert refused.returncode == 2 and refused.stderr.startswith("error 4300113: ")
    assert "laserpower" in refused.stderr
    ignored = run_main("summary", path, "--ignore-modifiers")
    assert ignored.returncode == 0, ignored.stderr
    assert json.loads(ignored.stdout) == inspect("summary", str(rewritten(path, tmp_path / "plain.build.3mf",
                                                                          without_modifiers)))


def test_the_command_line_refuses_lasers_unless_told_to_ignore_them(tmp_path, inspect):
    path = package(tmp_path, "lasers.build.3mf", lasers="profiles")
    refused = run_main("summary", path)
    assert refused.returncode == 2 and refused.stderr.startswith("error 4300113: ")
    assert "laser 2" in refused.stderr
    ignored = run_main("summary", path, "--ignore-lasers")
    assert ignored.returncode == 0, ignored.stderr
    assert json.loads(ignored.stdout) == inspect("summary", package(tmp_path, "one-laser.build.3mf"))
    out = str(tmp_path / "layer.png")
    plotted = run_main("plot", path, "--layer", "1", "-o", out, "--ignore-lasers", "--quiet")
    assert plotted.returncode == 0, plotted.stderr


def without_modifiers(name, text):
    if not name.endswith(".model"):
        return text
    start = text.find("<tp:modifier ")
    return text[:start] + text[text.find("/>", start) + 2:]


def test_the_command_line_plots_a_package(tmp_path):
    out = str(tmp_path / "layer.png")
    result = run_main("plot", package(tmp_path, "job.build.3mf"), "--layer", "1", "-o", out)
    assert result.returncode == 0, result.stderr
    assert open(out, "rb").read(8) == b"\x89PNG\r\n\x1a\n"


def test_what_a_package_holds_that_the_toolpath_cannot_is_listed(tmp_path):
    # A vendor attribute on a profile and a jump speed: read, not carried.
    path = package(tmp_path, "vendor.build.3mf",
                   border=' v:exposure="3" jumpspeed="4000" xmlns:v="http://example.com/vendor"')
    toolpath = tessshared.read_toolpath(path)
    assert toolpath.not_carried == ["vendor profile attributes (of other namespaces): 1 attribute",
                                    "jumpspeed of profiles: 1 profile"]
    plain = tessshared.read_toolpath(package(tmp_path, "plain.build.3mf"))
    assert plain.not_carried == []
    assert tessshared.read_toolpath(example("bracket.wza")).not_carried == []
