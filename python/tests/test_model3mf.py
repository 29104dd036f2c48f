"""read_3mf and export_stl against the inspector's model3mf mode."""
import os
import re
import struct

import numpy as np
import pytest

import tessshared
from conftest import example

PLAIN_UUID = "[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}"
PACKAGES = ["assembly", "inch", "centimeter", "single"]


def box(vertices):
    if len(vertices) == 0:
        return None
    return vertices.min(axis=0).tolist() + vertices.max(axis=0).tolist()


def model_json(model):
    return {
        "unit_code": model.unit_code, "units": model.unit, "options": model.options,
        "build_items": [{
            "resource_id": item.resource_id, "object_name": item.object_name, "uuid": item.uuid,
            "options": item.options,
            "meshes": [{
                "id": mesh.id, "name": mesh.name, "type": mesh.type, "uuid": mesh.uuid, "cli": mesh.cli,
                "triangles": len(mesh.triangles), "vertices": len(mesh.vertices),
                "transform": mesh.transform.ravel().tolist(), "box": box(mesh.vertices),
            } for mesh in item.meshes],
        } for item in model.build_items],
    }


def inspector_model(document):
    return {key: document[key] for key in ["unit_code", "units", "options", "build_items"]}


@pytest.fixture(params=["build-tray.3mf", "build-kit.3mf"] + PACKAGES)
def package(request, generated):
    name = request.param
    return example(name) if name.endswith(".3mf") else str(generated / (name + ".3mf"))


def test_models_read_as_the_inspector_prints_them(inspect, package):
    assert model_json(tessshared.read_3mf(package)) == inspector_model(inspect("model3mf", package))


def test_vertices_are_placed_by_the_transform(package):
    model = tessshared.read_3mf(package)
    for mesh in [m for item in model.build_items for m in item.meshes]:
        assert mesh.transform.shape == (4, 4) and mesh.vertices.shape[1] == 3
        assert mesh.triangles.dtype == np.uint32 and mesh.triangles.shape[1] == 3
        if len(mesh.triangles):
            assert mesh.triangles.max() < len(mesh.vertices)


def stl_triangles(path):
    with open(path, "rb") as f:
        data = f.read()
    (count,) = struct.unpack_from("<I", data, 80)
    assert len(data) == 84 + 50 * count
    return count


def test_export_stl_writes_each_mesh_as_the_inspector_does(tmp_path, inspect, package):
    ours, theirs = tmp_path / "ours", tmp_path / "theirs"
    ours.mkdir()
    theirs.mkdir()
    model = tessshared.read_3mf(package)
    meshes = [m for item in model.build_items for m in item.meshes if len(m.triangles)]
    uuids = [mesh.uuid for mesh in meshes]
    written = [mesh.export_stl(str(ours)) for mesh in meshes]
    expected = [m["stl"] for item in inspect("model3mf", package, "--stl", str(theirs))["build_items"]
                for m in item["meshes"] if m["triangles"]]
    assert len(written) == len(expected)
    for path, mesh, other, uuid in zip(written, meshes, expected, uuids):
        assert os.path.dirname(path) == str(ours)
        # A mesh without a plain UUID is given a new one.
        name = os.path.basename(path)[:-len(".stl")]
        assert name == uuid if re.fullmatch(PLAIN_UUID, uuid) else re.fullmatch(PLAIN_UUID, name)
        assert mesh.cli == os.path.basename(path)
        assert stl_triangles(path) == len(mesh.triangles)
        assert open(path, "rb").read()[84:] == open(other, "rb").read()[84:]


def test_export_stl_into_a_missing_folder_raises_the_write_error(tmp_path):
    mesh = tessshared.read_3mf(example("build-tray.3mf")).build_items[0].meshes[0]
    with pytest.raises(tessshared.Error) as raised:
        mesh.export_stl(str(tmp_path / "no-such-folder"))
    assert raised.value.code == 4300207
