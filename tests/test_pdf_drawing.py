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
