"""read_cli and a layer's repair against the inspector's cli and repair modes."""
import os
import struct

import numpy as np
import pytest

import tessshared
from conftest import ascii_cli, binary_cli, binary_square_layer, example, polyline_json, write

ASCII_SLICES = ascii_cli(
    ["$$UNITS/0.5", "$$LAYERS/3"],
    ["$$LAYER/4", "$$POLYLINE/1,1,5,0,0,2,0,2,2,0,2,0,0", "$$POLYLINE/2,2,2,0,0,6,8",
     "$$POLYLINE/3,0,5,1,1,1,3,3,3,3,1,1,1", "$$HATCHES/1,2,0,0,1,0,0,1,1,1", "$$LAYER/2"])
BINARY_SLICES = binary_cli("0.1", binary_square_layer(3.0, 30.0) + binary_square_layer(6.0, 20.0))
# Two open halves of one square, and a point and a dot, that the repair
# joins and drops, beside an open line that it keeps.
BROKEN_SLICES = ascii_cli(
    ["$$UNITS/1", "$$LAYERS/1"],
    ["$$LAYER/1", "$$POLYLINE/1,1,3,0,0,4,0,4,4", "$$POLYLINE/2,1,3,4,4,0,4,0,0", "$$POLYLINE/3,1,1,9,9",
     "$$POLYLINE/4,2,2,7,7,8,9", "$$POLYLINE/5,1,2,5,5,5,5"])


def cli_json(slices):
    return {
        "ascii": slices.ascii, "units": slices.units, "layers_declared": slices.layers_declared,
        "layers": [{
            "height": layer.z, "polylines": [polyline_json(p) for p in layer.polylines],
            "hatches": layer.hatches.tolist(),
        } for layer in slices.layers],
    }


def inspector_cli(document):
    return {key: document[key] for key in ["ascii", "units", "layers_declared", "layers"]}


@pytest.fixture(params=["sample", "ascii", "binary", "broken"])
def cli_file(request, tmp_path):
    if request.param == "sample":
        return example("bracket.cli")
    data = {"ascii": ASCII_SLICES, "binary": BINARY_SLICES, "broken": BROKEN_SLICES}[request.param]
    return write(tmp_path, request.param + ".cli", data)


def test_slices_read_as_the_inspector_prints_them(inspect, cli_file):
    assert cli_json(tessshared.read_cli(cli_file)) == inspector_cli(inspect("cli", cli_file))


def test_repair_gives_the_inspectors_usable_and_rejected_contours(inspect, cli_file):
    slices = tessshared.read_cli(cli_file)
    expected = inspect("repair", cli_file)["layers"]
    by_height = {layer.z: layer for layer in slices.layers}
    for layer in expected:
        repair = by_height[layer["height"]].repair()
        usable, rejected = repair
        strip = lambda p: {k: v for k, v in p.items() if k not in ("depth", "solid", "reason")}
        assert [strip(polyline_json(p)) for p in usable] == [strip(p) for p in layer["usable"]]
        assert [strip(polyline_json(p)) for p in rejected] == [strip(p) for p in layer["rejected"]]
        assert repair.ok == layer["result"]
        assert repair.messages == layer["log"]
        assert repair.reasons == [p["reason"] for p in layer["rejected"]]
        assert [strip(polyline_json(p)) for p in repair.open_lines] == [strip(p) for p in layer["open_lines"]]


def test_repair_leaves_the_layer_as_read(tmp_path):
    slices = tessshared.read_cli(write(tmp_path, "broken.cli", BROKEN_SLICES))
    layer = slices.layers[0]
    before = [p.points.copy() for p in layer.polylines]
    repair = layer.repair()
    usable, rejected = repair
    assert len(usable) == 1 and usable[0].closed
    assert [p.points.tolist() for p in repair.open_lines] == [[[7, 7, 1], [8, 9, 1]]]
    assert repair.reasons == ["two coinciding points"] and len(rejected) == 1
    assert repair.messages == ["ERROR: polyline contains single point only", "1 contour rejected: two coinciding points"]
    assert [p.points.tolist() for p in layer.polylines] == [b.tolist() for b in before]
    assert layer.repair().messages == layer.repair().messages


def test_contour_facts_and_cli_directions(tmp_path):
    layer = tessshared.read_cli(write(tmp_path, "a.cli", ASCII_SLICES)).layers[1]
    square, line, inner = layer.polylines
    assert (square.closed, square.solid, square.clockwise, square.area, square.direction) == (True, True, False, 1.0, 1)
    assert (line.closed, line.solid, line.clockwise, line.area, line.direction) == (False, False, None, 0.0, 2)
    assert (inner.clockwise, inner.direction) == (True, 0)
    assert square.id is None
    assert square.points.tolist()[1] == [1.0, 0.0, 2.0]
    assert layer.hatches.shape == (2, 2, 3)
    assert layer.hatches.tolist()[1] == [[0, 0.5, 2], [0.5, 0.5, 2]]


def test_binary_coordinates_are_rounded_to_singles(tmp_path):
    slices = tessshared.read_cli(write(tmp_path, "b.cli", BINARY_SLICES))
    assert slices.ascii is False and slices.units == 0.1
    f = struct.unpack("<f", struct.pack("<f", 0.1 * 30.0))[0]
    assert slices.layers[0].polylines[0].points[1, 0] == f
    assert np.allclose([layer.z for layer in slices.layers], [0.3, 0.6])


def layers_json(slices):
    return cli_json(slices)["layers"]


def test_written_ascii_reads_back_as_the_slices_were_read(tmp_path, cli_file):
    slices = tessshared.read_cli(cli_file)
    out = str(tmp_path / "out.cli")
    tessshared.write_cli(slices, out)
    again = tessshared.read_cli(out)
    assert again.ascii and again.units == slices.units
    expected = layers_json(slices)
    if not slices.ascii:
        # A binary file's 32-bit values are written as their shortest texts,
        # which read back as those values; written as binary again, they
        # are the binary file's values.
        binary = str(tmp_path / "binary.cli")
        tessshared.write_cli(again, binary, binary=True)
        assert layers_json(tessshared.read_cli(binary)) == expected
        # Its closed polylines are its contours and are written as contours.
        for layer in expected:
            for polyline in layer["polylines"]:
                polyline["solid"] = polyline["solid"] or polyline["closed"]
        assert [[p["solid"] for p in layer["polylines"]] for layer in layers_json(again)] == \
            [[p["solid"] for p in layer["polylines"]] for layer in expected]
        return
    assert layers_json(again) == expected


def test_written_binary_reads_back_to_the_nearest_singles(tmp_path, inspect, cli_file):
    slices = tessshared.read_cli(cli_file)
    out = str(tmp_path / "out.cli")
    tessshared.write_cli(slices, out, binary=True)
    again = tessshared.read_cli(out)
    assert not again.ascii
    assert cli_json(again) == inspector_cli(inspect("cli", out))
    assert len(again.layers) == len(slices.layers)
    for written, read in zip(again.layers, slices.layers):
        assert [p.solid for p in written.polylines] == [False] * len(read.polylines)
        for a, b in zip(written.polylines, read.polylines):
            assert np.allclose(a.points[:, :2], b.points[:, :2], rtol=1e-6, atol=1e-6 * slices.units)
        assert np.allclose(written.hatches[:, :, :2], read.hatches[:, :, :2], rtol=1e-6, atol=1e-6 * slices.units)


def test_layers_and_arrays_are_written_at_the_heights_given(tmp_path):
    square = np.array([[0, 0], [1, 0], [1, 1], [0, 1], [0, 0]], float)
    line = np.array([[0, 0, 7], [2, 2, 7]], float)
    sample = tessshared.read_cli(example("bracket.cli"))
    usable, _ = sample.layers[0].repair()
    out = str(tmp_path / "out.cli")
    tessshared.write_cli({0.5: ([square, line], np.array([[[0, 0], [1, 1]]])), 1.0: (usable, None),
                          2.0: sample.layers[0]}, out, units=0.005)
    first, second, third = tessshared.read_cli(out).layers
    assert first.z == 0.5 and [(p.solid, p.closed) for p in first.polylines] == [(True, True), (False, False)]
    assert first.polylines[1].points.tolist() == [[0, 0, 0.5], [2, 2, 0.5]]
    assert first.hatches.tolist() == [[[0, 0, 0.5], [1, 1, 0.5]]]
    assert [p.points[:, :2].tolist() for p in second.polylines] == [p.points[:, :2].tolist() for p in usable]
    assert third.z == 2.0 and len(third.polylines) == len(sample.layers[0].polylines)
    assert [layer.z for layer in tessshared.read_cli(out).layers] == [0.5, 1.0, 2.0]


def test_a_list_of_layers_is_written_with_their_files_units(tmp_path):
    sample = tessshared.read_cli(example("bracket.cli"))
    out = str(tmp_path / "out.cli")
    tessshared.write_cli(sample.layers[1:], out)
    again = tessshared.read_cli(out)
    assert again.units == sample.units and layers_json(again) == layers_json(sample)[1:]


@pytest.mark.parametrize("slices,units,error", [
    ("sample", 0.0, tessshared.Error),
    ("sample", float("nan"), tessshared.Error),
    ({1.0: ([np.zeros((3, 4))], None)}, None, ValueError),
    ({1.0: ([], np.zeros((2, 3)))}, None, ValueError),
    ({1.0: ([],)}, None, ValueError),
    ("mixed", None, ValueError),
    ([1, 2], None, TypeError),
    ({"high": ([], None)}, None, ValueError),
    ({1.0: 5}, None, TypeError),
])
def test_a_write_that_cannot_be_made_raises_and_keeps_the_old_file(tmp_path, slices, units, error):
    sample = tessshared.read_cli(example("bracket.cli"))
    other = tessshared.read_cli(write(tmp_path, "other.cli", ASCII_SLICES))
    slices = {"sample": sample, "mixed": [sample.layers[0], other.layers[1]]}.get(slices, slices) \
        if isinstance(slices, str) else slices
    out = tmp_path / "out.cli"
    out.write_bytes(b"old")
    with pytest.raises(error) as raised:
        tessshared.write_cli(slices, str(out), units=units)
    if error is tessshared.Error:
        assert raised.value.code == 4300113
    assert out.read_bytes() == b"old"
    assert sorted(os.listdir(str(tmp_path))) == ["other.cli", "out.cli"]
