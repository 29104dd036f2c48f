"""Pictures of layers, slices and build plates with Matplotlib.

Each function draws into the axes it is given (a new figure's when None)
and returns them. Lengths are drawn in the file's unit (millimetres, or
inches for an inch toolpath), axes equal; the legend stands outside the
axes, at their right.

A toolpath's layer is chosen by its index, as Layer.index and the inspector
give it (the first layer is 1); a CLI file's layer by its position in
cli.layers, from 0. Either raises IndexError naming the valid range.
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


# Layers on either side of an empty one looked at for an extent to show it in.
EMPTY_LAYER_NEIGHBOURS = 8


def _axes(ax):
    if ax is None:
        import matplotlib.pyplot as plt
        # Constrained: the figure makes room for the legend beside the axes.
        _, ax = plt.subplots(figsize=(8, 6), layout="constrained")
    return ax


def _layer_position(layers, index, path):
    """The position in layers of the layer whose index (Layer.index) is
    index; IndexError naming the toolpath's indices when there is none."""
    if layers and not isinstance(index, bool) and isinstance(index, int):
        # Indices run on from the first layer's; a gap is looked for.
        position = index - layers[0].index
        if 0 <= position < len(layers) and layers[position].index == index:
            return position
        for position, the_layer in enumerate(layers):
            if the_layer.index == index:
                return position
    if not layers:
        raise IndexError("layer %s is not in %s: it has no layers" % (index, path))
    raise IndexError("layer %s is not in %s: its layers are %d to %d" % (index, path, layers[0].index, layers[-1].index))


def _slice_at(cli, position):
    """cli.layers[position], refusing what is no position from 0 (a negative one too)."""
    layers = cli.layers
    if isinstance(position, bool) or not isinstance(position, int) or not 0 <= position < len(layers):
        valid = "positions 0 to %d" % (len(layers) - 1) if layers else "no layers"
        raise IndexError("slice %s is not in %s: it has %s" % (position, cli.path, valid))
    return layers[position]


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


def _extent(sequences):
    """(xmin, ymin, xmax, ymax) of the sequences' points; None without any."""
    points = [s.points[:, :2] for s in sequences if len(s.points)]
    if not points:
        return None
    xy = np.concatenate(points)
    return (*xy.min(axis=0), *xy.max(axis=0))


def _nearby_extent(layers, position):
    """The extent of the nearest layer with points within a few layers of
    layers[position] (each looked at is loaded); None when there is none."""
    for distance in range(1, EMPTY_LAYER_NEIGHBOURS + 1):
        for near in (position - distance, position + distance):
            if 0 <= near < len(layers):
                layers[near].load()
                extent = _extent(layers[near].sequences)
                if extent is not None:
                    return extent
    return None


def _note_empty(ax, what, extent):
    """Says in the axes that what is empty; shows extent (or a unit square)."""
    xmin, ymin, xmax, ymax = extent if extent is not None else (0.0, 0.0, 1.0, 1.0)
    margin = 0.05 * max(xmax - xmin, ymax - ymin, 1e-9)
    ax.set_xlim(xmin - margin, xmax + margin)
    ax.set_ylim(ymin - margin, ymax + margin)
    ax.text(0.5, 0.5, "%s is empty" % what, transform=ax.transAxes, ha="center", va="center",
            color=NO_PROFILE_COLOUR, fontsize="large")


def layer(toolpath, index, ax=None, jumps=False):
    """Draws the vectors of the layer whose index (Layer.index, as the
    inspector shows it; the first layer is 1) is index, coloured by profile,
    with a legend of the profiles (speed and power); with jumps=True the
    jumps between vectors as thin dashed lines. Loads the layer's points
    when they are not loaded yet. An empty layer is noted as such, in the
    extent of the nearest layer with vectors. IndexError for an index the
    toolpath has no layer of."""
    from matplotlib.collections import LineCollection
    ax = _axes(ax)
    layers = toolpath.layers
    position = _layer_position(layers, index, toolpath.path)
    the_layer = layers[position]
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
    if not any(len(segments) for segments in drawn):
        _note_empty(ax, "layer %d" % the_layer.index, _nearby_extent(layers, position))
    _finish(ax, "layer %d at z = %g %s" % (the_layer.index, the_layer.z, unit), unit)
    return ax


def slices(cli, index, ax=None):
    """Draws the contours of cli.layers[index] (a position from 0), outer
    (counter-clockwise) and inner (clockwise) in two colours, open lines in
    a third, and its hatch segments, in millimetres (the reader's points,
    the file's values times its units). IndexError for a position it has no
    layer at, a negative one too."""
    from matplotlib.collections import LineCollection
    ax = _axes(ax)
    the_layer = _slice_at(cli, index)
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
    if not any(groups.values()) and not len(hatches):
        _note_empty(ax, "slice %d" % index, None)
    _finish(ax, "slice %d at z = %g mm" % (index, the_layer.z), "mm")
    return ax


def mesh(model, ax=None):
    """Draws the build plate from above: each mesh's footprint, the
    triangles projected onto x/y, in a colour of its own with its name (the
    mesh's, else its build item's object name, else "mesh ID"; "NAME #2"
    and on for further meshes of one name)."""
    from matplotlib.collections import PolyCollection
    ax = _axes(ax)
    number = 0
    names = {}
    for item in model.build_items:
        for the_mesh in item.meshes:
            vertices, triangles = the_mesh.vertices, the_mesh.triangles
            if len(triangles) == 0:
                continue
            colour = PROFILE_COLOURS[number % len(PROFILE_COLOURS)]
            number += 1
            name = the_mesh.name or item.object_name or "mesh %d" % the_mesh.id
            names[name] = names.get(name, 0) + 1
            label = name if names[name] == 1 else "%s #%d" % (name, names[name])
            ax.add_collection(PolyCollection(vertices[triangles][:, :, :2], facecolors=colour,
                                             edgecolors=colour, linewidths=0.3, label=label))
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
        # Beside the axes, so that it covers none of the parts.
        ax.legend(loc="upper left", bbox_to_anchor=(1.02, 1.0), borderaxespad=0.0, fontsize="small")
