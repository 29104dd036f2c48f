#!/usr/bin/env python3
"""Writes toolpath-extension packages (".build.3mf") apart from the library,
and the layers the library must read from them.
"""
import zipfile

CURRENT = "http://schemas.3mf.io/3dmanufacturing/toolpath/2026/03"
DEPRECATED = "http://schemas.microsoft.com/3dmanufacturing/toolpath/2019/05"
RELATIONSHIP = {CURRENT: CURRENT + "/layer", DEPRECATED: "http://schemas.microsoft.com/3dmanufacturing/2019/05/toolpath"}
PROFILE_UUIDS = ["54066b90-8346-402b-8bc9-7d7cfdd54686", "64066b90-8346-402b-8bc9-7d7cfdd54686"]


# <tp:lasersources> of write_package(lasers=...): lasers 1 (the default) and 2.
LASER_SOURCES = ('<tp:lasersources default="1"><tp:lasersource index="1" name="Laser 1"/>'
                 '<tp:lasersource index="2" name="Laser 2"/><tp:syncgroup id="1" lasers="1 2"/></tp:lasersources>')

# What reading write_package(LAYERS, lasers=...) with lasers ignored drops.
DROPPED_LASERS = {
    "segments": ["/Toolpath/Layers/layer00002.xml: 1 segment on laser 2"],
    "profiles": ["profile 'hatching': laser 2", "/Toolpath/Layers/layer00001.xml: 1 segment on laser 2",
                 "/Toolpath/Layers/layer00002.xml: 1 segment on laser 2"],
}


def layer_part(space, segments, laserindex=None):
    """segments: (type, profile position, [(x, y), ...]) with hatch points in
    pairs; laserindex: every segment's, when given."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<layer xmlns="%s">' % space,
             '<parts><part id="3" uuid="2f1d3c4b-5a6e-4d7c-8b9a-0c1d2e3f4a5b"/></parts><profiles>']
    lines += ['<profile id="%d" uuid="%s"/>' % (n + 10, uuid) for n, uuid in enumerate(PROFILE_UUIDS)]
    lines.append('</profiles><segments>')
    for kind, profile, points in segments:
        laser = ' laserindex="%d"' % laserindex if laserindex is not None else ""
        lines.append('<segment type="%s" profileid="%d" partid="3"%s>' % (kind, profile + 10, laser))
        if kind == "hatch":
            for (x1, y1), (x2, y2) in zip(points[0::2], points[1::2]):
                lines.append('<hatch x1="%d" y1="%d" x2="%d" y2="%d" f="0.5"/>' % (x1, y1, x2, y2))
        else:
            lines += ['<point x="%d" y="%d"/>' % p for p in points]
        lines.append('</segment>')
    lines.append('</segments></layer>')
    return "\n".join(lines)


def write_package(path, layers, space=CURRENT, required="p tp", private=False, modifiers=False, zbottom=0,
                  lasers=None, border="", data=""):
    """layers: (ztop, segments). lasers: None for one laser; "segments" for
    the segments of the layers after the first on laser 2 of LASER_SOURCES;
    "profiles" for that and the profile "hatching" on laser 2. border:
    further attributes of the profile "border"; data: the resource's
    <tp:toolpathdata>, after its layers."""
    modifier = ('<tp:modifier attribute="laserpower" type="constant" factor="f" minvalue="0" maxvalue="200"/>'
                if modifiers else "")
    profiles = ('<tp:toolpathprofile uuid="%s" name="border" laserpower="200" laserspeed="900" spotradius="0.05"%s>%s'
                '</tp:toolpathprofile><tp:toolpathprofile uuid="%s" name="hatching" laserpower="300" laserspeed="1200"%s/>'
                % (PROFILE_UUIDS[0], border, modifier, PROFILE_UUIDS[1], ' laserindex="2"' if lasers == "profiles" else ""))
    vendor = ' xmlns:v="http://example.com/vendor/toolpath"' if private else ""
    model = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<model unit="millimeter" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02" '
             'xmlns:p="http://schemas.microsoft.com/3dmanufacturing/production/2015/06" xmlns:tp="%s"%s '
             'requiredextensions="%s"><resources>' % (space, vendor, required),
             '<tp:toolpathresource id="4" uuid="92f90fa0-e2cc-4cb0-a56b-aa4fd2f51868" unitfactor="0.001">%s'
             % (LASER_SOURCES if lasers else ""),
             '<tp:toolpathprofiles>%s</tp:toolpathprofiles><tp:toolpathlayers zbottom="%d">' % (profiles, zbottom)]
    rels = ['<?xml version="1.0" encoding="UTF-8"?>',
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">']
    parts = {}
    for n, (ztop, segments) in enumerate(layers):
        name = "Toolpath/Layers/layer%05d.xml" % (n + 1)
        model.append('<tp:toolpathlayer ztop="%d" path="/%s"/>' % (ztop, name))
        rels.append('<Relationship Id="l%d" Type="%s" Target="/%s"/>' % (n, RELATIONSHIP[space], name))
        parts[name] = layer_part(space, segments, 2 if lasers and n > 0 else None)
    model.append('</tp:toolpathlayers>%s</tp:toolpathresource></resources><build tp:toolpathid="4"/></model>' % data)
    rels.append('</Relationships>')
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("_rels/.rels",
                         '<?xml version="1.0" encoding="UTF-8"?><Relationships '
                         'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r" '
                         'Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel" '
                         'Target="/3D/3dmodel.model"/></Relationships>')
        package.writestr("3D/3dmodel.model", "\n".join(model))
        package.writestr("3D/_rels/3dmodel.model.rels", "\n".join(rels))
        for name, text in parts.items():
            package.writestr(name, text)


LAYERS = [
    (30, [("hatch", 1, [(0, 0), (10000, 0), (0, 100), (10000, 100)]),
          ("loop", 0, [(0, 0), (2000, 0), (2000, 2000)])]),
    (60, [("polyline", 0, [(-500, 250), (1500, 250), (1500, 7250)])]),
]


def expected_layers(layers, zbottom=0):
    result = []
    below = zbottom
    for n, (ztop, segments) in enumerate(layers):
        sequences = []
        for kind, profile, points in segments:
            if kind == "loop":
                points = points + [points[0]]
            vectors = len(points) // 2 if kind == "hatch" else len(points) - 1
            sequences.append({"profile": profile, "metadata": profile, "continuous": kind != "hatch",
                              "vectors": vectors,
                              "points": [[x / 1000.0, y / 1000.0, ztop / 1000.0] for x, y in points]})
        result.append({"index": n + 1, "z": ztop / 1000.0, "thickness": (ztop - below) / 1000.0,
                       "sequences": sequences})
        below = ztop
    return result
