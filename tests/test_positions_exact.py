"""Content lands where its geometry says at any magnitude and group scale.

Each row is a small scene whose numbers a 32-bit reader cannot carry as
given (epoch seconds under a scaling group, a translation of a billion
points, images zoomed by 1e7 and more, groups scaling by 1e-6 and 1e6), with
edges whose exact place on the page is known from the geometry alone. The
vector files are drawn by the readers (poppler and mupdf for the PDF;
librsvg and Chromium for the SVG) at 144 dpi, and each edge must lie within
one device pixel of that place.
"""
import concurrent.futures
import io
import math
import shutil

import numpy as np
import pytest
from PIL import Image

import _tessivor_core as tc
import pdf_engines
import svg_browser as browser

DPI = 144  # 2 device pixels per point
PX = DPI / 72
WHITE, BLACK = (255, 255, 255, 255), (0, 0, 0, 255)
WINDOW = 8  # device pixels either side of an edge in which it is measured

ROWS = {}  # name -> (builder, [probes]); a probe: (along, at, exact, rising), in device pixels


def row(name, probes):
    def register(build):
        ROWS[name] = (build, probes)
        return build
    return register


def page(w=200, h=150):
    s = tc.Scene(w, h)
    s.add_path([(0, 0), (w, 0), (w, h), (0, h)], fill_color=WHITE, close=True)
    return s


def pixels(colors, width, height):
    return bytes(v for c in colors for v in c), width, height


def checker(n=8):
    """n x n pixels, black where column + row is even."""
    return pixels([BLACK if (i + j) % 2 == 0 else WHITE for j in range(n) for i in range(n)], n, n)


def x_edge(y, x, rising):
    """An edge crossing the pixel row y, exactly at column position x (points)."""
    return ("x", y * PX, x * PX, rising)


def y_edge(x, y, rising):
    return ("y", x * PX, y * PX, rising)


T0 = 1.7e9 + 37


@row("epoch seconds under a scaling group", [x_edge(75, 20, True), x_edge(75, 350, False)])
def _():
    s = page(400, 150)
    s.begin_group(0.05, 0, 0, 1, 20 - T0 * 0.05, 0)
    s.add_path([(T0, 75), (T0 + 6600, 75)], stroke_color=BLACK, stroke_width=4)
    s.end_group()
    return s


@row("an image a billion points away, moved back by its group", [x_edge(40, 10.25, True), x_edge(40, 50.25, False)])
def _():
    s = page()
    s.begin_group(1, 0, 0, 1, -1e9, 0)
    s.add_image(*pixels([BLACK], 1, 1), 1e9 + 10.25, 20, 40, 40)
    s.end_group()
    return s


def wide_image(reach):
    s = page()
    s.add_image(*pixels([BLACK, WHITE], 2, 1), -reach, 20, 2 * reach + 200, 40)
    return s


row("a 2 x 1 image from -1e9 to 1e9 + 200", [x_edge(40, 100, False)])(lambda: wide_image(1e9))
row("a 2 x 1 image from -1e10 to 1e10 + 200", [x_edge(40, 100, False)])(lambda: wide_image(1e10))


@row("markers and a clipped shape a billion points away, moved back by their group",
     [x_edge(60, 50, True), x_edge(60, 70, False), y_edge(60, 50, True), x_edge(95, 80, True),
      x_edge(95, 110, False)])
def _():
    s = page()
    s.begin_group(1, 0, 0, 1, -1e9, 0, clip=(1e9 + 10, 10, 100, 100))
    s.add_markers_xform([1e9 + 60], [60], 1, 0, 1, 0, "s", 20, BLACK)
    x = 1e9 + 80
    s.add_path([(x, 90), (x + 50, 90), (x + 50, 100), (x, 100)], fill_color=BLACK, close=True)
    s.end_group()
    return s


def text_at(x, group_move=0.0, size=24):
    s = page()
    if group_move:
        s.begin_group(1, 0, 0, 1, -group_move, 0)
    s.add_text(x + group_move, 80, "Tessivor", size)
    if group_move:
        s.end_group()
    return s


# Rows without probes are held to the same content drawn by the same reader
# at its place on the page (REFERENCES): the same ink box and nearly the same
# pixels.
REFERENCES = {}
row("text a billion points away, moved back by its group", [])(lambda: text_at(40, 1e9))
REFERENCES["text a billion points away, moved back by its group"] = lambda: text_at(40)


def turned(move):
    """A dashed line and a triangle under a group turned by 30 degrees, placed
    at (100, 75) inside a group that moves everything back by `move`."""
    s = page()
    if move:
        s.begin_group(1, 0, 0, 1, -move, -move)
    c, n = math.cos(math.pi / 6), math.sin(math.pi / 6)
    s.begin_group(c, n, -n, c, 100 + move, 75 + move)
    s.add_path([(-60, 0), (60, 0)], stroke_color=BLACK, stroke_width=3, dash=[6, 4])
    s.add_path([(0, -40), (30, 10), (-30, 10)], fill_color=BLACK, close=True)
    s.end_group()
    if move:
        s.end_group()
    return s


row("a turned group inside a group moved a billion points back", [])(lambda: turned(1e9))
REFERENCES["a turned group inside a group moved a billion points back"] = lambda: turned(0)


def turned_text(degrees, move):
    """Text in a group turned about the page's centre, inside which a group
    moves it back by `move` on both axes: turned, the far coordinates reach
    the device rows as well as the columns."""
    s = page()
    c, n = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    s.begin_group(c, n, -n, c, 100 - 100 * c + 75 * n, 75 - 100 * n - 75 * c)
    s.begin_group(1, 0, 0, 1, -move, -move)
    s.add_text(90 + move, 60 + move, "Tg", 16)
    s.end_group()
    s.end_group()
    return s


for _degrees in (25, 90):
    _name = f"text turned by {_degrees} degrees inside a group moved a billion points back"
    row(_name, [])(lambda d=_degrees: turned_text(d, 1e9))
    REFERENCES[_name] = lambda d=_degrees: turned_text(d, 0)


def scaled_group(k):
    """An image reaching off the page and a line, under a group scaling by k."""
    s = page()
    s.begin_group(k, 0, 0, k, 0, 0)
    s.add_image(*pixels([BLACK, WHITE], 2, 1), 20 / k, 20 / k, 280 / k, 40 / k)
    s.add_path([(100 / k, 120 / k), (180 / k, 120 / k)], stroke_color=BLACK, stroke_width=4 / k)
    s.end_group()
    return s


SCALED_GROUP = [x_edge(40, 20, True), x_edge(40, 160, False), x_edge(120, 180, False),
                y_edge(140, 118, True), y_edge(140, 122, False)]
row("a group scaling by 1e-6", SCALED_GROUP)(lambda: scaled_group(1e-6))
row("a group scaling by 1e6", SCALED_GROUP)(lambda: scaled_group(1e6))

# The corner of four pixels of a checker board at (100, 75): black above
# left and below right.
CORNER = [x_edge(37.5, 100, False), x_edge(112.5, 100, True), y_edge(50, 75, False), y_edge(150, 75, True)]


def zoomed_image(zoom):
    """8 x 8 pixels, each zoom points wide."""
    s = page()
    s.add_image(*checker(), 100 - 4 * zoom, 75 - 4 * zoom, 8 * zoom, 8 * zoom)
    return s


def zoomed_by_group(zoom):
    s = page()
    s.begin_group(zoom, 0, 0, zoom, 100 - 4 * zoom, 75 - 4 * zoom)
    s.add_image(*checker(), 0, 0, 8, 8)
    s.end_group()
    return s


for _zoom in (1e7, 1e8):
    row(f"an 8 x 8 image zoomed {_zoom:g} in its rectangle", CORNER)(lambda z=_zoom: zoomed_image(z))
for _zoom in (1e7, 3e7):
    row(f"an 8 x 8 image zoomed {_zoom:g} by a group", CORNER)(lambda z=_zoom: zoomed_by_group(z))


# ------------------------------------------------------------------ measuring

def edge(img, probe):
    """Where the edge of a probe lies in a drawing (an RGB array): the ink
    within WINDOW pixels of the exact place, as if it were one sharp step."""
    along, at, exact, rising = probe
    ink = 1 - img.astype(float).mean(axis=2) / 255
    lo, hi = int(round(exact)) - WINDOW, int(round(exact)) + WINDOW
    line = ink[int(at), lo:hi] if along == "x" else ink[lo:hi, int(at)]
    line = np.clip(line, 0, 1)
    return hi - line.sum() if rising else lo + line.sum()


def misplaced(img, probes):
    """[(probe, measured)] for the edges more than a pixel from their place."""
    out = []
    for p in probes:
        got = edge(img, p)
        if not abs(got - p[2]) <= 1:
            out.append((p[:3], round(got, 2)))
    return out


def decode(data):
    return np.asarray(Image.open(io.BytesIO(data)).convert("RGB")).astype(int)



READERS = ("png", "poppler", "mupdf", "rsvg", "chromium")


def ink_box(img):
    """The columns and rows holding ink (at least half covered): x0, x1, y0, y1."""
    ink = 1 - img.astype(float).mean(axis=2) / 255 >= 0.5
    xs, ys = np.nonzero(ink.any(axis=0))[0], np.nonzero(ink.any(axis=1))[0]
    return (xs[0], xs[-1], ys[0], ys[-1]) if len(xs) else None


def draw_all(names, folder):
    """{(name, reader): RGB pixels} for every row (and reference) and reader."""
    out = {}
    scenes = {name: ROWS[name][0]() for name in names}
    scenes.update({("reference", name): REFERENCES[name]() for name in names if name in REFERENCES})
    for name, s in scenes.items():
        out[name, "png"] = decode(s.to_png(dpi=DPI))  # also the page's size in pixels
    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for k, (name, s) in enumerate(scenes.items()):
            pdf = folder / f"row{k}.pdf"
            pdf.write_bytes(s.to_pdf())
            for engine in ("poppler", "mupdf"):
                if shutil.which({"poppler": "pdftoppm", "mupdf": "mutool"}[engine]):
                    jobs[name, engine] = pool.submit(pdf_engines.ENGINES[engine], pdf, DPI)
            if shutil.which("rsvg-convert"):
                jobs[name, "rsvg"] = pool.submit(browser.rsvg, s.to_svg())
        chromium = next((p for b in browser.BROWSERS if (p := shutil.which(b))), None)
        if chromium:
            shots = browser.shots(chromium, scenes, {n: out[n, "png"].shape[:2] for n in scenes}, folder)
            jobs.update({(name, "chromium"): shot for name, shot in shots.items()})
        for key, job in jobs.items():
            out[key] = job.result() if isinstance(job, concurrent.futures.Future) else job
    return out



@pytest.fixture(scope="module")
def drawings(tmp_path_factory):
    return draw_all(list(ROWS), tmp_path_factory.mktemp("positions"))


@pytest.mark.parametrize("name", list(ROWS))
def test_edges_land_within_a_pixel_of_the_geometry(drawings, name):
    wrong = {reader: misplaced(drawings[name, reader], ROWS[name][1])
             for reader in READERS if (name, reader) in drawings}
    if name in REFERENCES:
        for reader in READERS:
            if (name, reader) not in drawings:
                continue
            drawn, reference = drawings[name, reader], drawings[("reference", name), reader]
            got, want = ink_box(drawn), ink_box(reference)
            if got is None or max(abs(a - b) for a, b in zip(got, want)) > 1:
                wrong[reader].append(("ink box", got, want))
            # The same numbers reach the reader: the same pixels, give or
            # take the rounding of an anti-aliased edge.
            if np.abs(drawn - reference).mean() > 1:
                wrong[reader].append(("mean difference", np.abs(drawn - reference).mean()))
    assert {reader: found for reader, found in wrong.items() if found} == {}


@pytest.mark.parametrize("value", [9e-5, 3e-4, 0.0123, 0.0005])
def test_small_lengths_keep_their_digits_in_svg(value):
    """A dash list or a stroke width that three decimals would write as
    nearly or exactly 0 (drawn solid or not at all) keeps its digits."""
    s = page()
    s.add_path([(10, 40), (190, 40)], stroke_color=BLACK, stroke_width=value, dash=[value, value])
    svg = s.to_svg()
    width = float(svg.split('stroke-width="')[1].split('"')[0])
    dash = [float(v) for v in svg.split('stroke-dasharray="')[1].split('"')[0].split(",")]
    assert width == pytest.approx(value, rel=2e-3)
    assert dash == pytest.approx([value, value], rel=2e-3)


def table(names=None):
    """The measured place of every probe in every reader, for the notes."""
    import tempfile
    import pathlib
    names = names or list(ROWS)
    with tempfile.TemporaryDirectory() as d:
        drawn = draw_all(names, pathlib.Path(d))
    print("| row | exact | " + " | ".join(READERS) + " |")
    print("|---|---|" + "---|" * len(READERS))
    for name in names:
        for p in ROWS[name][1]:
            cells = []
            for reader in READERS:
                got = edge(drawn[name, reader], p) if (name, reader) in drawn else None
                cells.append("-" if got is None else f"{got:.1f}" + ("" if abs(got - p[2]) <= 1 else " ✗"))
            print(f"| {name}: {p[0]} edge at {p[1]:g} | {p[2]:g} | " + " | ".join(cells) + " |")
        if name in REFERENCES:
            cells = []
            for reader in READERS:
                got = ink_box(drawn[name, reader]) if (name, reader) in drawn else None
                want = ink_box(drawn[("reference", name), reader]) if (name, reader) in drawn else None
                ok = got is not None and max(abs(a - b) for a, b in zip(got, want)) <= 1
                cells.append(f"{got[0] - want[0]:+d}, {got[2] - want[2]:+d}" if got is not None else "none")
                cells[-1] += "" if ok else " ✗"
            print(f"| {name}: ink box moved by (x, y) | 0, 0 | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    table()


def epoch_image():
    """A black image from page x 100 to 140 pt under a stretch of 180 points
    a day, its x in epoch seconds."""
    k = 180 / 86400
    s = page()
    s.begin_group(k, 0, 0, 1, 10 - T0 * k, 0)
    s.add_image(*pixels([BLACK] * 4, 2, 2), T0 + 90 / k, 40, 40 / k, 40)
    s.end_group()
    return s


def test_an_image_under_an_epoch_stretch_fills_its_pixels_exactly(tmp_path):
    """Its edges lie on pixel boundaries (200 and 280 px): every reader fills
    columns 200 to 279, none a column early (a corner rounded to 32 bits
    times a matrix rounded to 32 bits landed a hair before 200 px, where
    readers that take the pixel an edge falls in started at 199)."""
    s = epoch_image()
    path = tmp_path / "epoch.pdf"
    path.write_bytes(s.to_pdf())
    drawn = {"png": decode(s.to_png(dpi=DPI))}
    for engine, draw in pdf_engines.ENGINES.items():
        if engine == "pdfium" or shutil.which({"poppler": "pdftoppm", "mupdf": "mutool", "gs": "gs"}[engine]):
            drawn[engine] = draw(path, DPI)
    if shutil.which("rsvg-convert"):
        drawn["rsvg"] = browser.rsvg(s.to_svg())
    columns = {}
    for reader, img in drawn.items():
        ink = np.nonzero(img[int(60 * PX)].mean(axis=1) < 128)[0]
        columns[reader] = (int(ink[0]), int(ink[-1])) if len(ink) else None
    assert columns == {reader: (200, 279) for reader in drawn}
