"""What the PDF export draws, as four independent engines (poppler, mupdf,
Ghostscript, PDFium) see it, against Scene.to_png at the same dpi; and the
numbers and objects written for it, read back with pikepdf."""
import io

import numpy as np
import pikepdf
import pytest
from PIL import Image

import _tessivor_core as tc
from pdf_engines import ENGINES, mean_difference

BLACK = (0, 0, 0, 255)


def png_pixels(scene, dpi):
    return np.asarray(Image.open(io.BytesIO(scene.to_png(dpi=dpi))).convert("RGB")).astype(int)


def engine_differences(tmp_path, scene, dpi=72, name="scene"):
    """{engine: mean difference from to_png}; also checks there is ink to compare."""
    path = tmp_path / f"{name}.pdf"
    path.write_bytes(scene.to_pdf())
    png = png_pixels(scene, dpi)
    assert np.abs(png - 255).mean() > 2, "too little ink for a comparison"
    return {engine: mean_difference(png, draw(path, dpi)) for engine, draw in ENGINES.items()}


def operators(pdf, xobjects=True):
    """The content stream operators of the page and (with xobjects) of every
    form it uses, as (operands, operator name) pairs."""
    doc = pikepdf.open(io.BytesIO(pdf))
    out = []

    def visit(obj, seen):
        for operands, op in pikepdf.parse_content_stream(obj):
            out.append((list(operands), str(op)))
        if not xobjects:
            return
        for name, x in obj.get("/Resources", {}).get("/XObject", {}).items():
            if x.get("/Subtype") == "/Form" and x.objgen not in seen:
                seen.add(x.objgen)
                visit(x, seen)

    visit(doc.pages[0], set())
    return out


def op_names(pdf):
    return [op for _, op in operators(pdf)]


# --- fill and stroke of one path ----------------------------------------------------------

def translucent_path(fill, stroke):
    s = tc.Scene(120, 120)
    s.add_path([(20, 20), (100, 20), (100, 100), (20, 100)], close=True, fill_color=fill, stroke_color=stroke,
               stroke_width=12)
    return s


def translucent_markers(fill, stroke, colored=False):
    s = tc.Scene(200, 200)
    xs, ys = [1, 2, 3, 4, 5], [1, 3, 2, 4, 2]
    if colored:
        s.add_markers_xform_colored(xs, ys, 30, 0, -30, 190, "o", 40, [fill, (30, 160, 60, 255)] * 2 + [fill],
                                    edge_color=stroke, edge_width=10)
    else:
        s.add_markers_xform(xs, ys, 30, 0, -30, 190, "o", 40, fill, edge_color=stroke, edge_width=10)
    return s


FILL_STROKE_SCENES = {
    "path": lambda f, s: translucent_path(f, s),
    "markers": lambda f, s: translucent_markers(f, s),
    "colored markers": lambda f, s: translucent_markers(f, s, colored=True),
}


@pytest.mark.parametrize("kind", FILL_STROKE_SCENES)
def test_translucent_fill_and_stroke_draw_in_every_engine_as_in_png(tmp_path, kind):
    # One fill-and-stroke operator would composite as a knockout: the fill
    # showing through the inner half of the stroke in mupdf, gs and PDFium.
    scene = FILL_STROKE_SCENES[kind]((255, 127, 14, 150), (0, 0, 0, 110))
    for engine, diff in engine_differences(tmp_path, scene).items():
        assert diff < 0.8, (engine, diff)


@pytest.mark.parametrize("fill,stroke,apart", [
    ((255, 127, 14, 150), (0, 0, 0, 110), True),
    ((255, 127, 14, 255), (0, 0, 0, 110), True),
    ((255, 127, 14, 150), (0, 0, 0, 255), True),
    ((255, 127, 14, 255), (0, 0, 0, 255), False),
])
@pytest.mark.parametrize("kind", FILL_STROKE_SCENES)
def test_fill_and_stroke_are_painted_apart_when_either_is_translucent(kind, fill, stroke, apart):
    ops = op_names(FILL_STROKE_SCENES[kind](fill, stroke).to_pdf())
    painting = [op for op in ops if op in ("f", "f*", "S", "B", "B*")]
    assert painting == (["f", "S"] if apart else ["B"])


# --- resources of each content stream -----------------------------------------------------

NAME_OPERATORS = {"Tf": "/Font", "Do": "/XObject", "gs": "/ExtGState"}
PATH_OPERATORS = {"m", "l", "c", "v", "y", "h", "re", "f", "f*", "F", "S", "s", "B", "B*", "b", "b*", "n"}


def content_streams(pdf):
    """{label: (stream object, operators)} for the page and every form,
    nested ones included."""
    doc = pikepdf.open(io.BytesIO(pdf))
    out = {}

    def visit(label, obj):
        ops = [(list(operands), str(op)) for operands, op in pikepdf.parse_content_stream(obj)]
        out[label] = (obj, ops)
        for name, x in obj.get("/Resources", {}).get("/XObject", {}).items():
            key = f"form {x.objgen}"
            if x.get("/Subtype") == "/Form" and key not in out:
                visit(key, x)

    visit("page", doc.pages[0])
    return doc, out


def scene_with_every_resource():
    s = tc.Scene(200, 150)
    s.add_text(10, 20, "Page text", 12)
    s.add_markers_xform([1, 2, 3], [1, 2, 1], 20, 0, -20, 140, "o", 8, (255, 127, 14, 180), edge_color=BLACK)
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.5)
    s.add_text(10, 60, "Layer text", 12, font="math")
    s.add_image(bytes(range(256)) * 4, 16, 16, 100, 20, 40, 40)
    s.add_markers_xform_colored([1, 2], [4, 4], 20, 0, -20, 140, "s", 8, [(30, 160, 60, 128), (40, 60, 220, 255)],
                                edge_color=(0, 0, 0, 100))
    s.begin_group(1, 0, 0, 1, 5, 5, opacity=0.5)
    s.add_path([(0, 0), (50, 50)], stroke_color=(220, 30, 30, 128), stroke_width=3)
    s.end_group()
    s.end_group()
    return s


def test_every_content_stream_names_exactly_the_resources_it_uses():
    doc, streams = content_streams(scene_with_every_resource().to_pdf())
    assert len(streams) >= 5  # the page, two marker forms, two layers
    for label, (obj, ops) in streams.items():
        used = {}
        for operands, op in ops:
            if op in NAME_OPERATORS:
                used.setdefault(NAME_OPERATORS[op], set()).add(str(operands[0]))
        resources = obj.get("/Resources", pikepdf.Dictionary())
        held = {kind: set(resources[kind].keys()) for kind in NAME_OPERATORS.values() if kind in resources}
        assert held == used, label


def test_a_marker_form_only_draws_its_outline():
    # Its paint is set around it, once per marker set: placing it changes no
    # state, which is what lets readers draw thousands of them quickly.
    s = tc.Scene(200, 150)
    s.add_markers_xform([1, 2, 3], [1, 2, 1], 20, 0, -20, 140, "o", 8, (255, 127, 14, 180), edge_color=BLACK,
                        edge_width=0.5)
    s.add_markers_xform_colored([1, 2], [4, 4], 20, 0, -20, 140, "^", 8, [(30, 160, 60, 128), (40, 60, 220, 255)],
                                edge_color=(0, 0, 0, 100))
    doc, streams = content_streams(s.to_pdf())
    forms = [v for k, v in streams.items() if k != "page"]
    assert len(forms) == 2
    for obj, ops in forms:
        assert dict(obj.Resources) == {}
        assert {op for _, op in ops} <= PATH_OPERATORS


def test_marker_sets_draw_in_every_engine_as_in_png(tmp_path):
    s = tc.Scene(240, 160)
    xs, ys = [1, 2, 3, 4, 5, 6], [1, 3, 2, 4, 2, 3]
    s.add_markers_xform(xs, ys, 35, 0, -30, 150, "o", 24, (255, 127, 14, 180), edge_color=BLACK, edge_width=3)
    s.add_markers_xform(xs, ys, 35, 10, -30, 130, "D", 16, (31, 119, 180, 255), edge_color=(0, 0, 0, 90),
                        edge_width=4)
    s.add_markers_xform_colored(xs, ys, 35, 20, -30, 110, "s", 14,
                                [(220, 30, 30, a) for a in (255, 200, 150, 100, 50, 20)], edge_color=BLACK, edge_width=2.5)
    s.add_markers_xform_colored(xs, ys, 35, 0, -30, 90, "x", 14, [(30, 160, 60, a) for a in (255, 180, 90)] * 2,
                                edge_width=3)
    # Edges dominate at this size, and each engine anti-aliases its own way.
    for engine, diff in engine_differences(tmp_path, s, dpi=144).items():
        assert diff < 1.2, (engine, diff)
