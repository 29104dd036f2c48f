"""Pictures of layers, slices and build plates with Matplotlib.

Each function draws into the axes it is given (a new figure's when None)
and returns them. Lengths are drawn in the file's unit, axes equal.
"""
import numpy as np

# One colour per profile, by position in the toolpath's profiles; a
# sequence without a profile is drawn grey.
PROFILE_COLOURS = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                   "#8c564b", "#e377c2", "#bcbd22", "#17becf", "#7f7f7f"]
NO_PROFILE_COLOUR = "#b0b0b0"
JUMP_COLOUR = "#606060"
OUTER_COLOUR = "#1f77b4"
INNER_COLOUR = "#d62728"
OPEN_COLOUR = "#7f7f7f"
HATCH_COLOUR = "#2ca02c"


def profile_colour(profile):
    """The colour of a profile position (None: no profile)."""
    if profile is None:
        return NO_PROFILE_COLOUR
    return PROFILE_COLOURS[profile % len(PROFILE_COLOURS)]


def _axes(ax):
    if ax is None:
        import matplotlib.pyplot as plt
        _, ax = plt.subplots(figsize=(6, 6))
    return ax


def _segments(sequence):
    """The sequence's vectors as (K, 2, 2) x/y segments."""
    xy = sequence.points[:, :2]
    if sequence.continuous:
        return np.stack([xy[:-1], xy[1:]], axis=1) if len(xy) > 1 else np.empty((0, 2, 2))
    pairs = len(xy) // 2
    return xy[:2 * pairs].reshape(pairs, 2, 2)


def _jumps(sequences):
    """Segments from each vector's end to the next vector's start, within
    and between sequences, where they do not meet."""
    jumps = []
    previous_end = None
    for segments in sequences:
        if len(segments) == 0:
            continue
        starts, ends = segments[:, 0], segments[:, 1]
        if previous_end is not None:
            jumps.append([previous_end, starts[0]])
        gaps = np.any(ends[:-1] != starts[1:], axis=1)
        jumps.extend(np.stack([ends[:-1][gaps], starts[1:][gaps]], axis=1))
        previous_end = ends[-1]
    return np.array(jumps, dtype=float).reshape(-1, 2, 2)


def _unit(metric):
    return "mm" if metric else "in"


def _label(position, profile):
    if profile is None:
        return "no profile"
    return "profile %d: speed %g, power %g" % (position, profile.speed, profile.power)


def layer(toolpath, index, ax=None, jumps=False):
    """Draws the vectors of toolpath.layers[index] coloured by profile, with
    a legend of the profiles (speed and power); with jumps=True the jumps
    between vectors as thin dashed lines. Loads the layer's points when they
    are not loaded yet."""
    from matplotlib.collections import LineCollection
    ax = _axes(ax)
    the_layer = toolpath.layers[index]
    the_layer.load()
    sequences = the_layer.sequences
    profiles = toolpath.profiles
    by_profile = {}
    drawn = []
    for sequence in sequences:
        segments = _segments(sequence)
        drawn.append(segments)
        by_profile.setdefault(sequence.profile, []).append(segments)
    for position in sorted(by_profile, key=lambda p: (p is None, p or 0)):
        segments = np.concatenate(by_profile[position])
        profile = profiles[position] if position is not None and position < len(profiles) else None
        ax.add_collection(LineCollection(segments, colors=profile_colour(position), linewidths=1.5,
                                         label=_label(position, profile)))
    if jumps:
        ax.add_collection(LineCollection(_jumps(drawn), colors=JUMP_COLOUR, linewidths=0.5,
                                         linestyles="dashed", label="jumps"))
    unit = _unit(toolpath.metric)
    _finish(ax, "layer %d at z = %g %s" % (the_layer.index, the_layer.z, unit), unit)
    return ax


def slices(cli, index, ax=None):
    """Draws the contours of cli.layers[index], outer (counter-clockwise) and
    inner (clockwise) in two colours, open lines in a third, and its hatch
    segments."""
    from matplotlib.collections import LineCollection
    ax = _axes(ax)
    the_layer = cli.layers[index]
    groups = {"outer": [], "inner": [], "open": []}
    for polyline in the_layer.polylines:
        kind = "open" if not polyline.closed else ("inner" if polyline.clockwise else "outer")
        groups[kind].append(polyline.points[:, :2])
    colours = {"outer": OUTER_COLOUR, "inner": INNER_COLOUR, "open": OPEN_COLOUR}
    for kind, lines in groups.items():
        if lines:
            ax.add_collection(LineCollection(lines, colors=colours[kind], linewidths=1.5, label=kind))
    hatches = the_layer.hatches
    if len(hatches):
        ax.add_collection(LineCollection(hatches[:, :, :2], colors=HATCH_COLOUR, linewidths=0.8, label="hatches"))
    _finish(ax, "slice at z = %g" % the_layer.z, "unit %g" % cli.units)
    return ax


def mesh(model, ax=None):
    """Draws the build plate from above: each mesh's footprint, the
    triangles projected onto x/y, in a colour of its own with its name."""
    from matplotlib.collections import PolyCollection
    ax = _axes(ax)
    number = 0
    for item in model.build_items:
        for the_mesh in item.meshes:
            vertices, triangles = the_mesh.vertices, the_mesh.triangles
            if len(triangles) == 0:
                continue
            colour = PROFILE_COLOURS[number % len(PROFILE_COLOURS)]
            number += 1
            ax.add_collection(PolyCollection(vertices[triangles][:, :, :2], facecolors=colour,
                                             edgecolors=colour, linewidths=0.3,
                                             label=the_mesh.name or item.object_name or str(the_mesh.id)))
    units = {"micron": "µm", "millimeter": "mm", "centimeter": "cm", "inch": "in", "foot": "ft", "meter": "m"}
    _finish(ax, "build plate from above", units.get(model.unit, model.unit))
    return ax


def _finish(ax, title, unit):
    ax.autoscale_view()
    ax.set_aspect("equal", adjustable="datalim")
    ax.set_xlabel("x (%s)" % unit)
    ax.set_ylabel("y (%s)" % unit)
    ax.set_title(title)
    if ax.get_legend_handles_labels()[0]:
        ax.legend(loc="upper right", fontsize="small")
