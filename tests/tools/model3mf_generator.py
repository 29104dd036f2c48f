#!/usr/bin/env python3
"""Writes 3MF build packages from the 3MF format alone (core and production
namespaces, the host's kqam:cli slice references and a build ticket) with the
JSON that `tessshared-inspect model3mf` must print for each.

The 3MF library numbers resources itself, 1, 2, ... in document order, so
the expected ids are those numbers, never the ids written in the XML.

usage: model3mf_generator.py OUTDIR"""
import io
import json
import os
import struct
import sys
import zipfile

CORE = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02"
PRODUCTION = "http://schemas.microsoft.com/3dmanufacturing/production/2015/06"
MODEL_TYPE = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"
BEAM_LATTICE = "http://schemas.microsoft.com/3dmanufacturing/beamlattice/2017/02"
UNIT_CODES = {"micron": 0, "millimeter": 1, "centimeter": 2, "inch": 3, "foot": 4, "meter": 5}
MILLIMETRES = {"micron": 0.001, "millimeter": 1.0, "centimeter": 10.0, "inch": 25.4, "foot": 304.8, "meter": 1000.0}


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


class Mesh:
    def __init__(self, xml_id, vertices, triangles, name=None, kind=None, uuid=None, cli=None):
        self.xml_id, self.vertices, self.triangles = xml_id, vertices, triangles
        self.name, self.kind, self.uuid, self.cli = name, kind, uuid, cli

    def xml(self):
        attributes = attributes_xml(id=self.xml_id, name=self.name, type=self.kind, **{"p:UUID": self.uuid})
        vertices = "".join('<vertex x="%r" y="%r" z="%r"/>' % v for v in self.vertices)
        triangles = "".join('<triangle v1="%d" v2="%d" v3="%d"/>' % t for t in self.triangles)
        cli = '<kqam:cli path="%s"/>' % self.cli if self.cli else ""
        return "<object%s><mesh><vertices>%s</vertices><triangles>%s</triangles></mesh>%s</object>" % (
            attributes, vertices, triangles, cli)


class Lattice(Mesh):
    """A beam lattice: vertices joined by beams in a row, no triangles."""

    def xml(self):
        vertices = "".join('<vertex x="%r" y="%r" z="%r"/>' % v for v in self.vertices)
        beams = "".join('<beam v1="%d" v2="%d"/>' % (i, i + 1) for i in range(len(self.vertices) - 1))
        return ('<object%s><mesh><vertices>%s</vertices><triangles/><beamlattice xmlns="%s" radius="0.5"'
                ' minlength="0.0001" precision="0.1"><beams>%s</beams></beamlattice></mesh></object>') % (
                    attributes_xml(id=self.xml_id, name=self.name), vertices, BEAM_LATTICE, beams)


class Components:
    def __init__(self, xml_id, components, name=None):
        self.xml_id, self.components, self.name = xml_id, components, name

    def xml(self):
        parts = "".join("<component%s/>" % attributes_xml(objectid=o, transform=transform_text(t))
                        for o, t in self.components)
        return "<object%s><components>%s</components></object>" % (attributes_xml(id=self.xml_id, name=self.name), parts)


class Material:
    xml_id = None

    def __init__(self, xml_id):
        self.xml_id = xml_id

    def xml(self):
        return '<basematerials id="%d"><base name="steel" displaycolor="#808080"/></basematerials>' % self.xml_id


def attributes_xml(**attributes):
    return "".join(' %s="%s"' % (k, v) for k, v in attributes.items() if v is not None)


def transform_text(values):
    return None if values is None else " ".join(repr(v) for v in values)


def matrix(values):
    """The 3MF transform (p' = p·M, 12 numbers) as the 4x4 matrix for column
    vectors, each element in the single precision the library keeps."""
    if values is None:
        return identity()
    t = [f32(v) for v in values]
    return [t[0], t[3], t[6], t[9], t[1], t[4], t[7], t[10], t[2], t[5], t[8], t[11], 0.0, 0.0, 0.0, 1.0]


def identity():
    return [1.0 if r == c else 0.0 for r in range(4) for c in range(4)]


def multiply(a, b):
    result = []
    for row in range(4):
        for col in range(4):
            total = 0.0
            for k in range(4):
                total += a[row * 4 + k] * b[k * 4 + col]
            result.append(total)
    return result


def transformed(m, vertices):
    out = []
    for x, y, z in vertices:
        x, y, z = f32(x), f32(y), f32(z)
        w = x * m[12] + y * m[13] + z * m[14] + m[15]
        out.append(((x * m[0] + y * m[1] + z * m[2] + m[3]) / w, (x * m[4] + y * m[5] + z * m[6] + m[7]) / w,
                    (x * m[8] + y * m[9] + z * m[10] + m[11]) / w))
    return out


def box(points):
    return [min(p[c] for p in points) for c in range(3)] + [max(p[c] for p in points) for c in range(3)]


class Package:
    def __init__(self, resources, items, unit="millimeter", ticket=None):
        self.resources, self.items, self.unit, self.ticket = resources, items, unit, ticket
        # The library's own numbering: every resource, in document order.
        self.ids = {r.xml_id: n + 1 for n, r in enumerate(resources)}
        self.objects = {r.xml_id: r for r in resources if not isinstance(r, Material)}

    def model_xml(self):
        items = "".join("<item%s/>" % attributes_xml(objectid=o, transform=transform_text(t), **{"p:UUID": u})
                        for o, t, u in self.items)
        return ('<?xml version="1.0" encoding="UTF-8"?>\n<model unit="%s" xml:lang="en-US" xmlns="%s" xmlns:p="%s"'
                ' xmlns:kqam="urn:kqam:cli"><resources>%s</resources><build>%s</build></model>') % (
                    self.unit, CORE, PRODUCTION, "".join(r.xml() for r in self.resources), items)

    def bytes(self):
        entries = [
            ("[Content_Types].xml", '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.'
             'openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/'
             'vnd.openxmlformats-package.relationships+xml"/><Default Extension="model" ContentType="application/'
             'vnd.ms-package.3dmanufacturing-3dmodel+xml"/></Types>'),
            ("_rels/.rels", '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.'
             'openxmlformats.org/package/2006/relationships"><Relationship Target="/3D/3dmodel.model" Id="rel0" '
             'Type="%s"/></Relationships>' % MODEL_TYPE),
            ("3D/3dmodel.model", self.model_xml()),
        ]
        if self.ticket:
            entries.append(("Metadata/BuildTicket.mbt", self.ticket[0]))
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
            for name, text in entries:
                z.writestr(name, text)
        return buffer.getvalue()

    def placements(self, xml_id, stack):
        """(mesh, combined matrix) for every path below the object, depth first."""
        obj = self.objects[xml_id]
        if isinstance(obj, Mesh):
            m = identity()
            for s in reversed(stack):
                m = multiply(s, m)
            return [(obj, m)]
        found = []
        for child, t in obj.components:
            found += self.placements(child, stack + ([matrix(t)] if t is not None else []))
        return found

    def expected(self):
        defaults, overrides = self.ticket[1] if self.ticket else ({}, [])
        uuid_given = set()
        items = []
        for xml_id, t, uuid in self.items:
            options = dict(defaults)
            for override_uuid, values in overrides:
                if override_uuid == (uuid or ""):
                    options.update(values)
            obj = self.objects[xml_id]
            meshes = []
            for mesh, m in self.placements(xml_id, [matrix(t)] if t is not None else []):
                first = mesh.cli is not None and mesh.xml_id not in uuid_given
                if first:
                    uuid_given.add(mesh.xml_id)
                meshes.append({
                    "id": self.ids[mesh.xml_id], "name": mesh.name or "", "type": mesh.kind or "model",
                    "uuid": mesh.uuid if first else "",
                    "cli": mesh.cli.replace("\\", "/").split("/")[-1] if mesh.cli else "",
                    "triangles": len(mesh.triangles), "vertices": len(mesh.vertices), "transform": m,
                    "box": box(transformed(m, mesh.vertices))})
            items.append({"resource_id": self.ids[xml_id], "object_name": obj.name or "", "uuid": uuid or "",
                          "options": options, "meshes": meshes})
        return {"kind": "model3mf", "unit_code": UNIT_CODES[self.unit], "units": self.unit, "options": defaults,
                "build_items": items}


UUID_A = "0b5e3a7c-1d2f-4e6a-8b9c-0d1e2f3a4b5c"
UUID_B = "9f8e7d6c-5b4a-4392-8170-6f5e4d3c2b1a"
UUID_PART = "c0ffee00-1234-4567-89ab-cdef01234567"
CUBE = ([(0, 0, 0), (10, 0, 0), (10, 10, 0), (0, 10, 0), (0, 0, 10), (10, 0, 10), (10, 10, 10), (0, 10, 10)],
        [(0, 2, 1), (0, 3, 2), (4, 5, 6), (4, 6, 7), (0, 1, 5), (0, 5, 4), (1, 2, 6), (1, 6, 5), (2, 3, 7),
         (2, 7, 6), (3, 0, 4), (3, 4, 7)])
WEDGE = ([(0, 0, 0), (2.5, 0, 0), (0, 1.5, 0), (0, 0, 0.75)], [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)])
TICKET = ('<?xml version="1.0" encoding="UTF-8"?><MtlsBuildTicket><Defaults><Property Name="LayerThickness">'
          ' 0.03 </Property><Property Name="Material">Ti64</Property></Defaults><PartOverrides>'
          '<Part uuid="%s"><Property Name="LayerThickness">0.06</Property></Part></PartOverrides>'
          '</MtlsBuildTicket>' % UUID_B,
          ({"LayerThickness": "0.03", "Material": "Ti64"}, [(UUID_B, {"LayerThickness": "0.06"})]))


def assembly(unit="millimeter"):
    """Ids 5, 9, 12, 14 behind a material group; a slice-referenced cube placed
    three times, nested components, transforms at every level."""
    return Package([
        Material(2),
        Mesh(5, *CUBE, name="bracket", uuid=UUID_PART, cli="slices\\bracket.cli"),
        Mesh(9, *WEDGE, name="prop", kind="support"),
        Components(12, [(5, [0, 1, 0, -1, 0, 0, 0, 0, 1, 20, 0, 0]), (9, None)], name="pair"),
        Components(14, [(12, [1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 2.5]), (5, [0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5, 0, 30, 0])],
                   name="tray"),
    ], [(14, [1, 0, 0, 0, 1, 0, 0, 0, 1, 1.25, 2.5, 0.1], UUID_A), (9, None, UUID_B), (5, None, None)],
        unit=unit, ticket=TICKET)


def packages():
    return {"assembly": assembly(), "inch": assembly("inch"), "centimeter": assembly("centimeter"),
            "single": Package([Mesh(1, *WEDGE)], [(1, None, None)])}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, package in packages().items():
        with open(os.path.join(out, name + ".3mf"), "wb") as f:
            f.write(package.bytes())
        with open(os.path.join(out, name + ".expected.json"), "w") as f:
            json.dump(package.expected(), f, indent=1)


if __name__ == "__main__":
    main()
