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
engine and kind of page in MARGINS. The margins were measured on the suite's
own pages (see MARGINS), and test_readers_agree.py checks that they still
reject deliberate faults in every reader.
"""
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
# "text" (lines of text and math, which readers hint and place on their own
# pixel grid), "figure" (whole figures: rotated labels, dense data, many
# small glyphs) and "wide" (a page in larger units at 3.6 dpi). _LARGEST
# holds the largest value of each measure seen on the suite's own pages
# (test_readers_agree, test_pdf_drawing, test_pdf, test_pdf_tagged,
# test_svg_render; Debian 12: poppler 22.12, mupdf 1.21.1, Ghostscript
# 10.0.0, PDFium from pypdfium2, Chromium, librsvg 2.54), the comments say
# where; _margin adds the margin. test_readers_agree.py, test_pdf_drawing.py
# and test_svg_render.py show the faults each still catches.
_LARGEST = {
    # engine, kind: ink, colour, offset, x, y
    # ink: a clip edge a reader rounds to whole pixels (a chain of 300 clips
    # in test_pdf_drawing.py), image edges, the 2-dpi drawing of a page in
    # larger units; colour: 30 nested translucent layers
    ("poppler", "shapes"): (114, 4, 0.49, 0.92, 0.51),  # x: stamped markers; offset, y: groups
    ("mupdf", "shapes"): (50, 3, 0.02, 0.08, 0.05),
    ("gs", "shapes"): (93, 4, 0.15, 0.27, 0.19),
    ("pdfium", "shapes"): (78, 4, 0.16, 0.06, 0.02),
    ("chromium", "shapes"): (62, 2, 0.05, 0.06, 0.12),  # ink: square caps of dots
    ("rsvg", "shapes"): (16, 1, 0.0, 0.1, 0.05),  # test_svg_render.py; ink: caps
    # ink: mupdf's .notdef box (test_pdf_tagged.py)
    ("poppler", "text"): (101, 0, 0.92, 1.06, 1.24),  # x, y: math labels (snapped glyphs)
    ("mupdf", "text"): (45, 0, 0.09, 0.35, 0.44),
    ("gs", "text"): (161, 0, 0.46, 1.06, 0.65),  # ink: hinted Cyrillic stems
    ("pdfium", "text"): (90, 0, 0.38, 0.47, 0.59),
    ("chromium", "text"): (43, 0, 0.07, 0.19, 0.47),
    ("poppler", "figure"): (124, 2, 0.75, 1.54, 1.92),  # x, y: rotated tick labels
    ("mupdf", "figure"): (112, 2, 0.24, 0.33, 0.64),  # ink: dense scribbles
    ("gs", "figure"): (105, 2, 0.42, 0.95, 0.92),
    ("pdfium", "figure"): (86, 2, 0.26, 0.79, 1.12),
    ("chromium", "figure"): (56, 2, 0.22, 0.34, 0.68),
    # a page in larger units drawn at 3.6 dpi: its 400-point text is a few pixels
    ("mupdf", "wide"): (14, 0, 0.01, 0.08, 0.01),
    ("gs", "wide"): (155, 0, 1.26, 0.51, 0.18),
}
MEASURES = ("ink", "colour", "offset", "x", "y")


def _margin(key, value):
    """The largest value seen plus a margin: a third, and at least 10 levels
    of ink, 3 of colour and 0.25 px of position."""
    least = {"ink": 10, "colour": 3, "offset": 0.25, "x": 0.25, "y": 0.25}[key]
    return round(max(value * 4 / 3, value + least), 2)


MARGINS = {key: {m: _margin(m, v) for m, v in zip(MEASURES, values)} for key, values in _LARGEST.items()}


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
