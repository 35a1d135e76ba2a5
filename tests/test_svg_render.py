"""An independent renderer (rsvg-convert) draws the SVG export of path and
image scenes close to the module's own PNG export at the same resolution,
as drawing_compare measures it (margins for "rsvg" there); to_png's drawing
of each scene with a fault differs from what rsvg draws."""
import io
import math
import shutil
import subprocess

import numpy as np
import pytest
from PIL import Image

import _tessivor_core as tc
import drawing_compare

DPI = 144  # two pixels per point

pytestmark = pytest.mark.skipif(shutil.which("rsvg-convert") is None, reason="rsvg-convert is not installed")


def rsvg(svg, dpi):
    out = subprocess.run(["rsvg-convert", "--dpi-x", str(dpi), "--dpi-y", str(dpi), "--background-color", "white"],
                         input=svg.encode(), capture_output=True, check=True).stdout
    return np.asarray(Image.open(io.BytesIO(out)).convert("RGBA"), dtype=np.int16)


def ours(scene, dpi):
    return np.asarray(Image.open(io.BytesIO(scene.to_png(dpi=dpi))).convert("RGBA"), dtype=np.int16)


def gradient(w, h):
    return bytes(v for y in range(h) for x in range(w)
                 for v in (x * 255 // (w - 1), y * 255 // (h - 1), 128, 255 if (x + y) % 7 else 160))


def paths_scene(cap_width=5):
    s = tc.Scene(200, 120)
    s.add_path([(10, 10), (190, 10), (190, 110), (10, 110)], fill_color=(240, 240, 255, 255), close=True)
    star = [(100 + 50 * math.cos(math.pi / 2 + i * 4 * math.pi / 5), 60 - 50 * math.sin(math.pi / 2 + i * 4 * math.pi / 5))
            for i in range(5)]
    s.add_path(star, fill_color=(44, 160, 44, 200), stroke_color=(0, 80, 0, 255), stroke_width=3, close=True,
               fill_rule="evenodd", join="miter")
    for k, cap in enumerate(["butt", "round", "square"]):
        s.add_path([(20, 20 + 10 * k), (60, 20 + 10 * k)], stroke_color=(214, 39, 40, 255), stroke_width=cap_width,
                   cap=cap)
    s.add_path([(150, 90), (185, 70), (160, 105)], stroke_color=(148, 103, 189, 128), stroke_width=2,
               dash=[6, 3], close=True, join="bevel")
    return s


def groups_scene(opacity=0.6):
    s = tc.Scene(200, 120)
    s.begin_group(1, 0, 0, 1, 20, 10, clip=(0, 0, 80, 60), opacity=opacity)
    s.add_path([(-10, -10), (120, -10), (120, 120), (-10, 120)], fill_color=(31, 119, 180, 255), close=True)
    s.begin_group(0.7071, 0.7071, -0.7071, 0.7071, 40, 0, clip_circle=(20, 20, 25))
    s.add_path([(0, 0), (60, 0), (60, 60), (0, 60)], fill_color=(255, 127, 14, 255), close=True)
    s.end_group()
    s.end_group()
    s.add_markers_xform([0.1 * i for i in range(10)], [0.5 + 0.3 * math.sin(i) for i in range(10)],
                        80, 110, -100, 110, "o", 8, (214, 39, 40, 200), edge_color=(0, 0, 0, 255))
    return s


def image_scene(missing=False):
    s = tc.Scene(200, 120)
    if not missing:
        s.add_image(gradient(64, 48), 64, 48, 10, 10, 96, 72)      # upsampled to the export resolution
    s.add_image(gradient(400, 300), 400, 300, 110, 10, 80, 60)      # downsampled
    s.begin_group(2, 0, 0, 2, 110, 75)
    s.add_image(gradient(30, 15), 30, 15, 0, 0, 40, 20, flip_y=True)  # sized under the group's scale
    s.end_group()
    return s


def marker_scene(count, green=80):
    """Coloured filled and open markers: per-marker fills, and the colours of "+" and "x" on their strokes."""
    s = tc.Scene(200, 120)
    xs = [10 + 180 * i / (count - 1) for i in range(count)]
    colours = [(255 * i // count, green, 255 - 255 * i // count, 255 if i % 3 else 140) for i in range(count)]
    s.add_markers_xform_colored(xs, [25 + 10 * math.sin(i) for i in range(count)], 1, 0, 1, 0, "o", 7, colours,
                                edge_color=(0, 0, 0, 255), edge_width=0.8)
    s.add_markers_xform_colored(xs, [60 + 10 * math.sin(i) for i in range(count)], 1, 0, 1, 0, "+", 8, colours,
                                edge_width=1.5)
    s.add_markers_xform_colored(xs, [95 + 10 * math.sin(i) for i in range(count)], 1, 0, 1, 0, "x", 8, colours)
    return s


def zero_length_scene(turned=0.5):
    """Subpaths of length 0: dots for round caps, squares along the x axis for square caps."""
    s = tc.Scene(200, 120)
    s.add_path([(30, 30), (30, 30)], stroke_color=(0, 0, 0, 255), stroke_width=12, cap="round")
    s.add_path([(70, 30), (70, 30)], stroke_color=(0, 0, 0, 255), stroke_width=12, cap="square")
    s.add_path([(110, 30)], close=True, stroke_color=(31, 119, 180, 255), stroke_width=12, cap="square")
    s.add_path([(150, 30), (150, 30)], stroke_color=(0, 0, 0, 255), stroke_width=12)  # butt: nothing
    s.begin_group(math.cos(turned), math.sin(turned), -math.sin(turned), math.cos(turned), 100, 80)
    s.add_path([(0, 0), (0, 0)], stroke_color=(214, 39, 40, 255), stroke_width=12, cap="square")
    s.end_group()
    return s


# Each scene with a fault the comparison must catch: strokes 20 % wider, a
# group's opacity off by 0.1 (colours off by 10 to 20 levels), an image
# missing, a square cap not turned with its group, marker colours off by 10
# levels.
SCENES = {
    "paths": (paths_scene, lambda: paths_scene(cap_width=6)),
    "groups": (groups_scene, lambda: groups_scene(opacity=0.5)),
    "image": (image_scene, lambda: image_scene(missing=True)),
    "subpaths of length 0": (zero_length_scene, lambda: zero_length_scene(turned=0)),
    "20 markers": (lambda: marker_scene(20), lambda: marker_scene(20, green=90)),
    "70 markers": (lambda: marker_scene(70), lambda: marker_scene(70, green=90)),  # stamped by the raster renderer
}


@pytest.mark.parametrize("name", SCENES)
def test_rsvg_draws_the_export_like_the_raster_renderer(name):
    build, faulty = SCENES[name]
    scene = build()
    theirs = rsvg(scene.to_svg(dpi=DPI), DPI)
    mine = ours(scene, DPI)
    assert theirs.shape == mine.shape == (240, 400, 4)
    assert drawing_compare.problems(mine, theirs, "rsvg") == []
    assert drawing_compare.problems(ours(faulty(), DPI), theirs, "rsvg") != []
