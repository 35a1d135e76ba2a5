"""Scene.to_pdf, checked with independent readers: qpdf, poppler's tools
(pdfinfo, pdffonts, pdftotext, pdftoppm), pypdf and fontTools."""
import io
import json
import math
import re
import subprocess
import threading

import numpy as np
import pypdf
import pytest
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.cffLib import FDArrayIndex, FDSelect, FontDict
from fontTools.cffLib.CFFToCFF2 import convertCFFToCFF2
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont
from PIL import Image

import _tessivor_core as tc
import drawing_compare
from child_process import run_fresh
from text_fixtures import FONTS, fonts_conf, make_font

RED, GREEN, BLUE, BLACK = (220, 30, 30, 255), (30, 160, 60, 255), (40, 60, 220, 255), (0, 0, 0, 255)


def tool(*args, path):
    return subprocess.run([*args, str(path)] + (["-"] if args[0] == "pdftotext" else []),
                          capture_output=True, text=True)


def save(tmp_path, pdf, name="out.pdf"):
    path = tmp_path / name
    path.write_bytes(pdf)
    return path


def qpdf_objects(path):
    out = subprocess.run(["qpdf", "--json", str(path)], capture_output=True, text=True, check=True).stdout
    objects = json.loads(out)["qpdf"][1]
    return {k: v.get("value", v.get("stream", {}).get("dict")) for k, v in objects.items()}


def content(pdf):
    return pypdf.PdfReader(io.BytesIO(pdf)).pages[0].get_contents().get_data().decode("latin-1")


def pdffonts(path):
    rows = tool("pdffonts", path=path).stdout.splitlines()[2:]
    # name, type (may hold blanks), encoding, emb, sub, uni, object id, generation
    return [re.match(r"(\S+)\s+(.+?)\s{2,}(\S+)\s+(yes|no)\s+(yes|no)\s+(yes|no)", r).groups() for r in rows]


def square(s, x, y, size, **kw):
    s.add_path([(x, y), (x + size, y), (x + size, y + size), (x, y + size)], close=True, **kw)


def gradient(width, height, alpha=255):
    y, x = np.mgrid[0:height, 0:width]
    rgba = np.stack([x * 255 // max(width - 1, 1), y * 255 // max(height - 1, 1),
                     np.full_like(x, 128), np.full_like(x, alpha)], axis=-1).astype(np.uint8)
    return rgba.tobytes()


# --- scenes --------------------------------------------------------------------------------

def scene_paths():
    s = tc.Scene(200, 120)
    square(s, 10, 10, 60, fill_color=BLUE, stroke_color=RED, stroke_width=4, join="miter")
    s.add_path([(90, 20), (180, 20), (180, 100), (90, 100)], fill_color=(30, 160, 60, 128), close=True,
               fill_rule="evenodd")
    s.add_path([(10, 100), (190, 110)], stroke_color=BLACK, stroke_width=2, dash=[6, 3], cap="square")
    s.add_line_xform([0, 1, 2, 3], [0, 2, 1, 3], 20, 20, -10, 90, RED, stroke_width=3)
    return s


def scene_image():
    s = tc.Scene(160, 100)
    s.add_image(gradient(40, 20), 40, 20, 10, 10, 80, 40)
    s.add_image(gradient(8, 8, alpha=128), 8, 8, 100, 10, 50, 50, flip_y=True)
    s.add_colormapped_image([i / 99 for i in range(100)], 10, 10, 0.0, 1.0, bytes(range(256)) * 4, True,
                            10, 60, 60, 30)
    return s


def scene_groups():
    s = tc.Scene(200, 150)
    s.begin_group(1, 0, 0, 1, 20, 10, clip=(0, 0, 80, 60), opacity=0.5)
    square(s, -20, -20, 90, fill_color=RED)
    s.end_group()
    s.begin_group(0.8, 0.3, -0.3, 0.8, 120, 20, clip_circle=(30, 30, 30))
    square(s, 0, 0, 70, fill_color=BLUE, stroke_color=BLACK, stroke_width=2)
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.25)
    square(s, 10, 10, 30, fill_color=GREEN)
    s.end_group()
    s.end_group()
    s.add_markers_xform([1, 2, 3, 4], [1, 3, 2, 4], 30, 0, -20, 140, "s", 8, GREEN, edge_color=BLACK)
    s.add_markers_xform_colored([1, 2, 3], [4, 4, 4], 40, 40, -20, 140, "o", 10, [RED, GREEN, BLUE])
    s.add_markers_xform_colored([5, 6], [5, 5], 20, 0, -20, 140, "x", 10, [RED, BLUE], edge_color=BLACK,
                                edge_width=2)
    return s


def scene_text():
    s = tc.Scene(240, 90)
    s.add_text(10, 30, "Plots & Axes 12", 18)
    s.add_text(10, 70, "x² + ∑ y", 20, color=(30, 30, 160, 255), font="math")
    return s


def scene_degenerate():
    nan, inf = float("nan"), float("inf")
    s = tc.Scene(100, 100)
    s.add_path([])
    s.add_path([(1, 1)], fill_color=RED, close=True)
    s.add_path([(0, 0), (nan, 5), (5, 5)], fill_color=RED)
    s.add_path([(0, 0), (1e39, 5), (5, 5)], stroke_color=RED)
    s.add_path([(-3e38, 200), (3e38, 205), (5, 205)], fill_color=RED)  # bounds overflow, off the page
    s.add_path([(0, 0), (50, 50)], stroke_color=RED, stroke_width=nan)
    s.add_path([(0, 0), (50, 50)], stroke_color=RED, stroke_width=-1)
    s.add_path([(0, 0), (50, 50)], stroke_color=RED, dash=[-1, 2])
    s.add_path([(0, 0), (50, 50)], stroke_color=RED, dash=[0, 0])
    s.add_path([(0, 0), (50, 50)], stroke_color=RED, dash=[nan, 2])
    s.add_image(b"\x00" * 15, 2, 2, 0, 0, 10, 10)
    s.add_image(gradient(2, 2), 2, 2, 0, 0, 0, 10)
    s.add_image(gradient(2, 2), 2, 2, nan, 0, 10, 10)
    s.add_image(b"", 0, 0, 0, 0, 10, 10)
    s.add_text(nan, 10, "gone", 10)
    s.add_text(10, 10, "", 10)
    s.add_text(10, 20, "zero", 0)
    s.add_text(10, 30, "tiny", 1e-30)
    s.add_text(10, 40, "huge", 1e30)
    s.add_markers_xform([], [], 1, 0, 1, 0, "o", 5, RED)
    s.add_markers_xform([1, 2], [1, 2], 1, 0, 1, 0, "o", nan, RED)
    s.add_markers_xform_colored([1], [1], 1, 0, 1, 0, "+", 5, [RED])  # open marker without edge
    s.begin_group(nan, 0, 0, 1, 0, 0)
    square(s, 0, 0, 10, fill_color=RED)
    s.end_group()
    s.begin_group(1, 0, 0, 1, inf, 0)
    square(s, 0, 0, 10, fill_color=RED)
    s.end_group()
    s.begin_group(0, 0, 0, 0, 0, 0, opacity=0.5)
    square(s, 0, 0, 10, fill_color=RED)
    s.end_group()
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, nan, 10), opacity=float("nan"))
    s.end_group()
    s.begin_group(1, 0, 0, 1, 0, 0, clip_circle=(0, 0, 1e300))
    s.end_group()
    return s


def scene_empty():
    return tc.Scene(100, 50)


def scene_deep():
    s = tc.Scene(100, 100)
    for _ in range(5000):
        s.begin_group(1, 0, 0, 1, 0.01, 0, opacity=0.99)
    square(s, 10, 10, 50, fill_color=RED)
    for _ in range(5000):
        s.end_group()
    return s


SCENES = {"paths": scene_paths, "image": scene_image, "groups": scene_groups, "text": scene_text,
          "degenerate": scene_degenerate, "empty": scene_empty, "deep": scene_deep}


@pytest.mark.parametrize("name", SCENES)
@pytest.mark.parametrize("tagged", [False, True])
def test_files_pass_qpdf_and_poppler(tmp_path, name, tagged):
    pdf = SCENES[name]().to_pdf(tagged=tagged, title="T" if tagged else None)
    assert pdf.startswith(b"%PDF-1.7\n")
    path = save(tmp_path, pdf)
    check = tool("qpdf", "--check", path=path)
    assert check.returncode == 0, check.stdout + check.stderr
    assert "No syntax or stream encoding errors" in check.stdout
    info = tool("pdfinfo", path=path)
    assert info.returncode == 0 and info.stderr == "", info.stderr
    assert re.search(r"^PDF version:\s+1\.7$", info.stdout, re.M)
    assert re.search(r"^Pages:\s+1$", info.stdout, re.M)
    raster = subprocess.run(["pdftoppm", "-r", "18", "-png", str(path)], capture_output=True)
    assert raster.returncode == 0 and raster.stderr == b"", raster.stderr


def test_page_is_the_scene_size_with_the_origin_at_the_top_left(tmp_path):
    s = tc.Scene(300.5, 120)
    square(s, 0, 0, 20, fill_color=BLACK)  # the top-left corner
    path = save(tmp_path, s.to_pdf())
    assert re.search(r"^Page size:\s+300\.5 x 120 pts$", tool("pdfinfo", path=path).stdout, re.M)
    page = render_pdf(path)
    assert page[5, 5].max() < 40 and page[-5, 5].min() > 200 and page[5, -5].min() > 200


# --- tagging and metadata ------------------------------------------------------------------

def info_fields(path):
    return dict(re.findall(r"^(\w[\w ]*?):\s+(.*)$", tool("pdfinfo", path=path).stdout, re.M))


def test_tagged_output_has_one_figure_with_alt_text_and_metadata(tmp_path):
    pdf = scene_paths().to_pdf(tagged=True, title="Sales, 2025 — Ünïcode", alt="Bars: sales by month")
    fields = info_fields(save(tmp_path, pdf))
    assert fields["Tagged"] == "yes"
    assert fields["Title"] == "Sales, 2025 — Ünïcode"
    assert fields["Producer"] == "tessivor"
    assert "Creator" not in fields and "Author" not in fields
    reader = pypdf.PdfReader(io.BytesIO(pdf))
    root = reader.trailer["/Root"]
    assert root["/Lang"] == "en"
    assert root["/MarkInfo"]["/Marked"] == True  # noqa: E712 (a PDF boolean)
    tree = root["/StructTreeRoot"]
    (figure,) = tree["/K"]
    figure = figure.get_object()
    assert figure["/S"] == "/Figure" and figure["/Alt"] == "Bars: sales by month"
    assert figure["/K"] == 0 and figure["/Pg"].get_object() == reader.pages[0].get_object()
    assert [x.get_object() for x in tree["/ParentTree"]["/Nums"][1]] == [figure]
    assert reader.pages[0]["/StructParents"] == 0
    text = content(pdf)
    assert text.split("\n")[1] == "/Figure<</MCID 0>>BDC" and text.rstrip().endswith("EMC")
    # qpdf sees the same element and its text.
    objects = qpdf_objects(save(tmp_path, pdf))
    figures = [v for v in objects.values() if isinstance(v, dict) and v.get("/S") == "/Figure"]
    assert len(figures) == 1 and figures[0]["/Alt"] == "u:Bars: sales by month"


def test_tagged_defaults_and_untagged_output(tmp_path):
    tagged = scene_empty().to_pdf(tagged=True)
    fields = info_fields(save(tmp_path, tagged, "t.pdf"))
    # A tagged file always has a title: without one given, the figure's description.
    assert fields["Tagged"] == "yes" and fields["Producer"] == "tessivor" and fields["Title"] == "figure"
    (figure,) = pypdf.PdfReader(io.BytesIO(tagged)).trailer["/Root"]["/StructTreeRoot"]["/K"]
    assert figure.get_object()["/Alt"] == "figure"

    # Without tagged, the title and the alt text are ignored: no structure, no metadata.
    plain = scene_paths().to_pdf(title="ignored", alt="ignored")
    assert plain == scene_paths().to_pdf()
    fields = info_fields(save(tmp_path, plain, "p.pdf"))
    assert fields["Tagged"] == "no" and "Title" not in fields and "Producer" not in fields
    reader = pypdf.PdfReader(io.BytesIO(plain))
    root = reader.trailer["/Root"]
    assert "/StructTreeRoot" not in root and "/MarkInfo" not in root and "/Lang" not in root
    assert "/Info" not in reader.trailer
    assert b"ignored" not in plain and b"BDC" not in plain


# --- markers -------------------------------------------------------------------------------

def forms(objects):
    return [v for v in objects.values() if isinstance(v, dict) and v.get("/Subtype") == "/Form"]


def test_uniform_marker_set_is_one_form_placed_per_marker(tmp_path):
    rng = np.random.default_rng(1)
    s = tc.Scene(400, 300)
    s.add_markers_xform(rng.uniform(0, 1, 10_000), rng.uniform(0, 1, 10_000), 380, 10, -280, 290, "o", 4,
                        (31, 119, 180, 200), edge_color=BLACK, edge_width=0.5)
    pdf = s.to_pdf()
    (form,) = forms(qpdf_objects(save(tmp_path, pdf)))
    assert "/Group" not in form
    assert content(pdf).count(" Do\n") == 10_000
    # The outline is in the form once, not in the page.
    assert content(pdf).count(" c\n") == 0


def test_colored_markers_draw_one_marker_per_color(tmp_path):
    s = tc.Scene(100, 100)
    s.add_markers_xform_colored([1, 2, 3, 4, 5], [1, 2, 3, 4, 5], 10, 0, 10, 0, "^", 6,
                                [RED, GREEN, (40, 60, 220, 100)])
    pdf = s.to_pdf()
    page = content(pdf)
    assert page.count(" Do\n") == 3
    for c in (RED, GREEN):
        assert " ".join(fmt(v / 255) for v in c[:3]) + " rg" in page
    assert len(forms(qpdf_objects(save(tmp_path, pdf)))) == 1


def test_colored_open_markers_carry_their_colors_on_the_stroke(tmp_path):
    s = tc.Scene(100, 60)
    s.add_markers_xform_colored([1, 2], [1, 1], 30, 10, 0, 30, "+", 20, [RED, BLUE], edge_color=BLACK,
                                edge_width=3)
    pdf = s.to_pdf()
    page = content(pdf)
    assert " ".join(fmt(v / 255) for v in RED[:3]) + " RG" in page and " rg" not in page
    img = render_pdf(save(tmp_path, pdf))
    red, blue = img[30, 40], img[30, 70]
    assert red[0] > 150 and red[2] < 100 and blue[2] > 150 and blue[0] < 100


def fmt(v):
    """A colour channel as the writer prints it: the shortest digits of the 32-bit value."""
    s = repr(float(np.float32(v)))
    for digits in range(1, 10):
        short = f"{float(np.float32(v)):.{digits}g}"
        if np.float32(short) == np.float32(v):
            s = short
            break
    return s.rstrip("0").rstrip(".") if "." in s else s


# --- groups, strokes, degenerate content ---------------------------------------------------

def test_group_layers_transforms_and_clips(tmp_path):
    s = tc.Scene(100, 100)
    s.begin_group(1, 0, 0, 1, 0, 0)  # adds nothing
    square(s, 0, 0, 10, fill_color=RED)
    s.end_group()
    assert "cm" not in content(s.to_pdf()).split("\n", 1)[1] and "q\n" not in content(s.to_pdf())

    # An opacity of 0 or less hides the group, which is left out whole as the PNG and SVG
    # exports leave it out; NaN and 1 or more make no layer.
    for opacity, layers in [(0.5, 1), (0.0, 0), (-0.5, 0), (float("nan"), 0), (1.0, 0), (2.0, 0)]:
        s = tc.Scene(100, 100)
        s.begin_group(1, 0, 0, 1, 0, 0, opacity=opacity)
        square(s, 10, 10, 50, fill_color=RED)
        s.end_group()
        pdf = s.to_pdf()
        objects = qpdf_objects(save(tmp_path, pdf))
        groups = [f for f in forms(objects) if f.get("/Group", {}).get("/S") == "/Transparency"]
        assert len(groups) == layers, opacity
        if opacity <= 0:
            assert " l\n" not in content(pdf) and " Do" not in content(pdf), opacity
        img = render_pdf(save(tmp_path, pdf))
        expected = 255 - round(max(opacity, 0) * (255 - 30)) if opacity < 1 else 30
        assert abs(int(img[30, 30][1]) - expected) <= 3, opacity  # the green channel of red over white


def test_clip_and_transform_cut_the_drawing(tmp_path):
    s = tc.Scene(100, 100)
    s.begin_group(2, 0, 0, 2, 10, 10, clip=(0, 0, 10, 10))
    square(s, 0, 0, 40, fill_color=BLACK)
    s.end_group()
    img = render_pdf(save(tmp_path, s.to_pdf()))
    assert img[20, 20].max() < 40 and img[35, 35].min() > 200 and img[5, 5].min() > 200


# (dash list, cap): the dash operators written for a 50-point line, as drawn.
DASHES_WRITTEN = [
    ([3, 1, 1], "butt", ["[3 1 1 3 1 1] 0 d"]),  # odd: repeated to make it even
    ([3, 0, 2, 1], "butt", ["[5 1] 0 d"]),  # dashes with no gap between them are one
    ([2.5, 0], "butt", []),  # no gap at all: solid
    *[(invalid, "butt", []) for invalid in ([-1, 2], [0, 0], [math.nan, 1], [math.inf, 1], [1e-5, 1e-5])],
    # A dash of length 0 is written a hair long (PDFium would make it 0.1 long); with butt
    # caps it is nothing, and a pattern of nothing but such dashes writes no stroke.
    ([0, 6, 2, 3], "round", ["[0.001 5.999 2 3] 0 d"]),
    ([0, 6, 2, 3], "square", ["[0.001 5.999 2 3] 0 d"]),
    ([0, 6, 2, 3], "butt", ["[2 9] 5 d"]),
    ([0, 6], "round", ["[0.001 5.999] 0 d"]),
    ([0, 6], "butt", None),
    # The end of the list meets its start: a gap of 0 there joins the last dash to the first,
    # the pattern beginning within the joined dash.
    ([3, 1, 2, 0], "butt", ["[5 1] 2 d"]),
    ([0, 6, 0, 0], "round", ["[0.001 5.999] 0 d"]),
    ([2, 0, 0, 4], "square", ["[2.001 3.999] 0 d"]),
    # Entries at the extremes: a dash shorter than a hair is one; an entry longer than the
    # path (71 points) is cut to the next power of two; a gap shorter than a hair joins its dashes.
    ([1e-40, 2], "round", ["[0.001 1.999] 0 d"]),
    ([3e38, 1], "butt", ["[128 1] 0 d"]),
    ([1, 3e38], "butt", ["[1 128] 0 d"]),
    ([4, 1e-30, 2, 3], "round", ["[6 3] 0 d"]),
    # ... and, caps or not, an entry below the period's 32-bit resolution is 0.
    ([1e-40, 2], "butt", None),
    ([2, 1e-40], "butt", []),
    ([1e-30, 1e-30, 5, 5], "butt", ["[5 5] 0 d"]),
]


@pytest.mark.parametrize("dash, cap, written", DASHES_WRITTEN)
def test_dashes_are_written_as_drawn(dash, cap, written):
    s = tc.Scene(50, 50)
    s.add_path([(0, 0), (50, 50)], stroke_color=RED, stroke_width=3, dash=dash, cap=cap)
    ops = content(s.to_pdf())
    if written is None:  # nothing shows: no stroke at all
        assert "\nS" not in ops
    else:
        assert re.findall(r"\[[^\]]*\] \S+ d", ops) == written


def test_non_finite_content_is_skipped():
    nan = float("nan")
    s = tc.Scene(100, 100)
    s.add_markers_xform([1, nan, 3, 4], [1, 2, nan, 4], 10, 0, 10, 0, "s", 4, RED)
    s.add_path([(0, 0), (nan, 1), (2, 2)], fill_color=RED)
    for matrix in [(1, 0, nan, 1, 0, 0), (1, 0, 0, 1, 1e39, 0)]:  # 1e39 is infinite as a 32-bit float
        s.begin_group(*matrix)
        square(s, 0, 0, 10, fill_color=BLUE)
        s.end_group()
    page = content(s.to_pdf())
    assert page.count(" Do\n") == 2  # the markers whose mapped position is finite
    assert "nan" not in page.lower() and "inf" not in page.lower()
    assert "\nf\n" not in page  # neither the broken path nor the groups' squares


def test_open_groups_are_not_drawn_until_ended():
    s = tc.Scene(100, 100)
    s.begin_group(1, 0, 0, 1, 0, 0)
    square(s, 0, 0, 10, fill_color=RED)
    assert "\nf\n" not in content(s.to_pdf())
    s.end_group()
    assert "\nf\n" in content(s.to_pdf())


# --- images --------------------------------------------------------------------------------

def images(pdf):
    reader = pypdf.PdfReader(io.BytesIO(pdf))
    xobjects = reader.pages[0]["/Resources"]["/XObject"]
    return [x.get_object() for x in xobjects.values() if x.get_object()["/Subtype"] == "/Image"]


def test_images_get_a_soft_mask_only_when_translucent():
    rng = np.random.default_rng(5)
    noisy = rng.integers(0, 256, (30, 40, 4), dtype=np.uint8)
    noisy[..., 3] = np.maximum(noisy[..., 3], 1)
    s = tc.Scene(100, 100)
    s.add_image(gradient(40, 30), 40, 30, 0, 0, 40, 30)  # one pixel per point at 72 dpi: kept as it is
    s.add_image(noisy.tobytes(), 40, 30, 50, 0, 40, 30)
    opaque, translucent = images(s.to_pdf(dpi=72))
    assert "/SMask" not in opaque
    assert translucent["/SMask"].get_object()["/ColorSpace"] == "/DeviceGray"
    # The decoded samples (undoing the per-row filters) are the image's own pixels, row 0 first.
    rgb = np.frombuffer(opaque.get_data(), np.uint8).reshape(30, 40, 3)
    assert (rgb == np.frombuffer(gradient(40, 30), np.uint8).reshape(30, 40, 4)[..., :3]).all()
    assert (np.frombuffer(translucent.get_data(), np.uint8).reshape(30, 40, 3) == noisy[..., :3]).all()
    alpha = np.frombuffer(translucent["/SMask"].get_object().get_data(), np.uint8).reshape(30, 40)
    assert (alpha == noisy[..., 3]).all()


@pytest.mark.parametrize("before", [
    lambda s: s.add_path([(0, 0), (10, 0), (10, 10)], fill_color=(255, 0, 0, 30), close=True),
    lambda s: s.add_text(5, 10, "a", 8, color=(255, 0, 0, 30)),
    lambda s: s.add_markers_xform_colored([0], [0], 1, 5, 1, 5, "o", 4, [(255, 0, 0, 30)]),
    lambda s: s.add_markers_xform([0], [0], 1, 5, 1, 5, "o", 4, (255, 0, 0, 30)),
], ids=["path", "text", "colored markers", "markers"])
def test_an_opaque_image_is_opaque_whatever_was_drawn_before(tmp_path, before):
    s = tc.Scene(100, 60)
    before(s)
    s.add_image(bytes([0, 0, 0, 255]) * 4, 2, 2, 50, 20, 30, 30)
    assert render_pdf(save(tmp_path, s.to_pdf()))[35, 65].max() < 10


@pytest.mark.parametrize("dpi,size", [(200, (278, 139)), (0, (278, 139)), (-5, (278, 139)),
                                      (float("nan"), (278, 139)), (72, (100, 50)), (2000, (1000, 500))])
def test_embedded_image_size_follows_the_dpi(dpi, size):
    s = tc.Scene(200, 100)
    s.add_image(gradient(1000, 500), 1000, 500, 0, 0, 100, 50)
    (image,) = images(s.to_pdf(dpi=dpi))
    assert (image["/Width"], image["/Height"]) == size


def test_image_under_a_scaling_group_gets_more_pixels():
    s = tc.Scene(200, 100)
    s.begin_group(2, 0, 0, 2, 0, 0)
    s.add_image(gradient(1000, 500), 1000, 500, 0, 0, 50, 25)
    s.end_group()
    (image,) = images(s.to_pdf(dpi=100))
    assert (image["/Width"], image["/Height"]) == (139, 69)


# --- errors and arguments ------------------------------------------------------------------

@pytest.mark.parametrize("width,height,message", [
    (0, 100, "0 x 100"), (100, -1.5, "100 x -1.5"), (float("nan"), 10, "NaN x 10"),
    (10, float("inf"), "10 x inf"), (1e39, 10, "1000000000000000000000000000000000000000 x 10"),
    (1e-46, 10, "0.0000000000000000000000000000000000000000000001 x 10"),
])
def test_unusable_page_sizes_raise(width, height, message):
    with pytest.raises(ValueError, match=f"^figure size must be positive, got {re.escape(message)} pt$"):
        tc.Scene(width, height).to_pdf()


def test_subnormal_page_sizes_pass():
    assert tc.Scene(1e-40, 10).to_pdf().startswith(b"%PDF-1.7")


def test_argument_errors():
    s = tc.Scene(10, 10)
    with pytest.raises(TypeError, match="dpi"):
        s.to_pdf(dpi=None)
    with pytest.raises(TypeError, match="^argument 'tagged': 'int' object is not an instance of 'bool'$"):
        s.to_pdf(tagged=1)
    with pytest.raises(TypeError, match="^argument 'title': 'bytes' object is not an instance of 'str'$"):
        s.to_pdf(True, b"x")
    with pytest.raises(TypeError):
        s.to_pdf(False, None, None, 72.0, 1)
    assert s.to_pdf(np.bool_(True), alt="a", dpi=np.float64(72)).startswith(b"%PDF-1.7")


def test_export_while_a_builder_holds_the_scene_is_refused_before_the_arguments():
    s = tc.Scene(10, 10)
    errors = []

    class Exports:
        def __float__(self):
            for call in (lambda: s.to_pdf(), lambda: s.to_pdf(tagged=1, dpi=None)):
                with pytest.raises(RuntimeError) as info:
                    call()
                errors.append(str(info.value))
            return 1.0

    s.add_path([], stroke_width=Exports())
    assert errors == ["Already mutably borrowed"] * 2


def test_exports_run_concurrently_and_agree():
    s = scene_groups()
    expected = s.to_pdf(tagged=True)
    results = []
    threads = [threading.Thread(target=lambda: results.append(s.to_pdf(tagged=True))) for _ in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [expected] * 6


# --- raster comparison ---------------------------------------------------------------------

def render_pdf(path, dpi=72):
    root = path.with_suffix("")
    subprocess.run(["pdftoppm", "-r", str(dpi), "-png", "-singlefile", str(path), str(root)], check=True)
    return np.asarray(Image.open(root.with_suffix(".png")).convert("RGB")).astype(int)


# The degenerate scene shows only its three solid strokes (dash lists PDF cannot say), as
# the raster renderer draws them; everything else in it is skipped by both.
@pytest.mark.parametrize("name,kind", [("paths", "shapes"), ("image", "shapes"), ("groups", "shapes"),
                                       ("text", "text"), ("degenerate", "shapes")])
def test_pdf_renders_like_the_png_export(tmp_path, name, kind):
    s = SCENES[name]()
    png = np.asarray(Image.open(io.BytesIO(s.to_png(dpi=72))).convert("RGB")).astype(int)
    pdf = render_pdf(save(tmp_path, s.to_pdf()))
    assert png.shape == pdf.shape
    assert np.abs(png - 255).mean() > 1  # ink to compare
    assert drawing_compare.problems(png, pdf, "poppler", kind) == []


# --- text and fonts ------------------------------------------------------------------------

def test_text_runs_extract_as_their_text(tmp_path):
    s = tc.Scene(400, 120)
    s.add_text(10, 30, "Quarterly revenue (€) — 2025", 16)
    s.add_text(10, 60, "∫ f(x) dx ≤ ∑ a", 16, font="math")
    s.add_text(10, 90, "Bold label", 16, font="bold")
    path = save(tmp_path, s.to_pdf())
    lines = [l.strip() for l in tool("pdftotext", "-layout", path=path).stdout.splitlines() if l.strip()]
    assert lines == ["Quarterly revenue (€) — 2025", "∫ f(x) dx ≤ ∑ a", "Bold label"]
    # pypdf, another reader of the text maps, agrees.
    assert pypdf.PdfReader(path).pages[0].extract_text().splitlines() == lines


@pytest.mark.parametrize("font", ["body", "math"])  # a TrueType and a CFF face
def test_a_character_without_a_glyph_shows_the_faces_notdef_box_as_in_png(tmp_path, font):
    s = tc.Scene(120, 50)
    s.add_text(10, 40, "\U0010FFFD\U0010FFFD", 36, font=font)
    assert s.missing_glyphs("\U0010FFFD", font=font) == ["\U0010FFFD"]
    png = np.asarray(Image.open(io.BytesIO(s.to_png(dpi=72))).convert("RGB")).astype(int)
    pdf = render_pdf(save(tmp_path, s.to_pdf()))
    assert np.abs(png - 255).mean() > 3
    # The same boxes, their thin sides anti-aliased a little differently.
    assert drawing_compare.problems(png, pdf, "poppler", "text") == []


def test_a_font_is_embedded_once_per_export(tmp_path):
    s = tc.Scene(200, 100)
    for i in range(5):
        s.add_text(10, 15 + 15 * i, f"line {i}", 10)
    rows = pdffonts(save(tmp_path, s.to_pdf()))
    assert len(rows) == 1


def test_truetype_and_cff_faces_embed_as_subset_cid_fonts(tmp_path):
    s = tc.Scene(200, 100)
    s.add_text(10, 30, "Axis", 12)
    s.add_text(10, 60, "xyz", 12, font="math")  # the CFF math face
    pdf = s.to_pdf()
    rows = pdffonts(save(tmp_path, pdf))
    assert [(r[1], r[2], r[3], r[4], r[5]) for r in rows] == [
        ("CID TrueType", "Identity-H", "yes", "yes", "yes"), ("CID Type 0C", "Identity-H", "yes", "yes", "yes")]
    assert re.fullmatch(r"[A-Z]{6}\+LiberationSans", rows[0][0])
    assert re.fullmatch(r"[A-Z]{6}\+FiraMath-Regular", rows[1][0])
    # The embedded programs are real fonts, subset to the glyphs drawn and renumbered: each code
    # shown is the subset's glyph id, whose outline is the original glyph's.
    reader = pypdf.PdfReader(io.BytesIO(pdf))
    fonts = {f.get_object()["/BaseFont"].split("+")[1]: f.get_object()
             for f in reader.pages[0]["/Resources"]["/Font"].values()}
    descendant = fonts["LiberationSans"]["/DescendantFonts"][0].get_object()
    assert descendant["/CIDToGIDMap"] == "/Identity"
    program = descendant["/FontDescriptor"].get_object()["/FontFile2"].get_object().get_data()
    subset = TTFont(io.BytesIO(program))
    original = TTFont(_font_path("LiberationSans-Regular.ttf"))
    assert len(program) < 0.05 * len(_font_path("LiberationSans-Regular.ttf").read_bytes())
    assert subset.getGlyphOrder()[0] == ".notdef" and len(subset.getGlyphOrder()) == 1 + len(set("Axis"))
    codes = [int(h[i:i + 4], 16) for h in re.findall(r"<([0-9A-F]+)>", content(pdf).split("Tf", 1)[1].split("ET")[0])
             for i in range(0, len(h), 4)]
    assert len(codes) == 4 and 0 not in codes
    cmap = original.getBestCmap()
    for ch, code in zip("Axis", codes):
        theirs = original["glyf"][cmap[ord(ch)]]
        ours = subset["glyf"][subset.getGlyphOrder()[code]]
        assert ours.numberOfContours == theirs.numberOfContours > 0
        assert (ours.xMin, ours.yMin, ours.xMax, ours.yMax) == (theirs.xMin, theirs.yMin, theirs.xMax, theirs.yMax)
    cff = fonts["FiraMath-Regular"]["/DescendantFonts"][0].get_object()["/FontDescriptor"].get_object()["/FontFile3"]
    assert cff.get_object()["/Subtype"] == "/CIDFontType0C"


def _font_path(name):
    return FONTS / name


def make_cff_font(family, chars, cff2=False, cid_keyed=False):
    """A CFF font whose glyphs are boxes of different heights; as CFF2, or CID-keyed with
    CIDs that differ from the glyph ids."""
    names = [".notdef"] + [f"cid{700 + 7 * i:05d}" if cid_keyed else f"uni{ord(c):04X}" for i, c in enumerate(chars)]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({ord(c): n for c, n in zip(chars, names[1:])})
    charstrings = {}
    for i, n in enumerate(names):
        pen = T2CharStringPen(600, None)
        if n not in (".notdef", "uni0020"):
            pen.moveTo((50, 0))
            pen.lineTo((550, 0))
            pen.lineTo((550, 300 + 30 * i))
            pen.lineTo((50, 300 + 30 * i))
            pen.closePath()
        charstrings[n] = pen.getCharString()
    ps = family.replace(" ", "") + "-Regular"
    fb.setupCFF(ps, {"FullName": family}, charstrings, {})
    fb.setupHorizontalMetrics({n: (600, 50) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular", "psName": ps})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    if cff2:
        convertCFFToCFF2(fb.font)
    if cid_keyed:
        top = fb.font["CFF "].cff.topDictIndex[0]
        fd = FontDict()
        fd.setCFF2(False)
        fd.Private = top.Private
        top.FDArray = FDArrayIndex()
        top.FDArray.append(fd)
        top.FDSelect = FDSelect()
        top.FDSelect.format = 3
        top.FDSelect.gidArray = [0] * len(names)
        top.CharStrings.fdArray, top.CharStrings.fdSelect = top.FDArray, top.FDSelect
        top.ROS = ("Adobe", "Identity", 0)
        top.CIDCount = 700 + 7 * len(chars)
        top.rawDict.pop("Private", None)
        del top.Private
    out = io.BytesIO()
    fb.font.save(out)
    return out.getvalue()


def make_ligature_font(family):
    """A TrueType font with an "fi" ligature and "a" shaped as two glyphs (a, b)."""
    names = [".notdef", "space", "f", "i", "a", "b", "f_i"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({32: "space", ord("f"): "f", ord("i"): "i", ord("a"): "a", ord("b"): "b"})
    glyphs = {}
    for k, n in enumerate(names):
        pen = TTGlyphPen(None)
        if n not in (".notdef", "space"):
            pen.moveTo((50, 0))
            pen.lineTo((50, 200 + 80 * k))
            pen.lineTo((450, 200 + 80 * k))
            pen.lineTo((450, 0))
            pen.closePath()
        glyphs[n] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (500, 50) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    ps = family.replace(" ", "") + "-Regular"
    fb.setupNameTable({"familyName": family, "styleName": "Regular", "psName": ps})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    addOpenTypeFeaturesFromString(fb.font, """
        languagesystem DFLT dflt; languagesystem latn dflt;
        feature ccmp { sub a by a b; } ccmp;
        feature liga { sub f i by f_i; } liga;
    """)
    out = io.BytesIO()
    fb.font.save(out)
    return out.getvalue()


@pytest.fixture(scope="module")
def fixture_pdfs(tmp_path_factory):
    """PDFs drawn in fixture faces: a collection's second face, a CFF2 face, a CID-keyed CFF
    face and a face with a ligature and a one-to-many substitution; each with a PNG of the
    same scene."""
    tmp = tmp_path_factory.mktemp("pdf_fonts")
    fonts = tmp / "fonts"
    fonts.mkdir()
    collection = TTCollection()
    collection.fonts = [TTFont(io.BytesIO(make_font(family="Pair First"))),
                        TTFont(io.BytesIO(make_font(family="Pair Second", chars="abcdefg ")))]
    collection.save(str(fonts / "pair.ttc"))
    (fonts / "variable.otf").write_bytes(make_cff_font("Fixture Two", "abcxyzH ", cff2=True))
    (fonts / "cid.otf").write_bytes(make_cff_font("Fixture Cid", "abcxyzH ", cid_keyed=True))
    (fonts / "liga.ttf").write_bytes(make_ligature_font("Fixture Liga"))
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp / "fonts.conf", dirs=[fonts]))}
    code = f"""
import pathlib
out = pathlib.Path({str(tmp)!r})
result = {{}}
for family, text, name in [("Pair Second", "bad face", "collection"), ("Fixture Two", "abc xyz", "cff2"),
                           ("Fixture Liga", "fia b if", "liga"), ("Fixture Cid", "zyx cab", "cid")]:
    tc.set_sans_serif([family])
    result[name] = tc.resolved_font_name()
    s = tc.Scene(160, 40)
    s.add_text(8, 28, text, 20, color=(20, 20, 20, 255))
    (out / (name + ".pdf")).write_bytes(s.to_pdf())
    (out / (name + ".png")).write_bytes(s.to_png(dpi=72))
"""
    resolved, _, _ = run_fresh(code, env=env)
    assert resolved == {"collection": "Pair Second", "cff2": "Fixture Two", "liga": "Fixture Liga",
                        "cid": "Fixture Cid"}
    return tmp


def test_face_of_a_collection_embeds_as_a_subset_font(fixture_pdfs):
    path = fixture_pdfs / "collection.pdf"
    ((name, kind, _, emb, sub, uni),) = pdffonts(path)
    assert re.fullmatch(r"[A-Z]{6}\+PairSecond-Regular", name)
    assert (kind, emb, sub, uni) == ("CID TrueType", "yes", "yes", "yes")
    assert tool("pdftotext", path=path).stdout.strip() == "bad face"
    reader = pypdf.PdfReader(path)
    (font,) = reader.pages[0]["/Resources"]["/Font"].values()
    descriptor = font.get_object()["/DescendantFonts"][0].get_object()["/FontDescriptor"].get_object()
    program = TTFont(io.BytesIO(descriptor["/FontFile2"].get_object().get_data()))
    assert program["name"].getDebugName(1) == "Pair Second"


def test_cff2_face_falls_back_to_type3_from_its_outlines(fixture_pdfs):
    path = fixture_pdfs / "cff2.pdf"
    ((_, kind, _, emb, _, uni),) = pdffonts(path)
    assert (kind, emb, uni) == ("Type 3", "yes", "yes")
    assert tool("pdftotext", path=path).stdout.strip() == "abc xyz"
    png = np.asarray(Image.open(fixture_pdfs / "cff2.png").convert("RGB")).astype(int)
    pdf = render_pdf(path)
    assert np.abs(png - 255).mean() > 10
    assert drawing_compare.problems(png, pdf, "poppler", "text") == []


def test_cid_keyed_cff_face_embeds_with_its_cids_as_codes(fixture_pdfs):
    path = fixture_pdfs / "cid.pdf"
    ((name, kind, _, emb, sub, uni),) = pdffonts(path)
    assert re.fullmatch(r"[A-Z]{6}\+FixtureCid-Regular", name)
    assert (kind, emb, sub, uni) == ("CID Type 0C", "yes", "yes", "yes")
    assert tool("pdftotext", path=path).stdout.strip() == "zyx cab"
    # The glyph of "z" (glyph id 6) is shown by its CID, 735.
    assert "<02DF" in content(path.read_bytes())
    png = np.asarray(Image.open(fixture_pdfs / "cid.png").convert("RGB")).astype(int)
    pdf = render_pdf(path)
    assert np.abs(png - 255).mean() > 10
    assert drawing_compare.problems(png, pdf, "poppler", "text") == []


def test_ligatures_and_one_to_many_glyphs_extract_as_their_text(fixture_pdfs):
    path = fixture_pdfs / "liga.pdf"
    assert tool("pdftotext", path=path).stdout.strip() == "fia b if"
    page = content(path.read_bytes())
    # "a" is drawn as the glyphs a and b: the a stands for "a", and the b, which stands for
    # nothing there and takes room, reads together with it through one span; the later b
    # standing for "b" needs none.
    assert re.findall(r"ActualText (\(.*?\))", page) == ["(a)"]


def test_many_glyphs_of_a_type3_face_span_several_fonts(tmp_path):
    fonts = tmp_path / "fonts"
    fonts.mkdir()
    chars = "".join(chr(c) for c in range(0x4E00, 0x4E00 + 300))
    (fonts / "wide.otf").write_bytes(make_cff_font("Fixture Wide", chars, cff2=True))
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[fonts]))}
    code = f"""
tc.set_sans_serif(["Fixture Wide"])
s = tc.Scene(600, 600)
for row in range(10):
    s.add_text(5, 20 + 50 * row, {chars!r}[30 * row: 30 * row + 30], 18)
open({str(tmp_path / "wide.pdf")!r}, "wb").write(s.to_pdf())
"""
    run_fresh(code, env=env)
    path = tmp_path / "wide.pdf"
    assert [r[1] for r in pdffonts(path)] == ["Type 3", "Type 3"]
    assert tool("qpdf", "--check", path=path).returncode == 0
    assert "".join(tool("pdftotext", path=path).stdout.split()) == chars


def test_right_to_left_text_keeps_its_glyphs_and_text(tmp_path):
    # Shaping lays right-to-left text out in logical order from left to right; the text
    # readers, which take glyph order on the page as visual order, read each line reversed.
    hebrew, arabic = "שלום עולם", "مرحبا بالعالم"
    s = tc.Scene(300, 80)
    s.add_text(10, 30, hebrew, 16)
    s.add_text(10, 60, arabic, 16)
    path = save(tmp_path, s.to_pdf())
    bidi = dict.fromkeys(map(ord, "\u202a\u202b\u202c\u202d\u202e"))
    lines = [l.translate(bidi).strip() for l in tool("pdftotext", path=path).stdout.splitlines() if l.strip()]
    assert lines[0] in (hebrew, hebrew[::-1])
    assert sorted(lines[1].replace(" ", "")) == sorted(arabic.replace(" ", "")) or lines[1] in (arabic, arabic[::-1])
