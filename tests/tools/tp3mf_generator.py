#!/usr/bin/env python3
"""Writes 3MF toolpath packages and, beside each, the JSON the inspector
should print for it. Written from the format alone, apart from the reader,
so the two check each other.

usage: tp3mf_generator.py OUTDIR [SEED]
Writes OUTDIR/<name>.3mf and OUTDIR/<name>.expected.json for a few packages.
"""
import json
import random
import struct
import sys
import zipfile


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def make_package(rng, layer_count, heights=None, folder="3D/Toolpaths/"):
    profiles = [
        {"speed": rng.choice([500.0, 750.5, 1200.0]) + i, "power": 100.0 + 10 * i, "diameter": 0.08 + 0.01 * i}
        for i in range(rng.randint(1, 4))
    ]
    type_pool = [["border"], ["hatching"], ["faceup", "hatching"], ["border", "downskin"]]
    metadata = [type_pool[i % len(type_pool)] for i in range(rng.randint(1, 4))]
    if heights is None:
        heights = [round(0.03 * (i + 1), 6) for i in range(layer_count)]

    floats = []
    layers = []
    for index, z in enumerate(heights):
        sequences = []
        for _ in range(rng.randint(0, 3)):
            count = rng.randint(0, 4)
            pos = 4 * len(floats)
            points = []
            for _ in range(count):
                vector = [f32(rng.uniform(-50, 50)) for _ in range(4)]
                floats.extend(vector)
                points.append([vector[0], vector[1], z])
                points.append([vector[2], vector[3], z])
            sequences.append({
                "profile": rng.randrange(len(profiles)),
                "metadata": rng.randrange(len(metadata)),
                "pos": pos,
                "count": count,
                "points": points,
            })
        layers.append({"z": z, "sequences": sequences})

    # A sequence's offset lies inside the blob even when it has no vectors,
    # so one written after the last float points back at that float.
    for layer in layers:
        for s in layer["sequences"]:
            if s["pos"] >= 4 * len(floats):
                s["pos"] = max(0, 4 * (len(floats) - 1))

    thickness = []
    for i in range(len(heights)):
        if i + 1 < len(heights):
            thickness.append(heights[i + 1] - heights[i])
        else:
            thickness.append(heights[i] - heights[i - 1])

    xml = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<model unit="millimeter" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02" '
           'xmlns:tp="http://example.invalid/toolpath">',
           "<resources>", "<tp:toolpath>", "<tp:profilesgroup>"]
    for p in profiles:
        xml.append('<tp:profile diameter="%r" laserpower="%r" speed="%r"/>' % (p["diameter"], p["power"], p["speed"]))
    xml.append("</tp:profilesgroup>")
    xml.append("<tp:metadatagroups>")
    for group in metadata:
        xml.append("<tp:metadatagroup>")
        for name in group:
            xml.append('<tp:metadata name="%s"/>' % name)
        xml.append("</tp:metadatagroup>")
    xml.append("</tp:metadatagroups>")
    xml.append("<tp:layergroup>")
    xml.append('<tp:bin ref="/3D/Toolpaths/Toolpath.tpbin" format="float4"/>')
    for layer in layers:
        xml.append('<tp:layer tp:z="%r">' % layer["z"])
        for s in layer["sequences"]:
            xml.append('<tp:sequence metadata_id="%d" profile_id="%d"><tp:bin pos="%d" count="%d"/></tp:sequence>'
                       % (s["metadata"], s["profile"], s["pos"], s["count"]))
        xml.append("</tp:layer>")
    xml.append("</tp:layergroup>")
    xml += ["</tp:toolpath>", "</resources>", "<build/>", "</model>"]

    blob = b"".join(struct.pack("<f", v) for v in floats)
    entries = [
        ("[Content_Types].xml", b'<?xml version="1.0"?><Types/>'),
        ("3D/3dmodel.model", b'<?xml version="1.0"?><model/>'),
        (folder + "Toolpath.model", "\n".join(xml).encode()),
        (folder + "Toolpath.tpbin", blob),
    ]

    expected = {
        "kind": "tp3mf",
        "metric": True,
        "profiles": [{"speed": p["speed"], "power": p["power"], "diameter": p["diameter"]} for p in profiles],
        "metadata": metadata,
        "layers": [
            {
                "index": i + 1,
                "z": layer["z"],
                "thickness": thickness[i],
                "sequences": [
                    {"profile": s["profile"], "metadata": s["metadata"], "continuous": False,
                     "vectors": s["count"], "points": s["points"]}
                    for s in layer["sequences"]
                ],
            }
            for i, layer in enumerate(layers)
        ],
    }
    return entries, expected


def write(outdir, name, entries, expected):
    with zipfile.ZipFile("%s/%s.3mf" % (outdir, name), "w", zipfile.ZIP_DEFLATED) as package:
        for entry_name, data in entries:
            package.writestr(entry_name, data)
    with open("%s/%s.expected.json" % (outdir, name), "w") as out:
        json.dump(expected, out)


def main():
    outdir = sys.argv[1]
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 7)
    write(outdir, "small", *make_package(rng, 2))
    write(outdir, "layers", *make_package(rng, 12))
    write(outdir, "negative", *make_package(rng, 3, heights=[-0.1, -0.05, 0.0]))
    write(outdir, "toplevel", *make_package(rng, 4, folder=""))


if __name__ == "__main__":
    main()
