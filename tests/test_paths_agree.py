"""Every reader of every format draws a path as the drawing rules say, at
any group scale: dots of zero-length subpaths, paths with points that are
not numbers, pens far wider than the page, fills reaching far off it.

Each case is a small scene whose drawing is known from the geometry alone.
to_png draws it; the PDF is drawn by poppler (pdftoppm and pdftocairo),
mupdf, Ghostscript and PDFium, the SVG by librsvg and Chromium, all at 144
dpi, and every drawing must show that geometry.
"""
import concurrent.futures
import decimal
import io
import math
import re
import shutil
import subprocess

import numpy as np
import pikepdf
import pytest
from PIL import Image

import _tessivor_core as tc
import pdf_engines
import svg_browser as browser

DPI = 144  # 2 device pixels per point
BLACK = (0, 0, 0, 255)
NAN = float("nan")

CASES = {}  # name -> (builder, check); check(drawing as ink in [0, 1], reader) -> list of faults


def case(name, check):
    def register(build):
        CASES[name] = (build, check)
        return build
    return register


def ink_box(ink):
    """Width and height (points) of the box of pixels at least half inked; None without any."""
    inked = ink >= 0.5
    xs, ys = np.nonzero(inked.any(axis=0))[0], np.nonzero(inked.any(axis=1))[0]
    return ((xs[-1] - xs[0] + 1) / 2, (ys[-1] - ys[0] + 1) / 2) if len(xs) else None


# ------------------------------------------------------------------ the cases

def dot_check(area):
    """A 14 pt dot or square: its box within a pixel of 14 pt each way, its
    ink within 6 % of its area. Readers' own round caps are polygons and
    their edges anti-aliased their own way: their dots hold 150 to 155 pt²
    of the exact 153.9, their squares 196 to 200 of 196. The faults drew a
    capsule (29.6 pt long, 370 pt² and more), a bar, nothing, a round cap
    as a coarse polygon (127 pt²) or a square 16 pt wide (224 pt²)."""
    def check(ink, reader):
        box = ink_box(ink)
        if box is None or max(abs(v - 14) for v in box) > 0.5:
            return [("box", box)]
        if abs(ink.sum() / 4 - area) > 0.06 * area:
            return [("ink", ink.sum() / 4)]
        return []
    return check


def dot(k, cap):
    # The pen's 14 points and the dot's place on the page, under a group scaling by k.
    s = tc.Scene(60, 40)
    s.begin_group(k, 0, 0, k, 0, 0)
    s.add_path([(30 / k, 20 / k), (30 / k, 20 / k)], stroke_color=BLACK, stroke_width=14 / k, cap=cap)
    s.end_group()
    return s


for _cap, _area in (("round", math.pi * 49), ("square", 196)):
    for _k in (1e-3, 1, 1e3, 1e6):
        case(f"a {_cap} dot under a group scaling {_k:g}", dot_check(_area))(lambda k=_k, c=_cap: dot(k, c))


def nothing(ink, reader):
    return [("ink", ink.sum() / 4)] if ink.sum() > 0 else []


@case("a path with a point that is not a number", nothing)
def _():
    s = tc.Scene(160, 120)
    s.add_path([(10, 10), (100, 100), (NAN, NAN), (150, 20)], stroke_color=BLACK, stroke_width=4)
    s.add_path([(10, 110), (NAN, 50), (150, 110)], fill_color=BLACK, close=True)
    # markers whose outline is not a number where they are placed
    s.add_markers_xform(np.array([40.0, 80.0]), np.array([40.0, 60.0]), 1, 0, 1, 0, "o", NAN, BLACK)
    return s


def page_check(ink, reader):
    # The whole page, but for anti-aliasing at a corner.
    return [("paper", int((ink < 0.5).sum()))] if (ink < 0.5).sum() > 4 else []


@case("a 1 pt line under a group scaling 3e38: a pen covering the page", page_check)
def _():
    s = tc.Scene(60, 40)
    s.begin_group(3e38, 0, 0, 3e38, 0, 0)
    s.add_path([(0, 0), (1, 1)], stroke_color=BLACK, stroke_width=1)
    s.end_group()
    return s


def edge_check(x, ink_left):
    """Ink on one side of x = x points across the page, paper on the other,
    but for the column of pixels the edge crosses (a fault moves it by the
    pen's width, or draws nothing)."""
    def check(ink, reader):
        c = int(x * 2)
        left, right = ink[:, :c - 1], ink[:, c + 1:]
        ink_side, paper_side = (left, right) if ink_left else (right, left)
        missing, stray = (1 - ink_side).sum(), paper_side.sum()
        return [("missing", missing), ("stray", stray)] if missing > 2 or stray > 2 else []
    return check


@case("a pen a billion points wide ending on the page", edge_check(30, False))
def _():
    s = tc.Scene(60, 40)
    s.add_path([(30, 20), (30 + 1e9, 20)], stroke_color=BLACK, stroke_width=2e9)
    return s


@case("a round cap 40,000 points wide across the page", edge_check(30, True))
def _():
    s = tc.Scene(60, 40)
    s.add_path([(30 - 20_000, 20), (-60_000, 20)], stroke_color=BLACK, stroke_width=40_000, cap="round")
    return s


@case("a triangle with corners at 1e30 around the page", page_check)
def _():
    s = tc.Scene(60, 40)
    s.add_path([(-1e30, -1e30), (1e30, -1e30), (0, 1e30)], fill_color=BLACK, close=True)
    return s


# ------------------------------------------------------------------ drawing

def decode(data):
    return np.asarray(Image.open(io.BytesIO(data)).convert("RGB")).astype(int)


def pdftocairo(path, dpi):
    root = path.with_name(path.stem + "-cairo")
    done = subprocess.run(["pdftocairo", "-png", "-r", str(dpi), "-singlefile", str(path), str(root)],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0 and done.stderr == "", done.stderr
    return decode(root.with_suffix(".png").read_bytes())



PDF_READERS = {"poppler": ("pdftoppm", pdf_engines.poppler), "cairo": ("pdftocairo", pdftocairo),
               "mupdf": ("mutool", pdf_engines.mupdf), "gs": ("gs", pdf_engines.ghostscript),
               "pdfium": (None, pdf_engines.pdfium)}



def have_pdfium():
    try:
        import pypdfium2  # noqa: F401
    except ImportError:
        return False
    return True


@pytest.fixture(scope="module")
def drawings(tmp_path_factory):
    """{(case, reader): ink in [0, 1]} for every case and every reader at hand."""
    folder = tmp_path_factory.mktemp("paths")
    scenes = {name: build() for name, (build, _) in CASES.items()}
    out = {(name, "png"): decode(s.to_png(dpi=DPI)) for name, s in scenes.items()}
    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for k, (name, s) in enumerate(scenes.items()):
            pdf = folder / f"case{k}.pdf"
            pdf.write_bytes(s.to_pdf())
            for reader, (program, draw) in PDF_READERS.items():
                if (shutil.which(program) if program else have_pdfium()):
                    jobs[name, reader] = pool.submit(draw, pdf, DPI)
            if shutil.which("rsvg-convert"):
                jobs[name, "rsvg"] = pool.submit(browser.rsvg, s.to_svg())
        chromium = next((p for b in browser.BROWSERS if (p := shutil.which(b))), None)
        if chromium:
            shots = browser.shots(chromium, scenes, {n: out[n, "png"].shape[:2] for n in scenes}, folder)
            out.update({(name, "chromium"): shot for name, shot in shots.items()})
        for key, job in jobs.items():
            out[key] = job.result()
    return {key: 1 - img.astype(float).mean(axis=2) / 255 for key, img in out.items()}


@pytest.mark.parametrize("name", list(CASES))
def test_every_reader_draws_what_the_drawing_rules_say(drawings, name):
    check = CASES[name][1]
    faults = {reader: check(ink, reader) for (n, reader), ink in drawings.items() if n == name}
    assert {reader: found for reader, found in faults.items() if found} == {}


def test_a_path_that_draws_nothing_keeps_its_numbers_in_svg():
    # Nothing is painted, and the numbers are written in their usual forms.
    svg = CASES["a path with a point that is not a number"][0]().to_svg()
    paths = [line for line in svg.splitlines() if line.startswith("<path")]
    assert len(paths) == 2
    for p in paths:
        assert 'fill="none"' in p and 'stroke="none"' in p and "NaN" in p, p
    marks = next(line for line in svg.splitlines() if line.startswith("<g fill"))
    assert 'fill="none"' in marks and 'stroke="none"' in marks, marks


@pytest.mark.parametrize("name", ["a 1 pt line under a group scaling 3e38: a pen covering the page",
                                  "a pen a billion points wide ending on the page",
                                  "a triangle with corners at 1e30 around the page"])
def test_far_geometry_is_written_in_numbers_of_the_page_size(name):
    """What shows on the page is handed to readers in numbers near its own
    size (readers lose a pen or a fill stated in numbers of 1e9 and more,
    each in its own way), in both vector formats."""
    s = CASES[name][0]()
    doc = pikepdf.open(io.BytesIO(s.to_pdf()))
    numbers = [abs(float(v)) for operands, _ in pikepdf.parse_content_stream(doc.pages[0]) for v in operands
               if isinstance(v, (int, float, decimal.Decimal))]
    svg = s.to_svg()
    for attr in re.findall(r' (?:d|stroke-width|transform)="([^"]*)"', svg):
        numbers += [abs(float(v)) for v in re.findall(r"-?\d+(?:\.\d+)?(?:e[-+]?\d+)?", attr)]
    assert numbers and max(numbers) < 1e5
