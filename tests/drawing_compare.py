"""Comparing a reader's drawing of a page with to_png's by what a reader can
be held to, not by its anti-aliasing and hinting, which change between point
releases of one reader:

- ink: both drawings blurred (Gaussian, sigma 1 px), so that an edge's
  anti-aliasing becomes a ramp whose small shifts count for little; the
  largest channel difference left anywhere on the page.
- offset, x, y: each compact mark of the reference (a glyph, a marker; its
  ink and the pixels within 3 px nearer to it than to any other mark) has
  its ink-weighted centre in both drawings. A reader that places all glyphs
  a fraction of a pixel off (rounding the baseline, flooring the pen
  position) moves them all alike: the median of the shifts is that offset,
  and each mark's shift from it is what must stay small, along the line
  (x) and across it (y) apart, since readers snap glyphs to whole pixels
  along the line but keep the baseline of a line of text.
- colour: at points well inside shapes (flat over 7 x 7 pixels in both
  drawings), the largest channel difference.

`measure` gives these numbers; `problems` says which exceed the margins of an
engine and kind of page in MARGINS. The margins of glyphs follow from what
each reader does to a glyph (the grid it snaps a glyph to, its hinting and
anti-aliasing; see GLYPH_GRID), whatever the face; those of shapes were
measured on the suite's own pages. test_readers_agree.py checks that they
still reject deliberate faults in every reader, also in drawings made on a
host whose body face differed from the built-in one.
"""
import math

import numpy as np
from scipy import ndimage

SIGMA = 1.0          # the blur of the ink comparison, in pixels
INK_LEVEL = 64       # ink (255 - darkest channel) that makes a pixel part of a mark
REACH = 3            # pixels around a mark counted as its own
SMALL_MARK = 20      # marks with less ink (in full pixels) are too small to place
LARGEST_MARK = 64    # pixels: the longest side of a mark to place
FLAT = 3             # radius of the flat neighbourhood of a colour sample point
FLAT_SPREAD = 2      # largest channel spread within it

# Margins per engine and kind of page: "shapes" (paths, images, markers),
# "line" (one line of text at one size), "text" (lines of text), "math"
# (typeset math), "figure" (whole figures: rotated labels, dense data, many
# small glyphs) and "wide" (a page in larger units at 3.6 dpi).
#
# Glyphs. What a reader does to a glyph was found by drawing single glyphs
# of three faces (the built-in Liberation Sans 2, Debian's Liberation Sans
# 1.07 and DejaVu Sans) at sixteen sub-pixel offsets and at whole pixels,
# at 9 to 20 pt and 144 dpi, upright and turned:
#
# GLYPH_GRID: the grid a reader puts a glyph's origin on, along x and y of
#   the page (turned glyphs too), and whether it floors to it or rounds.
#   Every reader puts the baseline on a whole pixel. poppler floors both (x
#   to a quarter pixel for glyphs of 20 pixels, to a whole pixel at 40);
#   mupdf rounds x to half a pixel and y to a pixel, and does not snap turned
#   glyphs; Ghostscript rounds both to whole pixels; PDFium floors x to a
#   third of a pixel and rounds y; Chromium rounds x to a quarter pixel.
# OUTLINE: how far a reader's own drawing of the outline moves a glyph's
#   ink centre against the other glyphs'. poppler, mupdf and Chromium draw
#   outlines unhinted (Chromium through svg_browser's font configuration):
#   at whole-pixel origins their ink centres lie within 0.04 px of to_png's;
#   a quarter pixel covers the anti-aliasing of small glyphs, whose few
#   pixels place a centre less exactly. PDFium's anti-aliasing moves them by
#   up to 0.16 px, and glyph against glyph of one line of Greek by 0.31 px.
#   Ghostscript fits outlines to the pixel grid (it runs TrueType
#   instructions and Type 1 hints, so the result depends on the face): at
#   whole-pixel origins it drew W 1.13 px right of to_png and x 1.0 px left
#   of it, the other glyphs between.
# GLYPH_AA: the grid of a reader's anti-aliasing of glyphs, where coarser
#   than exact coverage: Ghostscript's 4 x 4 per pixel (TextAlphaBits=4)
#   moves an edge by up to a quarter pixel more (its centre hardly).
# RULE: poppler and PDFium draw a rule thinner than a pixel (a fraction
#   bar, a radical's bar) a whole pixel wide and dark, so a mark that joins
#   a glyph to its rule (a radical) leans toward the rule by up to a pixel
#   more than its parts move (1.92 px in poppler for a turned radical, of
#   which 0.95 is the glyph's snap). Ghostscript widens thin fills by a
#   fraction of a pixel (its fill adjustment): within its outline's pixel.
#
# From these: two glyphs' snaps differ by less than a grid step, and the
# median glyph's snap is where the offset comes from, so the margins are
#   x:      grid x + outline (+ rule in math)
#   y:      grid y + outline (+ rule in math); on one line, outline alone:
#           its glyphs share the baseline's rounding
#   offset: the snap of the median glyph (a grid step floored, half of it
#           rounded) + outline
#   ink:    the blur of an edge moved by the farthest a reader moves one
#           (the snap of an origin on both axes, plus outline and glyph
#           anti-aliasing):
#           255 (2 Phi(d / 2 sigma) - 1) for a move of d px
GLYPH_GRID = {  # engine: ((x step, floors), (y step, floors))
    "poppler": ((1, True), (1, True)),
    "mupdf": ((0.5, False), (1, False)),
    "gs": ((1, False), (1, False)),
    "pdfium": ((1 / 3, True), (1, False)),
    "chromium": ((0.25, False), (1, False)),
}
OUTLINE = {"poppler": 0.25, "mupdf": 0.25, "gs": 1, "pdfium": 0.4, "chromium": 0.25}
GLYPH_AA = {"gs": 0.25}
RULE = {"poppler": 1, "pdfium": 1}

# Shapes, the ink of dense data in figures and the wide page, which no font
# changes, keep the margins measured on the suite's own pages (Debian 12:
# poppler 22.12, mupdf 1.21.1, Ghostscript 10.0.0, PDFium from pypdfium2,
# Chromium, librsvg 2.54) with a third more, at least 10 levels of ink, 3 of
# colour and 0.25 px; the comments say where the largest values came from.
# Ink: a clip edge a reader rounds to whole pixels (a chain of 300 clips in
# test_pdf_drawing.py), image edges, the 2-dpi drawing of a page in larger
# units; colour: 30 nested translucent layers.
_SHAPES = {  # engine: ink, colour, offset, x, y
    "poppler": (152, 7, 0.74, 1.23, 0.76),  # x: stamped markers; offset, y: groups
    "mupdf": (67, 6, 0.27, 0.33, 0.3),
    "gs": (124, 7, 0.4, 0.52, 0.44),
    "pdfium": (104, 7, 0.41, 0.31, 0.27),
    "chromium": (83, 5, 0.3, 0.31, 0.37),  # ink: square caps of dots
    "rsvg": (26, 4, 0.25, 0.35, 0.3),  # test_svg_render.py; ink: caps
}
# Whole figures: their glyphs as in "text" (turned ones are snapped alike),
# and the ink of their dense data (mupdf: thousands of scribbles).
_FIGURE_INK = {"poppler": 166, "mupdf": 150, "gs": 140, "pdfium": 115, "chromium": 75}
# A page in larger units drawn at 3.6 dpi: its 400-point text is a few pixels.
_WIDE = {"mupdf": (24, 3, 0.26, 0.33, 0.26), "gs": (207, 3, 1.68, 0.76, 0.43)}
MEASURES = ("ink", "colour", "offset", "x", "y")


def edge_ink(d):
    """The largest ink difference, after the blur, between an edge and the
    same edge moved by d pixels."""
    return 255 * math.erf(d / (2 * SIGMA * math.sqrt(2)))


def glyph_margins(engine, kind):
    (gx, floor_x), (gy, floor_y) = GLYPH_GRID[engine]
    outline = OUTLINE[engine]
    rule = RULE.get(engine, 0) if kind == "math" else 0
    snap = [g if floors else g / 2 for g, floors in ((gx, floor_x), (gy, floor_y))]
    return {"ink": round(edge_ink(math.hypot(*snap) + outline + GLYPH_AA.get(engine, 0)), 1),
            "colour": 3,  # glyphs are solid; the blending's rounding
            "offset": max(snap) + outline,
            "x": gx + outline + rule,
            "y": (outline if kind == "line" else gy + outline) + rule}


def _margins():
    out = {}
    for engine in GLYPH_GRID:
        for kind in ("line", "text", "math"):
            out[engine, kind] = glyph_margins(engine, kind)
        figure = dict(glyph_margins(engine, "text"), colour=5)  # and the colours of images
        figure["ink"] = max(figure["ink"], _FIGURE_INK[engine])
        out[engine, "figure"] = figure
    for engine, values in _SHAPES.items():
        out[engine, "shapes"] = dict(zip(MEASURES, values))
    for engine, values in _WIDE.items():
        out[engine, "wide"] = dict(zip(MEASURES, values))
    return out


MARGINS = _margins()


def crop(a, b):
    """Both drawings over the part both cover (engines round the page's
    pixel size differently by at most a pixel)."""
    assert abs(a.shape[0] - b.shape[0]) <= 1 and abs(a.shape[1] - b.shape[1]) <= 1, (a.shape, b.shape)
    h, w = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    return a[:h, :w], b[:h, :w]


def rgb8(img):
    return np.ascontiguousarray(np.asarray(img)[..., :3], dtype=np.uint8)


def channel_max(img):
    return np.maximum(np.maximum(img[..., 0], img[..., 1]), img[..., 2])


def blurred(img):
    return ndimage.gaussian_filter(img.astype(np.float32), (SIGMA, SIGMA, 0), mode="nearest")


def ink(img):
    return 255 - np.minimum(np.minimum(img[..., 0], img[..., 1]), img[..., 2]).astype(np.float32)


def flat(img):
    size = (2 * FLAT + 1, 2 * FLAT + 1, 1)
    spread = ndimage.maximum_filter(img, size, mode="nearest") - ndimage.minimum_filter(img, size, mode="nearest")
    return channel_max(spread) <= FLAT_SPREAD


def marks(ref):
    """(owner, count): each pixel's mark number (0 for none) and the number
    of marks of the reference drawing. Only compact marks count: a frame or
    a long line has its centre in empty space, where a reader's thinner top
    edge moves it far."""
    labels, count = ndimage.label(ink(ref) > INK_LEVEL, structure=np.ones((3, 3)))
    if count == 0:
        return labels, 0
    for k, box in enumerate(ndimage.find_objects(labels)):
        if max(box[0].stop - box[0].start, box[1].stop - box[1].start) > LARGEST_MARK:
            labels[box][labels[box] == k + 1] = 0
    distance, (iy, ix) = ndimage.distance_transform_edt(labels == 0, return_indices=True)
    owner = labels[iy, ix]
    owner[distance > REACH] = 0
    return owner, count


def centres(img, at, count):
    """(mass, y, x) of the ink of every mark in one drawing; `at` is
    (owner, y, x) of the pixels that belong to a mark."""
    owner, ys, xs = at
    weight = ink(img)[ys, xs].astype(np.float64)
    mass = np.bincount(owner, weight, count + 1)[1:]
    safe = np.maximum(mass, 1e-9)
    return (mass, np.bincount(owner, weight * ys, count + 1)[1:] / safe,
            np.bincount(owner, weight * xs, count + 1)[1:] / safe)


class Reference:
    """What a comparison needs of to_png's drawing, worked out once for all readers."""

    def __init__(self, pixels):
        self.pixels = rgb8(pixels)
        self.shape = self.pixels.shape
        self.blurred = blurred(self.pixels)
        self.flat = flat(self.pixels)
        owner, self.count = marks(self.pixels)
        ys, xs = np.nonzero(owner)
        self.at = (owner[ys, xs], ys, xs)
        self.centres = centres(self.pixels, self.at, self.count)


def measure(ref, drawn):
    """{measure: value} of a reader's drawing against to_png's (a Reference
    or its pixels; see the module's text)."""
    ref = ref if isinstance(ref, Reference) else Reference(ref)
    a, b = crop(ref.pixels, rgb8(drawn))
    h, w = a.shape[:2]
    if (h, w) != ref.shape[:2]:  # the reader's page is a pixel smaller
        ref = Reference(a)
    out = {"ink": float(np.abs(ref.blurred - blurred(b)).max()) if a.size else 0.0}
    points = ref.flat & flat(b)
    out["colour"] = float(np.where(points, channel_max(np.abs(a.astype(np.int16) - b)), 0).max())
    out.update(offset=0.0, x=0.0, y=0.0)
    if ref.count:
        ma, ya, xa = ref.centres
        mb, yb, xb = centres(b, ref.at, ref.count)
        placed = ma > 255 * SMALL_MARK
        if placed.any():
            dy, dx = (yb - ya)[placed], (xb - xa)[placed]
            oy, ox = np.median(dy), np.median(dx)
            out["offset"] = float(max(abs(oy), abs(ox)))
            out["y"] = float(np.abs(dy - oy).max())
            out["x"] = float(np.abs(dx - ox).max())
    return out


def problems(ref, drawn, engine, kind="shapes"):
    """The measures of a drawing beyond the engine's margins, as text (empty when it agrees)."""
    margins = MARGINS[engine, kind]
    got = measure(ref, drawn)
    return [f"{key} {got[key]:.2f} > {margins[key]}" for key in margins if got[key] > margins[key]]
