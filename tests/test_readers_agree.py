"""Every reader draws the same figure.

One table of scenes, ordinary and odd, goes through all three exporters: the
PDF is drawn by four independent engines (poppler, mupdf, Ghostscript,
PDFium), the SVG by headless Chromium, and each drawing is compared with
to_png at the same dpi by what a reader can be held to (drawing_compare:
ink after a small blur, the places of glyphs and marks, colours inside
shapes), with margins per engine and kind of page. An engine's warning or
error fails the row. Text scenes also extract to the text they were given,
spaces included, in pdftotext, mutool, pdfminer.six and PDFium.
"""
import concurrent.futures
import io
import math
import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest
from PIL import Image
from scipy import ndimage

import _tessivor_core as tc
import drawing_compare as compare
import pdf_engines
import svg_browser as browser

DPI = 144  # the browser helper's scale: 1 pt = 2 device pixels
WHITE, BLACK = (255, 255, 255, 255), (0, 0, 0, 255)
RED, BLUE, ORANGE = (214, 39, 40, 255), (31, 119, 180, 255), (255, 127, 14, 255)

SCENES = {}    # name -> builder
TEXTS = {}     # name -> the lines a text extraction must give
KINDS = {}     # name -> the kind of page of a row drawn mostly as glyphs (drawing_compare), where not "shapes"
DPIS = {}      # name -> the dpi of a page too large for the default; such a row skips the browser
EXPORT_DPIS = {}  # name -> the dpi of embedded images in the PDF and SVG, where not the default
SHOWN = {}     # name -> (x, y, w, h) on the page that holds all that shows of the row's images
KNOWN = {}     # (name, reader) -> why that reader still differs
TWINS = {}     # name -> the scene whose to_png every drawing of the row is held to, where not its own


def scene(name, text=None, kind=None, dpi=None, export_dpi=None, shown=None, twin=None):
    def register(build):
        SCENES[name] = build
        if twin is not None:
            TWINS[name] = twin
        if export_dpi is not None:
            EXPORT_DPIS[name] = export_dpi
        if shown is not None:
            SHOWN[name] = shown
        if dpi is not None:
            DPIS[name] = dpi
        if text is not None:
            TEXTS[name] = text
        if kind is not None:
            KINDS[name] = kind
        return build
    return register


def page(w, h):
    s = tc.Scene(w, h)
    s.add_path([(0, 0), (w, 0), (w, h), (0, h)], fill_color=WHITE, close=True)
    return s


def line(s, y, x0=10, x1=150, **kw):
    s.add_path([(x0, y), (x1, y)], **kw)


# ------------------------------------------------------------------ strokes

@scene("dots: zero-length dashes with round caps")
def _():
    s = page(160, 60)
    for y in (15, 30, 45):
        line(s, y, stroke_color=BLACK, stroke_width=5, dash=[0, 8], cap="round")
    return s


@scene("dots: zero-length dashes with square caps")
def _():
    s = page(160, 60)
    s.add_path([(10, 15), (150, 45)], stroke_color=BLACK, stroke_width=5, dash=[0, 9], cap="square")
    line(s, 45, stroke_color=BLUE, stroke_width=5, dash=[0, 8], cap="square")
    return s


@scene("dashes: zero-length with butt caps show nothing")
def _():
    s = page(160, 60)
    line(s, 20, stroke_color=BLACK, stroke_width=5, dash=[0, 8])  # nothing
    # PDFium (and faintly Ghostscript) would draw a hairline for each
    # zero-length dash: none is written.
    line(s, 40, stroke_color=BLACK, stroke_width=5, dash=[0, 4, 6, 4])  # only the 6-point dashes
    return s


@scene("dashes: odd-length lists are read twice")
def _():
    s = page(160, 60)
    line(s, 15, stroke_color=BLACK, stroke_width=6, dash=[9, 3, 3])
    s.add_path([(10, 30), (80, 45), (150, 30)], stroke_color=RED, stroke_width=5, dash=[6, 2, 2], join="miter")
    line(s, 52, stroke_color=BLUE, stroke_width=4, dash=[5, 1, 2, 3, 4])
    return s


@scene("dashes: lists that cannot dash stroke solid")
def _():
    s = page(160, 70)
    for y, dash in zip((10, 22, 34, 46, 58), ([5, -1], [math.nan, 3], [0, 0], [math.inf, 2], [1e-5, 1e-5])):
        line(s, y, stroke_color=BLACK, stroke_width=4, dash=dash)
    return s


@scene("dashes: a gap of zero at the end of a list joins its last dash to its first")
def _():
    # (long lines: PDFium drew the joins of [3, 1, 2, 0] apart, and spaced the dots of
    # [0, 6, 0, 0] 0.1 point wider, seen well past 40 periods)
    s = page(300, 60)
    line(s, 15, x1=290, stroke_color=BLACK, stroke_width=5, dash=[3, 1, 2, 0])
    line(s, 30, x1=290, stroke_color=BLACK, stroke_width=4, dash=[0, 6, 0, 0], cap="round")
    line(s, 45, x1=290, stroke_color=BLUE, stroke_width=3, dash=[2, 0, 0, 4], cap="square")
    return s


@scene("dashes: entries at the extremes")
def _():
    s = page(160, 60)
    line(s, 10, stroke_color=BLACK, stroke_width=4, dash=[1e-40, 5], cap="square")  # a hair: squares
    line(s, 22, stroke_color=BLACK, stroke_width=4, dash=[3e38, 1])  # one dash along the line
    line(s, 34, stroke_color=RED, stroke_width=4, dash=[20, 3e38])  # one dash at the start
    line(s, 46, stroke_color=BLUE, stroke_width=4, dash=[6, 1e-30, 2, 3], cap="round")  # 8-point dashes
    line(s, 56, stroke_color=BLACK, stroke_width=3, dash=[3, 1e-30])  # solid
    return s


@scene("strokes: subpaths of length 0 draw their caps")
def _():
    s = page(160, 60)
    s.add_path([(15, 15), (15, 15)], stroke_color=BLACK, stroke_width=8, cap="round")  # a dot
    s.add_path([(35, 15), (35, 15), (35, 15)], stroke_color=BLACK, stroke_width=8, cap="square")  # a square
    s.add_path([(55, 15)], close=True, stroke_color=BLUE, stroke_width=8, cap="round")  # closed: a dot
    s.add_path([(75, 15), (75, 15)], stroke_color=BLACK, stroke_width=8)  # butt: nothing
    s.add_path([(95, 15), (95, 15)], stroke_color=RED, stroke_width=8, cap="square", dash=[0, 3])  # a square
    # a line series whose first run stays at one point, then a line
    s.add_line_xform(np.array([0, 0, np.nan, 1, 2]), np.array([1, 1, np.nan, 1, 2]), 10, 110, -10, 50,
                     BLACK, 6, cap="square")
    # square caps lie along the x axis of the path's own space
    s.begin_group(math.cos(0.5), math.sin(0.5), -math.sin(0.5), math.cos(0.5), 148, 45)
    s.add_path([(0, 0), (0, 0)], stroke_color=BLUE, stroke_width=12, cap="square")
    s.end_group()
    return s


def spikes(height):
    """A dashed line with ten spikes up to `height` above the page, each a whole number of
    periods long: on the page, every such line looks the same."""
    s = page(160, 60)
    points = [(5, 40)]
    for k in range(10):
        x = 10 + 14 * k
        points += [(x, 40), (x, 40 - height), (x + 8, 40 - height), (x + 8, 40)]
    s.add_path(points + [(155, 40)], stroke_color=BLACK, stroke_width=2, dash=[4, 4])
    return s


# 2.5 million dashes along the whole line, about 120 where they show: counted
# there, the line is dashed, as its twin with spikes just off the page.
@scene("dashes: counted where they show", twin=lambda: spikes(96))
def _():
    return spikes(1e6)


@scene("strokes: widths that stroke nothing")
def _():
    s = page(160, 60)
    for y, width in zip((12, 24, 36), (math.nan, -3.0, 0.0)):
        line(s, y, stroke_color=BLACK, stroke_width=width, cap="square")
    s.add_path([(10, 48), (150, 48), (150, 56), (10, 56)], close=True, fill_color=BLUE, stroke_color=RED,
               stroke_width=-4)  # the fill alone
    return s


@scene("strokes: miter joins past the limit are beveled")
def _():
    s = page(160, 80)
    # spikes of 40, 22 and 12 degrees: the first within the miter limit of 4, the others beveled
    for x, half in ((30, 0.36), (80, 0.19), (130, 0.105)):
        s.add_path([(x - 40 * math.tan(half), 70), (x, 30), (x + 40 * math.tan(half), 70)], stroke_color=BLACK,
                   stroke_width=6, join="miter")
    return s


@scene("strokes: caps and joins")
def caps_and_joins(width=9):
    s = page(160, 80)
    for i, (cap, join) in enumerate((("butt", "miter"), ("round", "round"), ("square", "bevel"))):
        x = 15 + 50 * i
        s.add_path([(x, 70), (x + 15, 20), (x + 30, 70)], stroke_color=BLACK, stroke_width=width, cap=cap, join=join)
    return s


@scene("translucent fill and stroke in one path")
def _():
    s = page(160, 100)
    s.add_path([(20, 20), (100, 20), (100, 80), (20, 80)], close=True, fill_color=(255, 127, 14, 150),
               stroke_color=(0, 0, 0, 110), stroke_width=12)
    s.add_path([(80, 40), (140, 40), (140, 90), (80, 90)], close=True, fill_color=(31, 119, 180, 120),
               stroke_color=(214, 39, 40, 200), stroke_width=6, fill_rule="evenodd")
    return s


@scene("coordinates far off the page")
def _():
    s = page(160, 100)
    for k, b in enumerate((1e6, 1e7, 1e9, 1e12)):
        y = 20 + 20 * k
        s.add_path([(10, y), (10 + b, y + b / 100)], stroke_color=BLACK, stroke_width=3)
    s.add_path([(100, 10), (1e9, 10), (1e9, 30), (100, 30)], close=True, fill_color=BLUE)
    return s


# ------------------------------------------------------------------ groups

@scene("groups: opacities out of range")
def _():
    s = page(200, 60)
    for i, opacity in enumerate((-0.5, 0.0, math.nan, 2.0, 0.4)):
        s.begin_group(1, 0, 0, 1, 40 * i, 0, opacity=opacity)
        s.add_path([(5, 10), (35, 10), (35, 50), (5, 50)], close=True, fill_color=BLUE)
        s.add_path([(15, 20), (45, 20), (45, 45), (15, 45)], close=True, fill_color=RED)
        s.end_group()
    return s


@scene("groups: matrices that collapse the drawing")
def _():
    s = page(160, 60)
    for matrix in ((1, 2, 2, 4, 0, 0), (0, 0, 0, 1, 30, 0), (1, 0, 0, 1, math.nan, 0), (1e-50, 0, 0, 1, 0, 0)):
        s.begin_group(*matrix)
        s.add_path([(10, 10), (150, 10), (150, 50), (10, 50)], close=True, fill_color=RED, stroke_color=BLACK,
                   stroke_width=3)
        s.add_text(20, 30, "hidden", 12)
        s.end_group()
    s.begin_group(0.5, 0, 0, 0.5, 40, 15)  # a group that shows
    s.add_path([(10, 10), (150, 10), (150, 50), (10, 50)], close=True, fill_color=BLUE)
    s.end_group()
    return s


@scene("groups: clips that draw nothing do not clip")
def _():
    s = page(160, 60)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(math.nan, 0, 10, 10))
    s.add_path([(10, 10), (70, 10), (70, 50), (10, 50)], close=True, fill_color=BLUE)
    s.end_group()
    s.begin_group(1, 0, 0, 1, 0, 0, clip_circle=(100, 30, math.nan))
    s.add_path([(80, 10), (150, 10), (150, 50), (80, 50)], close=True, fill_color=RED)
    s.end_group()
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 0, 60))  # a clip of no area hides everything
    s.add_path([(0, 0), (160, 60)], stroke_color=BLACK, stroke_width=8)
    s.end_group()
    return s


@scene("groups: nested clips, transforms and opacity")
def _():
    s = page(200, 140)
    s.begin_group(1, 0, 0, 1, 10, 10, clip=(0, 0, 150, 110), opacity=0.8)
    s.begin_group(0.9, 0.3, -0.3, 0.9, 60, 0, clip_circle=(50, 60, 55))
    for i in range(6):
        s.add_path([(0, 18 * i), (120, 18 * i), (120, 18 * i + 9), (0, 18 * i + 9)], close=True,
                   fill_color=(30 * i, 100, 200 - 30 * i, 255))
    s.begin_group(1, 0, 0, 1, 20, 20, clip=(0, 0, 60, 40), opacity=0.5)
    s.add_path([(0, 0), (100, 0), (100, 100), (0, 100)], close=True, fill_color=RED)
    s.end_group()
    s.end_group()
    s.end_group()
    s.begin_group(1, 0, 0, 1, 120, 80, clip=(0, 0, 70, 50), opacity=0.6)
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.6)
    s.add_path([(-10, -10), (80, 60)], stroke_color=BLACK, stroke_width=14)
    s.end_group()
    s.end_group()
    return s


@scene("groups: a chain of 120 translucent groups")
def _():
    # Beyond the depth where readers stop drawing nested transparency forms.
    s = page(160, 60)
    for _ in range(120):
        s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.995)
    s.add_path([(10, 10), (150, 10), (150, 50), (10, 50)], close=True, fill_color=RED)
    for _ in range(120):
        s.end_group()
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.5)  # and true nesting: two translucent children
    for x in (30, 70):
        s.begin_group(1, 0, 0, 1, x, 0, opacity=0.6)
        s.add_path([(0, 20), (50, 20), (50, 40), (0, 40)], close=True, fill_color=BLUE)
        s.end_group()
    s.end_group()
    return s


# ------------------------------------------------------------------ images

def gradient(w, h, alpha=True):
    y, x = np.mgrid[0:h, 0:w]
    a = (255 * x / max(w - 1, 1)).astype(np.uint8) if alpha else np.full((h, w), 255, np.uint8)
    return np.dstack([(255 * y / max(h - 1, 1)).astype(np.uint8), np.full((h, w), 90, np.uint8),
                      (255 - 255 * x / max(w - 1, 1)).astype(np.uint8), a]).tobytes()


@scene("images with alpha, mirrored and rotated")
def _():
    s = page(200, 100)
    s.add_path([(0, 45), (200, 45), (200, 55), (0, 55)], close=True, fill_color=BLACK)
    s.add_image(gradient(40, 20), 40, 20, 10, 10, 80, 40)
    s.add_image(gradient(40, 20), 40, 20, 100, 10, 80, 40, flip_x=True, flip_y=True)
    s.begin_group(0.8, -0.6, 0.6, 0.8, 40, 70, opacity=0.7)
    s.add_image(gradient(6, 4), 6, 4, 0, 0, 60, 24)  # upsampled
    s.end_group()
    values = np.linspace(0, 1, 30 * 10).reshape(10, 30)
    values[3:6, 10:20] = np.nan
    lut = bytes(np.dstack([np.arange(256), 255 - np.arange(256), np.full(256, 60), np.full(256, 255)])
                .astype(np.uint8).tobytes())
    s.add_colormapped_image(values.ravel().tolist(), 30, 10, 0.0, 1.0, lut, True, 110, 60, 80, 30)
    return s


@scene("images that draw nothing")
def _():
    s = page(160, 60)
    s.add_image(gradient(4, 4), 4, 4, 10, 10, 0, 40)           # no width
    s.add_image(gradient(4, 4)[:-4], 4, 4, 20, 10, 40, 40)     # a short buffer
    s.add_image(gradient(4, 4) + b"\0" * 4, 4, 4, 20, 10, 40, 40)  # a long one
    s.add_image(gradient(4, 4), 4, 4, math.nan, 10, 40, 40)
    s.add_image(gradient(4, 4, alpha=False), 4, 4, 100, 10, 40, 40)  # the one that shows
    return s


def tiles(w, h, seed=1):
    """Opaque pixels of random colours: every pixel boundary is an edge."""
    rng = np.random.default_rng(seed)
    px = rng.integers(0, 256, (h, w, 4), dtype=np.uint8)
    px[..., 3] = 255
    return px.tobytes()


def ramp_lut():
    return bytes(np.dstack([np.arange(256), 255 - np.arange(256), np.full(256, 60), np.full(256, 255)])
                 .astype(np.uint8).tobytes())


# Images far larger than what shows of them: only the part on the page and
# within the clips is embedded (the whole once made bitmaps of up to 16
# million pixels, or 555,833 x 1, that readers refused or drew blank).

@scene("images: 64 x 64 zoomed 1000 times inside a 300 x 200 pt clip", shown=(50, 50, 300, 200))
def _():
    s = page(400, 300)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(50, 50, 300, 200))
    w, h = 300_000, 200_000  # the plot area's 300 x 200 pt, zoomed: pixel corners at (31.7, 31.4) show
    s.add_image(tiles(64, 64), 64, 64, 200 - w * 31.7 / 64, 150 - h * 31.4 / 64, w, h)
    s.end_group()
    return s


@scene("images: 2 x 1 pixels 200,100 pt wide on a 400 x 300 page", shown=(0, 100, 400, 100))
def _():
    s = page(400, 300)
    s.add_image(tiles(2, 1, seed=2), 2, 1, 200 - 100_050, 100, 200_100, 100)  # the pixels meet mid-page
    return s


@scene("images: 32,000 pt wide at 72 dpi", export_dpi=72, shown=(0, 40, 400, 220))
def _():
    s = page(400, 300)
    values = np.add.outer(np.linspace(0, 1, 40), np.linspace(0, 1, 300))
    s.add_colormapped_image(values.ravel(), 300, 40, 0.0, 2.0, ramp_lut(), True, -15_000, 40, 32_000, 220)
    return s


@scene("images: 100 times zoomed, 12,800 pt, at 300 dpi", export_dpi=300, shown=(20, 20, 360, 260))
def _():
    s = page(400, 300)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(20, 20, 360, 260))
    values = np.sin(np.add.outer(np.arange(96) / 5.0, np.arange(128) / 7.0))
    values[40:44, 60:70] = np.nan
    s.add_colormapped_image(values.ravel(), 128, 96, -1.0, 1.0, ramp_lut(), False, -6_200, -4_600, 12_800, 9_600,
                            flip_x=True)
    s.end_group()
    return s


@scene("images: partly outside a rotated clip", shown=(0, 0, 400, 300))
def _():
    s = page(400, 300)
    c, n = math.cos(0.5), math.sin(0.5)
    s.begin_group(c, n, -n, c, 150, 20, clip=(0, 0, 180, 140))
    s.begin_group(c, -n, n, c, 0, 0)  # back to the page's axes: the clip is turned against the image
    s.add_image(gradient(120, 90), 120, 90, -60, -30, 360, 270)
    s.end_group()
    s.end_group()
    return s


@scene("images: partly off the page, flipped", shown=(0, 0, 400, 300))
def _():
    s = page(400, 300)
    s.add_image(gradient(200, 150), 200, 150, -150, -100, 400, 300, flip_x=True)
    s.add_image(gradient(300, 200), 300, 200, 250, 180, 600, 400, flip_y=True)
    values = np.add.outer(np.linspace(0, 1, 50), np.linspace(0, 1, 70))
    s.add_colormapped_image(values.ravel(), 70, 50, 0.0, 2.0, ramp_lut(), False, 300, -60, 140, 100, flip_x=True)
    return s


@scene("images: under a group with a huge scale", shown=(0, 0, 400, 300))
def _():
    s = page(400, 300)
    k = 1e7  # 64 pixels over 0.01 units: 1,562.5 pt per pixel on the page; pixel corners at (20.3, 30.6) show
    s.begin_group(k, 0, 0, k, 200 - k * 0.01 * 20.3 / 64, 150 - k * 0.01 * 30.6 / 64)
    s.add_image(tiles(64, 64, seed=5), 64, 64, 0, 0, 0.01, 0.01)
    s.end_group()
    s.begin_group(0.5, 0, 0, 0.5, 0, 0, clip=(0, 0, 0, 0))  # nothing shows of an image in a clip of no area
    s.add_image(tiles(64, 64, seed=6), 64, 64, 0, 0, 800, 600)
    s.end_group()
    return s


# ------------------------------------------------------------------ markers

@scene("marker sets: every shape, stamped and one by one")
def _():
    s = page(240, 160)
    rng = np.random.default_rng(7)
    for row, marker in enumerate(("o", "^", "v", "s", "D", "+", "x")):
        n = 70 if row % 2 == 0 else 12  # from 64 markers on they are stamped
        xs = rng.uniform(0, 1, n)
        s.add_markers_xform(xs, np.full(n, row), 220, 10, 20, 15, marker, 9, BLUE if row % 3 else ORANGE,
                            edge_color=BLACK if row % 2 else None, edge_width=1.2)
    return s


@scene("marker sets: a colour per marker")
def _():
    s = page(240, 120)
    rng = np.random.default_rng(11)
    for row, (marker, edge) in enumerate((("o", None), ("s", BLACK), ("+", None), ("x", BLACK), ("D", RED))):
        n = 80 if row % 2 == 0 else 20
        xs = rng.uniform(0, 1, n)
        colors = [tuple(int(c) for c in rng.integers(0, 256, 3)) + (int(rng.integers(120, 256)),) for _ in range(n)]
        s.add_markers_xform_colored(xs, np.full(n, row), 220, 10, 22, 12, marker, 10, colors, edge_color=edge,
                                    edge_width=1.5)
    return s


# ------------------------------------------------------------------ text and math

TEXT_ROWS = {
    "Latin with ligatures": "office affluent fjord flask",
    "Greek": "Αλφα βήτα γάμμα δέλτα",
    "Cyrillic": "Съешь же ещё этих булок",
    "Arabic": "مرحبا بالعالم",
    "Hebrew": "שלום עולם",
    "CJK": "中文文字 日本語",
}


def text_scene(text):
    def build():
        s = page(260, 50)
        s.add_text(10, 32, text, 20)
        return s
    return build


for _name, _text in TEXT_ROWS.items():
    scene(f"text: {_name}", text=[_text], kind="line")(text_scene(_text))
scene("text: every body style, with fallback characters", kind="text")(browser.text_page)

# Right-to-left text is drawn in logical order from left to right; pdftotext and
# PDFium reorder it as visual order and read it reversed, pdfminer in logical order.
# mutool 1.21 (Debian 12) gives the logical order, mutool 1.25 (Debian 13) reverses
# it as pdftotext does: either order is right for mutool.
RTL_ROWS = {"text: Arabic", "text: Hebrew"}
for _name in ("Arabic", "Hebrew"):
    for _tool in ("pdftotext", "pdfium"):
        KNOWN[f"text: {_name}", f"{_tool} text"] = "right-to-left text extracts in the order it is drawn"
# The SVG places every character by its own x, and Chromium then shapes each
# alone: Arabic loses its joining and order.
KNOWN["text: Arabic", "chromium"] = "the SVG's per-character positions break Arabic shaping in a browser"
for _engine in ("poppler", "pdfium"):
    KNOWN["a page wider than PDF's 14,400 units", _engine] = f"{_engine} ignores /UserUnit"


@scene("text: soft hyphen and zero-width characters before spaces", kind="text",
       text=["Temperature\u00adcoefficient", "zero\u200bwidth\u200cjoin\u200dword\u2060joiner", "a b c with spaces"])
def _():
    s = page(300, 90)
    s.add_text(10, 22, "Temperature\u00adcoefficient", 14)
    s.add_text(10, 48, "zero\u200bwidth\u200cjoin\u200dword\u2060joiner", 14)
    s.add_text(10, 74, "a b c with spaces", 14)
    return s


@scene("math labels", kind="math")
def _():
    s = page(260, 110)
    s.add_math(10, 35, r"$\int_0^\infty e^{-x^2}\,dx = \frac{\sqrt{\pi}}{2}$", 16)
    s.add_math(10, 80, r"$\left(\sum_{k=1}^{n} a_k\right)^2 \leq n \sum_{k} a_k^2,\ \hat{\beta} \in \mathbb{R}$", 14)
    s.add_math(10, 102, r"growth $\alpha = 0.5\,\mathrm{s}^{-1}$", 12)
    return s


# ------------------------------------------------------------------ page sizes

@scene("a page wider than PDF's 14,400 units", dpi=3.6)
def _():
    # Written in larger units (/UserUnit), which poppler and PDFium ignore:
    # they draw the page at the size of its numbers.
    s = page(30000, 2000)
    s.add_path([(1000, 1000), (29000, 300), (29000, 1700)], close=True, fill_color=BLUE, stroke_color=BLACK,
               stroke_width=40)
    s.add_text(2000, 1500, "wide", 400)
    return s


# ------------------------------------------------------------------ the gallery

for _build in browser.load_gallery().FIGURES:
    def _gallery(build=_build):
        figure = build()
        return figure[-1] if isinstance(figure, list) else figure  # an animation: its last frame
    scene(f"gallery: {_build.__name__}", kind="math" if _build.__name__ == "math_labels" else "figure")(_gallery)


# ------------------------------------------------------------------ drawing

def kind(name):
    """The kind of page of a row, which picks its margins in drawing_compare."""
    return "wide" if name in DPIS else KINDS.get(name, "shapes")


def expect(name, reader, ok, message):
    """Asserts ok, except for a known difference, which must still differ."""
    if (name, reader) in KNOWN:
        assert not ok, f"{name} in {reader} agrees now: take it off the known differences"
        pytest.xfail(KNOWN[name, reader])
    assert ok, message


def rgb(png_bytes):
    return np.asarray(Image.open(io.BytesIO(png_bytes)).convert("RGB")).astype(int)


def skip_reason(name):
    """Why a row cannot run here: a script no font on this machine has."""
    for text in TEXTS.get(name, []):
        if tc.Scene(10, 10).missing_glyphs(text):
            return f"no font here has every glyph of {text!r}"
    return None


@pytest.fixture(scope="module")
def exported(tmp_path_factory):
    """{scene name: (to_png's drawing as a drawing_compare.Reference, pdf path, svg path)}."""
    folder = tmp_path_factory.mktemp("readers")
    out = {}
    for i, (name, build) in enumerate(SCENES.items()):
        if skip_reason(name):
            continue
        s = build()
        pdf, svg = folder / f"scene{i}.pdf", folder / f"scene{i}.svg"
        pdf.write_bytes(s.to_pdf(dpi=EXPORT_DPIS.get(name, 200.0)))
        svg.write_text(s.to_svg(dpi=EXPORT_DPIS.get(name, 200.0)), encoding="utf-8")
        reference = TWINS[name]() if name in TWINS else s
        out[name] = (compare.Reference(rgb(reference.to_png(dpi=DPIS.get(name, DPI)))), pdf, svg)
    return out


def engine_or_skip(engine):
    needs = {"poppler": "pdftoppm", "mupdf": "mutool", "gs": "gs"}
    if engine in needs and not shutil.which(needs[engine]):
        pytest.skip(f"{needs[engine]} is not installed (`make test` installs it)")


@pytest.fixture(scope="module")
def pdf_drawings(exported):
    """{(scene, engine): pixels}, drawn side by side."""
    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for name, (_, pdf, _) in exported.items():
            for engine, draw in pdf_engines.ENGINES.items():
                jobs[name, engine] = pool.submit(draw, pdf, DPIS.get(name, DPI))
        return {key: job for key, job in jobs.items()}


@pytest.fixture(scope="module")
def svg_drawings(exported, tmp_path_factory):
    """{scene: pixels}: the SVGs as images on a few pages of one Chromium each."""
    chromium = browser.find_browser()
    folder = tmp_path_factory.mktemp("svg-pages")
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    env["FONTCONFIG_FILE"] = str(browser.fontconfig(folder))
    pages, current, top = [], [], 0
    for name, (png, _, svg) in exported.items():
        if name in DPIS:
            continue
        h, w = png.pixels.shape[:2]
        if current and top + h > 6000:
            pages.append(current)
            current, top = [], 0
        current.append((name, svg, top, w, h))
        top += h + 6 - (h % 6)  # whole CSS pixels: a multiple of 3 device pixels, plus a gap
    pages.append(current)
    drawn = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        shots = []
        for k, items in enumerate(pages):
            html = folder / f"page{k}.html"
            width = max(w for _, _, _, w, _ in items)
            height = items[-1][2] + items[-1][4]
            html.write_text("<!DOCTYPE html><html><body style='margin:0;background:white'>" + "".join(
                f"<img src='{svg.as_uri()}' style='position:absolute;left:0;top:{top / browser.CSS_SCALE:.0f}px'>"
                for _, svg, top, _, _ in items) + "</body></html>", encoding="utf-8")
            shots.append((items, pool.submit(browser.screenshot, chromium, html, width, height, env)))
        for items, shot in shots:
            pixels = shot.result()
            for name, _, top, w, h in items:
                drawn[name] = pixels[top:top + h, :w].astype(int)
    return drawn


ROWS = [pytest.param(name, marks=pytest.mark.skipif(bool(skip_reason(name)), reason=skip_reason(name) or ""))
        for name in SCENES]


@pytest.mark.parametrize("engine", list(pdf_engines.ENGINES))
@pytest.mark.parametrize("name", ROWS)
def test_pdf_engines_draw_what_to_png_draws(exported, pdf_drawings, name, engine):
    engine_or_skip(engine)
    png = exported[name][0]
    drawn = pdf_drawings[name, engine].result()
    shape = png.pixels.shape
    if max(abs(shape[0] - drawn.shape[0]), abs(shape[1] - drawn.shape[1])) > 1:
        expect(name, engine, False, f"{name} in {engine}: drawn {drawn.shape[:2]}, not {shape[:2]}")
    wrong = compare.problems(png, drawn, engine, kind(name))
    expect(name, engine, not wrong, f"{name} in {engine}: {wrong}")


@pytest.mark.parametrize("name", [row for row in ROWS if row.values[0] not in DPIS])
def test_chromium_draws_the_svg_as_to_png_draws(exported, svg_drawings, name):
    wrong = compare.problems(exported[name][0], svg_drawings[name], "chromium", kind(name))
    expect(name, "chromium", not wrong, f"{name} in Chromium: {wrong}")


@pytest.mark.parametrize("name", list(TWINS))
def test_to_png_draws_a_row_as_its_twin(name):
    drawn, twin = (rgb(build().to_png(dpi=DPI)) for build in (SCENES[name], TWINS[name]))
    assert np.abs(drawn - twin).max() <= 2


# ------------------------------------------------------------------ faults the comparison rejects

# Each fault is made in to_png's drawing of a row and compared with the
# readers' drawings of the right file: every reader must reject it, so that
# the margins above stay below what a fault costs.

def region(png, y, x):
    """The pixels of the flat shape through (y, x) in a drawing."""
    same = (png == png[y, x]).all(axis=2)
    labels, _ = ndimage.label(same)
    return labels == labels[y, x]


def moved_mark(png, down=0, across=0):
    """The drawing with its largest mark (a glyph, a marker) moved by whole pixels."""
    ref = compare.Reference(png)
    owner, ys, xs = ref.at
    pick = owner == np.argmax(ref.centres[0]) + 1
    out = png.copy()
    out[ys[pick], xs[pick]] = 255
    out[ys[pick] + down, xs[pick] + across] = png[ys[pick], xs[pick]]
    return out


def shifted_page(png):
    """The drawing one pixel lower, as a page drawn from the wrong origin."""
    out = np.full_like(png, 255)
    out[1:] = png[:-1]
    return out


def without_fill(png, y, x):
    out = png.copy()
    out[region(png, y, x)] = 255
    return out


def recoloured(png, y, x):
    out = png.copy()
    out[region(png, y, x), 0] -= 10
    return out


def beyond(engine, name, measure):
    """The whole pixels a glyph of a row is moved by in a fault that this reader's drawing must
    show: more than twice the margin of that measure (drawing_compare), since the glyph's own
    deviation in the reader, up to a margin, may take that much off the move. On one line, glyphs
    share the rounding of their baseline: a glyph moved across the line by a pixel stands out in
    every reader but Ghostscript, whose grid fitting moves a glyph by up to a pixel either way (3
    px there). Along the line every reader snaps glyphs to a grid of its own (a whole pixel in
    poppler and Ghostscript: 3 and 5 px), and in a figure, whose lines of text lie on baselines
    rounded apart, across them too. A move past the reach of a glyph's own pixels (3 px) still
    moves the ink far beyond the margin of the ink."""
    return math.floor(2 * compare.MARGINS[engine, kind(name)][measure]) + 1


def moved_glyph(name, **axes):
    """A fault of a row: its largest glyph moved by beyond() pixels along the given axes
    (down="y", across="x")."""
    return lambda png, engine: moved_mark(png, **{axis: beyond(engine, name, measure)
                                                   for axis, measure in axes.items()})


FAULTS = {  # (fault, row): the drawing with the fault, given to_png's and the engine
    ("a glyph moved across its line", "text: Latin with ligatures"):
        moved_glyph("text: Latin with ligatures", down="y"),
    ("a glyph moved along its line", "text: Latin with ligatures"):
        moved_glyph("text: Latin with ligatures", across="x"),
    ("the page shifted by 1 px", "marker sets: every shape, stamped and one by one"):
        lambda png, engine: shifted_page(png),
    ("a marker moved down by 1 px", "marker sets: every shape, stamped and one by one"):
        lambda png, engine: moved_mark(png, down=1),
    ("a glyph moved down", "gallery: line_plot"):
        moved_glyph("gallery: line_plot", down="y"),
    ("a glyph moved down", "a page wider than PDF's 14,400 units"):
        moved_glyph("a page wider than PDF's 14,400 units", down="y"),
    ("strokes 20 % wider", "strokes: caps and joins"):
        lambda png, engine: rgb(caps_and_joins(9 * 1.2).to_png(dpi=DPI)),
    ("a fill missing", "groups: opacities out of range"):  # the blue square of the last group
        lambda png, engine: without_fill(png, 30, 350),
    ("a colour off by 10 levels", "translucent fill and stroke in one path"):  # the orange fill inside the stroke
        lambda png, engine: recoloured(png, 100, 80),
    ("a fill missing", "gallery: bar_chart"):  # a purple bar
        lambda png, engine: without_fill(png, 360, 880),
    ("a colour off by 10 levels", "gallery: bar_chart"):
        lambda png, engine: recoloured(png, 360, 880),
    ("a colour off by 10 levels", "a page wider than PDF's 14,400 units"):  # the triangle
        lambda png, engine: recoloured(png, 50, 800),
}
FAULT_ROWS = [pytest.param(fault, name, engine, id=f"{fault}-{name}-{engine}")
              for fault, name in FAULTS for engine in [*pdf_engines.ENGINES, "chromium"]
              if (name, engine) not in KNOWN and not (engine == "chromium" and name in DPIS)]


@pytest.mark.parametrize("fault,name,engine", FAULT_ROWS)
def test_the_comparison_rejects_a_fault(request, exported, fault, name, engine):
    if engine == "chromium":
        drawn = request.getfixturevalue("svg_drawings")[name]
    else:
        engine_or_skip(engine)
        drawn = request.getfixturevalue("pdf_drawings")[name, engine].result()
    png = exported[name][0].pixels  # which agrees with the drawing (test_pdf_engines_draw_what_to_png_draws)
    faulty = FAULTS[fault, name](png.astype(int), engine)
    assert np.abs(faulty - png).max() >= 10
    assert compare.problems(faulty, drawn, engine, kind(name)), f"{fault} passes in {engine}"


# Drawings made on a host whose body face was Debian's Liberation Sans 1.07 (hinted unlike
# the built-in one) instead of the built-in face: to_png's of two rows and each engine's of
# the PDF (poppler 22.12, mupdf 1.21.1, Ghostscript 10.0.0, PDFium from pypdfium2 5.15). The
# margins hold on them and the glyph faults above are still caught in them.
OTHER_FACE = pathlib.Path(__file__).parent / "reader_drawings" / "liberation-1.07"
OTHER_FACE_ROWS = {"text: Latin with ligatures": "text-Latin_with_ligatures", "gallery: math_labels":
                   "gallery-math_labels"}


def other_face_drawing(name, drawer):
    return np.asarray(Image.open(OTHER_FACE / f"{OTHER_FACE_ROWS[name]}.{drawer}.png").convert("RGB")).astype(int)


@pytest.mark.parametrize("engine", list(pdf_engines.ENGINES))
@pytest.mark.parametrize("name", list(OTHER_FACE_ROWS))
def test_margins_hold_for_another_body_face(name, engine):
    png = other_face_drawing(name, "to_png")
    drawn = other_face_drawing(name, engine)
    assert compare.problems(png, drawn, engine, kind(name)) == []
    for (fault, row), make in FAULTS.items():
        if row == name:
            assert compare.problems(make(png, engine), drawn, engine, kind(name)), f"{fault} passes in {engine}"


def embedded_sizes(pdf_path, svg_path):
    """The (width, height) of every bitmap in the PDF and in the SVG."""
    import base64
    import re

    import pikepdf
    with pikepdf.open(pdf_path) as doc:
        xobjects = doc.pages[0].Resources.get("/XObject", {})
        pdf = [(int(x.Width), int(x.Height)) for x in xobjects.values() if x.get("/Subtype") == "/Image"]
    svg = [Image.open(io.BytesIO(base64.b64decode(data))).size
           for data in re.findall(r"data:image/png;base64,([A-Za-z0-9+/=]+)", svg_path.read_text())]
    return pdf, svg


@pytest.mark.parametrize("name", list(SHOWN))
def test_only_what_shows_of_an_image_is_embedded(exported, name):
    """Each bitmap holds at most the pixels that the part of the page where the
    image shows takes at the export dpi, and one more around them."""
    x, y, w, h = SHOWN[name]
    k = EXPORT_DPIS.get(name, 200.0) / 72
    most = (math.ceil(w * k) + 3) * (math.ceil(h * k) + 3)
    pdf, svg = embedded_sizes(*exported[name][1:])
    assert pdf == svg and pdf, (pdf, svg)
    for width, height in pdf:
        assert width * height <= most, f"{name}: {width} x {height} pixels, more than {most}"


# ------------------------------------------------------------------ text extraction

def lines(text):
    return [row.strip() for row in text.replace("\f", "\n").splitlines() if row.strip()]


def quiet(done):
    """The tool's output, after checking that it ran and said nothing."""
    said = [row for row in done.stderr.splitlines() if row and row != "warning: ICC support is not available"]
    assert done.returncode == 0 and not said, done.stderr
    return done.stdout


def pdftotext(path):
    return quiet(subprocess.run(["pdftotext", "-enc", "UTF-8", str(path), "-"], capture_output=True, text=True,
                                timeout=60))


def mutool(path):
    return quiet(subprocess.run(["mutool", "draw", "-q", "-F", "txt", "-o", "-", str(path)], capture_output=True,
                                text=True, timeout=60))


def pdfminer(path):
    from pdfminer.high_level import extract_text
    return extract_text(str(path))


def pdfium(path):
    import pypdfium2
    doc = pypdfium2.PdfDocument(str(path))
    try:
        return doc[0].get_textpage().get_text_range()
    finally:
        doc.close()


EXTRACTORS = {"pdftotext": pdftotext, "mutool": mutool, "pdfminer": pdfminer, "pdfium": pdfium}
NEEDS = {"pdftotext": "pdftotext", "mutool": "mutool"}


@pytest.mark.parametrize("tool", list(EXTRACTORS))
@pytest.mark.parametrize("name", [row for row in ROWS if row.values[0] in TEXTS])
def test_text_extracts_as_given(exported, name, tool):
    if tool in NEEDS and not shutil.which(NEEDS[tool]):
        pytest.skip(f"{NEEDS[tool]} is not installed (`make test` installs it)")
    got = lines(EXTRACTORS[tool](exported[name][1]))
    ok = got == TEXTS[name] or (tool == "mutool" and name in RTL_ROWS and got == [t[::-1] for t in TEXTS[name]])
    expect(name, f"{tool} text", ok, f"{name} in {tool}: {got!r}")
