"""Pictures: a layer's profiles in their colours, slices, the build plate,
and the command line that writes them without a display."""
import os

import matplotlib
matplotlib.use("Agg")
import matplotlib.image  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pytest  # noqa: E402

import tessshared  # noqa: E402
from tessshared import plot  # noqa: E402
from conftest import example, run_main, run_python  # noqa: E402
from tp3mfx_generator import LAYERS, write_package  # noqa: E402
from wza_job import write_job  # noqa: E402


def pixels_of(png, colour, tolerance=0.02, lower_half=False):
    """How many pixels of the PNG (or of its lower half, away from the
    legend) have the colour."""
    image = matplotlib.image.imread(png)[:, :, :3]
    if lower_half:
        image = image[len(image) // 2:]
    rgb = np.array(matplotlib.colors.to_rgb(colour))
    return int(np.all(np.abs(image - rgb) <= tolerance, axis=2).sum())


@pytest.fixture(scope="module")
def four_profile_job(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("plot") / "job.wza")
    write_job(path, layers=2, sequences=8, points=20)
    return path


def test_a_layer_shows_each_of_its_profiles_in_its_own_colour(tmp_path, four_profile_job):
    toolpath = tessshared.read_toolpath(four_profile_job)
    ax = plot.layer(toolpath, 1)
    legend = [text.get_text() for text in ax.get_legend().get_texts()]
    # Without the legend, which shows the colours too.
    ax.get_legend().remove()
    png = str(tmp_path / "layer.png")
    ax.figure.savefig(png)
    plt.close(ax.figure)
    assert len(toolpath.profiles) == 4
    for profile in range(4):
        assert pixels_of(png, plot.profile_colour(profile)) > 20, profile
    assert pixels_of(png, plot.profile_colour(4)) == 0
    assert legend[0] == "profile 0: speed 700, power 150"
    assert ax.get_aspect() == 1.0 and ax.get_xlabel() == "x (mm)"


def test_jumps_are_drawn_only_when_asked(four_profile_job):
    toolpath = tessshared.read_toolpath(four_profile_job, load=False)
    without = plot.layer(toolpath, 2)
    with_jumps = plot.layer(toolpath, 2, ax=plt.figure().gca(), jumps=True)
    assert len(with_jumps.collections) == len(without.collections) + 1
    jumps = with_jumps.collections[-1]
    assert jumps.get_linestyle()[0][1] is not None and len(jumps.get_segments()) > 0
    plt.close("all")


def test_slices_draw_outer_and_inner_contours_and_hatches(tmp_path):
    ax = plot.slices(tessshared.read_cli(example("bracket.cli")), 0)
    ax.get_legend().remove()
    png = str(tmp_path / "slices.png")
    ax.figure.savefig(png)
    plt.close(ax.figure)
    for colour in [plot.OUTER_COLOUR, plot.INNER_COLOUR, plot.HATCH_COLOUR]:
        assert pixels_of(png, colour) > 20, colour


def test_the_build_plate_shows_each_mesh(tmp_path):
    model = tessshared.read_3mf(example("build-tray.3mf"))
    ax = plot.mesh(model)
    meshes = [m for item in model.build_items for m in item.meshes]
    assert len(ax.collections) == len(meshes)
    ax.get_legend().remove()
    png = str(tmp_path / "plate.png")
    ax.figure.savefig(png)
    plt.close(ax.figure)
    assert pixels_of(png, plot.PROFILE_COLOURS[0]) > 20


@pytest.mark.parametrize("name,colour", [("bracket.wza", plot.profile_colour(0)), ("bracket.cli", plot.OUTER_COLOUR),
                                         ("build-tray.3mf", plot.PROFILE_COLOURS[0]),
                                         ("toolpath.3mf", plot.profile_colour(0))])
def test_the_command_line_writes_a_png_without_a_display(tmp_path, name, colour):
    out = str(tmp_path / "out.png")
    result = run_main("plot", example(name), "-o", out)
    assert result.returncode == 0, result.stderr
    assert open(out, "rb").read(8) == b"\x89PNG\r\n\x1a\n"
    assert pixels_of(out, colour, lower_half=True) > 50
    assert os.listdir(str(tmp_path)) == ["out.png"]
    mask = os.umask(0)
    os.umask(mask)
    assert os.stat(out).st_mode & 0o777 == 0o666 & ~mask


@pytest.mark.parametrize("arguments,message", [
    (["plot", "no-such.wza", "-o", "x.png"], "error"),
    (["plot", example("bracket.wza"), "--layer", "99", "-o", "x.png"], "error"),
    (["plot", example("bracket.wza"), "--layer", "100", "-o", "x.png"], "layer 100 is not in "),
    (["plot", example("bracket.wza"), "--layer", "-1", "-o", "x.png"], "its layers are 1 to 6"),
    (["plot", example("bracket.wza"), "--layer", "0", "-o", "x.png"], "its layers are 1 to 6"),
    (["plot", example("bracket.cli"), "--layer", "-1", "-o", "x.png"], "it has positions 0 to 1"),
    (["plot", example("bracket.cli")], "usage"),
    ([], "usage"),
])
def test_a_wrong_call_fails_with_one_line_and_writes_nothing(tmp_path, arguments, message):
    result = run_main(*arguments, cwd=str(tmp_path))
    assert result.returncode == 2
    assert message in result.stderr
    assert os.listdir(str(tmp_path)) == []


IN_PROCESS_PLOT = """
import sys
import tessshared
from tessshared.__main__ import main
imported = "matplotlib" in sys.modules
status = main(["plot", %r, "-o", sys.argv[1], "--quiet"])
print(imported, status, "matplotlib.pyplot" in sys.modules)
""" % example("bracket.wza")


def test_the_package_and_its_command_choose_no_matplotlib_backend_for_the_process(tmp_path):
    out = str(tmp_path / "out.png")
    result = run_python("-c", IN_PROCESS_PLOT, out)
    assert result.returncode == 0, result.stderr
    # Matplotlib is not imported with the package, and the command draws
    # without pyplot, whose backend and figures are the process's.
    assert result.stdout.split() == ["False", "0", "False"]
    assert open(out, "rb").read(8) == b"\x89PNG\r\n\x1a\n"


def test_help_exits_zero():
    result = run_main("--help")
    assert result.returncode == 0 and "plot" in result.stdout


def test_a_toolpath_extension_layer_shows_each_of_its_profiles_in_its_own_colour(tmp_path):
    path = str(tmp_path / "job.build.3mf")
    write_package(path, LAYERS)
    ax = plot.layer(tessshared.read_toolpath(path, load=False), 1)
    ax.get_legend().remove()
    png = str(tmp_path / "layer.png")
    ax.figure.savefig(png)
    plt.close(ax.figure)
    for profile in range(2):
        assert pixels_of(png, plot.profile_colour(profile)) > 20, profile


def test_a_layer_is_chosen_by_its_own_index_as_the_inspector_shows_it(inspect):
    toolpath = tessshared.read_toolpath(example("bracket.wza"), load=False)
    shown = inspect("wza", example("bracket.wza"), "--no-points")["layers"][3]
    ax = plot.layer(toolpath, shown["index"])
    assert ax.get_title() == "layer %d at z = %g mm" % (shown["index"], toolpath.layers[3].z)
    for wrong in (0, -1, 7, 1.0):
        with pytest.raises(IndexError, match="its layers are 1 to 6"):
            plot.layer(toolpath, wrong, ax=plt.figure().gca())
    plt.close("all")


def test_an_empty_layer_is_noted_in_the_extent_of_a_layer_beside_it():
    toolpath = tessshared.read_toolpath(example("bracket.wza"), load=False)
    assert toolpath.layers[1].sequences == []
    ax = plot.layer(toolpath, 2)
    beside = plot.layer(toolpath, 1, ax=plt.figure().gca())
    assert [text.get_text() for text in ax.texts] == ["layer 2 is empty"]
    width = ax.get_xlim()[1] - ax.get_xlim()[0]
    assert width >= 0.9 * (beside.get_xlim()[1] - beside.get_xlim()[0]) > 1
    plt.close("all")


def test_slices_are_labelled_in_millimetres_with_the_unit_in_the_title():
    cli = tessshared.read_cli(example("bracket.cli"))
    ax = plot.slices(cli, 1)
    assert (ax.get_xlabel(), ax.get_ylabel()) == ("x (mm)", "y (mm)")
    assert ax.get_title() == "slice 1 at z = %g mm" % cli.layers[1].z
    with pytest.raises(IndexError, match="positions 0 to 1"):
        plot.slices(cli, -1)
    plt.close("all")


def test_the_legend_stands_beside_the_parts_not_over_them(four_profile_job):
    for ax in (plot.layer(tessshared.read_toolpath(four_profile_job), 1),
               plot.slices(tessshared.read_cli(example("bracket.cli")), 0),
               plot.mesh(tessshared.read_3mf(example("build-tray.3mf")))):
        ax.figure.canvas.draw()
        renderer = ax.figure.canvas.get_renderer()
        legend, axes = ax.get_legend().get_window_extent(renderer), ax.get_window_extent(renderer)
        assert legend.x0 >= axes.x1 and legend.x1 <= ax.figure.bbox.x1
    plt.close("all")


def test_meshes_without_names_are_labelled_by_their_id_and_repeats_numbered(tmp_path):
    import model3mf_generator as generator
    path = str(tmp_path / "unnamed.3mf")
    with open(path, "wb") as out:
        out.write(generator.Package([generator.Mesh(1, *generator.CUBE)], [(1, None, None), (1, None, None)]).bytes())
    ax = plot.mesh(tessshared.read_3mf(path))
    assert [text.get_text() for text in ax.get_legend().get_texts()] == ["mesh 1", "mesh 1 #2"]
    plt.close("all")
