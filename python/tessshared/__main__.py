"""python3 -m tessshared: pictures and summaries without a display.

    python3 -m tessshared plot FILE [--layer N] -o OUT.png [--jumps] [--ignore-modifiers] [--ignore-lasers]
    python3 -m tessshared summary FILE [--ignore-modifiers] [--ignore-lasers]
"""
import argparse
import json
import os
import secrets
import sys
import tempfile

import tessshared
from tessshared._tessshared import _kind_of_content


def _kind(path):
    """"cli", "model" (a 3MF build package) or "toolpath", by content as
    the library's tools tell it; what is none of them is read as a toolpath,
    whose reader names what is wrong."""
    if not os.path.isfile(path):
        # The reader's own error: it cannot open the file.
        return "toolpath"
    kind = _kind_of_content(path)
    return kind if kind in ("cli", "model") else "toolpath"


def _new_file_beside(out):
    """A file of a new name in OUT's folder, created exclusively (never
    through a link) with the mode any new file gets: (handle, name)."""
    folder = os.path.dirname(os.path.abspath(out))
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_CLOEXEC", 0) | getattr(os, "O_BINARY", 0)
    for _ in range(100):
        name = os.path.join(folder, ".tessshared-%s.png" % secrets.token_hex(8))
        try:
            return os.open(name, flags, 0o666), name
        except FileExistsError:
            continue
    raise FileExistsError("no new file name in %s" % folder)


def _save(figure, out):
    """Writes the picture whole or not at all: into a new file beside OUT,
    renamed over it once complete and on disk."""
    handle, temporary = _new_file_beside(out)
    try:
        with os.fdopen(handle, "wb") as stream:
            figure.savefig(stream, format="png", dpi=150)
            stream.flush()
            os.fsync(stream.fileno())
        os.replace(temporary, out)
    except BaseException:
        os.unlink(temporary)
        raise


def _plot(arguments):
    # A figure of its own, drawn by Matplotlib's image renderer: no backend
    # is chosen for the process and pyplot keeps no figure.
    from matplotlib.figure import Figure
    from tessshared import plot
    # Constrained: room for the legend beside the axes.
    ax = Figure(figsize=(8, 6), layout="constrained").add_subplot()
    kind = _kind(arguments.file)
    if kind == "cli":
        plot.slices(tessshared.read_cli(arguments.file), 0 if arguments.layer is None else arguments.layer, ax=ax)
    elif kind == "model":
        plot.mesh(tessshared.read_3mf(arguments.file), ax=ax)
    else:
        toolpath = _read_toolpath(arguments)
        layers = toolpath.layers
        first = layers[0].index if layers else 1
        plot.layer(toolpath, first if arguments.layer is None else arguments.layer, ax=ax, jumps=arguments.jumps)
    _save(ax.figure, arguments.output)
    if not arguments.quiet:
        print(arguments.output)


def _summary(arguments):
    if _kind(arguments.file) == "model":
        # A build package is summed up as the kit makes it a toolpath.
        with tempfile.TemporaryDirectory(prefix="tessshared-") as folder:
            toolpath = tessshared.build(arguments.file, folder)
            print(json.dumps(tessshared.summary(toolpath), indent=1))
        return
    toolpath = _read_toolpath(arguments)
    print(json.dumps(tessshared.summary(toolpath), indent=1))


def _read_toolpath(arguments):
    return tessshared.read_toolpath(arguments.file, load=False, ignore_modifiers=arguments.ignore_modifiers,
                                    ignore_lasers=arguments.ignore_lasers)


IGNORE_MODIFIERS = "read a toolpath-extension package's profiles with their base values instead of refusing modifiers"
IGNORE_LASERS = ("read a toolpath-extension package whose profiles or segments use another laser than its default, "
                 "with their laser assignment dropped, instead of refusing it")


def _parser():
    parser = argparse.ArgumentParser(prog="python3 -m tessshared", description="Pictures and summaries of toolpath, "
                                     "slice and 3MF build files.")
    commands = parser.add_subparsers(dest="command", required=True)
    plot = commands.add_parser("plot", help="draw a layer (or a build plate) into a PNG file")
    plot.add_argument("file", help="a WZA job, 3MF toolpath, toolpath-extension package (.build.3mf), kit file, "
                      "CLI file or 3MF build package")
    plot.add_argument("--layer", type=int, default=None,
                      help="a toolpath's layer by its index, as the inspector shows it (the first is 1); a CLI "
                      "file's by its position, from 0 (default: the first layer)")
    plot.add_argument("-o", "--output", required=True, help="the PNG file to write")
    plot.add_argument("--jumps", action="store_true", help="draw the jumps between vectors")
    plot.add_argument("--ignore-modifiers", action="store_true", help=IGNORE_MODIFIERS)
    plot.add_argument("--ignore-lasers", action="store_true", help=IGNORE_LASERS)
    plot.add_argument("--quiet", action="store_true", help="print nothing on success")
    plot.set_defaults(run=_plot)
    summary = commands.add_parser("summary", help="print a toolpath's summary as JSON")
    summary.add_argument("file", help="a WZA job, 3MF toolpath, toolpath-extension package (.build.3mf), kit file "
                         "or 3MF build package (through the kit)")
    summary.add_argument("--ignore-modifiers", action="store_true", help=IGNORE_MODIFIERS)
    summary.add_argument("--ignore-lasers", action="store_true", help=IGNORE_LASERS)
    summary.set_defaults(run=_summary)
    return parser


def main(argv=None):
    arguments = _parser().parse_args(argv)
    try:
        arguments.run(arguments)
    except tessshared.Error as e:
        print("error %d: %s" % (e.code, e), file=sys.stderr)
        return 2
    except (OSError, IndexError) as e:
        print("error: %s" % e, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
