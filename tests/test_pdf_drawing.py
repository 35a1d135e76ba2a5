"""What the PDF export draws, as four independent engines (poppler, mupdf,
Ghostscript, PDFium) see it, against Scene.to_png at the same dpi; and the
numbers and objects written for it, read back with pikepdf."""
import io

import numpy as np
import pikepdf
import pytest
from PIL import Image

import _tessivor_core as tc
import drawing_compare
from pdf_engines import ENGINES

BLACK = (0, 0, 0, 255)


def png_pixels(scene, dpi):
    return np.asarray(Image.open(io.BytesIO(scene.to_png(dpi=dpi))).convert("RGB")).astype(int)


def engine_problems(tmp_path, scene, dpi=72, name="scene", fault=None):
    """{engine: how its drawing differs from to_png's} for the engines that
    differ beyond their margins (drawing_compare); also checks there is ink
    to compare, and that to_png's drawing of `fault`, a scene with a fault
    the comparison must catch, differs from every engine's drawing."""
    path = tmp_path / f"{name}.pdf"
    path.write_bytes(scene.to_pdf())
    png = png_pixels(scene, dpi)
    assert np.abs(png - 255).mean() > 2, "too little ink for a comparison"
    ref = drawing_compare.Reference(png)
    drawn = {engine: draw(path, dpi) for engine, draw in ENGINES.items()}
    if fault is not None:
        faulty = drawing_compare.Reference(png_pixels(fault, dpi))
        missed = [engine for engine, pixels in drawn.items() if not drawing_compare.problems(faulty, pixels, engine)]
        assert missed == [], f"the fault passes in {missed}"
    found = {engine: drawing_compare.problems(ref, pixels, engine) for engine, pixels in drawn.items()}
    return {engine: wrong for engine, wrong in found.items() if wrong}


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


def knocked_out_path(fill, stroke):
    """translucent_path as a knockout would draw it: the stroke's inner half
    over the page instead of over the fill."""
    s = tc.Scene(120, 120)
    s.add_path([(26, 26), (94, 26), (94, 94), (26, 94)], close=True, fill_color=fill)
    s.add_path([(20, 20), (100, 20), (100, 100), (20, 100)], close=True, stroke_color=stroke, stroke_width=12)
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
    colours = (255, 127, 14, 150), (0, 0, 0, 110)
    fault = knocked_out_path(*colours) if kind == "path" else None
    # At 144 dpi the inner half of the stroke holds points to sample its colour.
    assert engine_problems(tmp_path, FILL_STROKE_SCENES[kind](*colours), dpi=144, fault=fault) == {}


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
    assert engine_problems(tmp_path, s, dpi=144) == {}


# --- nested groups ------------------------------------------------------------------------

RED, BLUE, GREEN = (220, 30, 30, 255), (30, 30, 220, 255), (30, 160, 60, 200)


def two_squares(s):
    s.add_path([(10, 10), (60, 10), (60, 60), (10, 60)], close=True, fill_color=RED)
    s.add_path([(40, 40), (90, 40), (90, 90), (40, 90)], close=True, fill_color=BLUE)


def group_chain(depth, opacity=0.99, clip=False):
    """`depth` groups, each the only child of the one before, around two overlapping squares."""
    s = tc.Scene(120, 120)
    for i in range(depth):
        s.begin_group(1, 0, 0, 1, 0.1, 0.05, opacity=opacity, **({"clip": (0, 0, 110 - i * 0.01, 110)} if clip else {}))
    two_squares(s)
    for _ in range(depth):
        s.end_group()
    return s


def nested_groups(depth, opacity=0.9):
    """`depth` groups, each holding a square and the next group."""
    s = tc.Scene(120, 120)
    for i in range(depth):
        s.begin_group(1, 0, 0, 1, 0.2, 0.1, opacity=opacity)
        s.add_path([(10 + i, 10), (30 + i, 10), (30 + i, 30), (10 + i, 30)], close=True, fill_color=GREEN)
    s.add_path([(40, 40), (90, 40), (90, 90), (40, 90)], close=True, fill_color=BLUE)
    for _ in range(depth):
        s.end_group()
    return s


def transparency_groups(pdf):
    doc, streams = content_streams(pdf)
    return [obj for label, (obj, _) in streams.items()
            if label != "page" and obj.get("/Group", {}).get("/S") == "/Transparency"]


@pytest.mark.parametrize("scene", [
    pytest.param(lambda: group_chain(41), id="chain of 41"),
    pytest.param(lambda: group_chain(101), id="chain of 101"),
    pytest.param(lambda: group_chain(300, opacity=0.998, clip=True), id="clipped chain of 300"),
    pytest.param(lambda: nested_groups(30), id="30 nested layers"),
])
def test_nested_groups_draw_in_every_engine_as_in_png(tmp_path, scene):
    assert engine_problems(tmp_path, scene()) == {}


def test_a_chain_of_groups_drawn_with_one_opacity_is_caught(tmp_path):
    # The fault of a chain that applies only its head's opacity.
    assert engine_problems(tmp_path, group_chain(41), fault=group_chain(1, opacity=0.99)) == {}


@pytest.mark.parametrize("depth,clip", [(2, False), (41, False), (300, True)])
def test_a_chain_of_groups_is_one_layer_of_the_product_of_their_opacities(depth, clip):
    pdf = group_chain(depth, clip=clip).to_pdf()
    (layer,) = transparency_groups(pdf)
    doc, streams = content_streams(pdf)
    page_ops = streams["page"][1]
    alphas = [float(doc.pages[0].Resources.ExtGState[str(operands[0])].ca) for operands, op in page_ops if op == "gs"]
    assert alphas == [pytest.approx(0.99 ** depth, rel=1e-5)]
    # the members' transforms and clips go into the head's saved states: the
    # head's transform, its clip and the layer's placement
    assert [op for _, op in page_ops].count("q") <= 3
    # to_png folds the chain the same way: one layer, one rounding
    one = tc.Scene(120, 120)
    one.begin_group(1, 0, 0, 1, 0.1 * depth, 0.05 * depth, opacity=0.99 ** depth)
    two_squares(one)
    one.end_group()
    if not clip:
        assert png_pixels(group_chain(depth), 72).tolist() == png_pixels(one, 72).tolist()


def test_groups_write_only_what_they_need():
    s = tc.Scene(100, 100)
    s.begin_group(1, 0, 0, 1, 0, 0)  # nothing to write
    s.add_path([(0, 0), (50, 50)], stroke_color=BLACK)
    s.end_group()
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(10, 10, 50, 50))  # a clip: no layer
    s.add_path([(0, 0), (50, 50)], stroke_color=BLACK)
    s.add_path([(0, 50), (50, 0)], stroke_color=BLACK)
    s.end_group()
    pdf = s.to_pdf()
    ops = [op for _, op in content_streams(pdf)[1]["page"][1]]
    assert transparency_groups(pdf) == []
    assert ops.count("q") == 1 and ops.count("W") == 1 and "cm" not in ops[1:]


def test_nested_layers_stay_nested():
    # A group holding more than the next group needs a layer of its own.
    assert len(transparency_groups(nested_groups(5).to_pdf())) == 5


# --- page size ----------------------------------------------------------------------------

def page_box(pdf):
    doc = pikepdf.open(io.BytesIO(pdf))
    page = doc.pages[0]
    unit = float(page.get("/UserUnit", 1))
    x0, y0, x1, y1 = (float(v) for v in page.MediaBox)
    return x1 - x0, y1 - y0, unit


@pytest.mark.parametrize("width,height", [(200, 100), (14400, 10), (14401, 10), (1e6, 100), (20000, 20000),
                                          (1e-40, 1e-40), (2, 100), (5e5, 5e5)])
def test_the_page_box_stays_within_what_readers_take(width, height):
    w, h, unit = page_box(tc.Scene(width, height).to_pdf())
    assert 3 <= w <= 14400 and 3 <= h <= 14400
    assert (unit == 1) == (max(width, height) <= 14400)
    # the page shows the whole scene, at its size where the limits allow
    for side, scene_side in [(w, width), (h, height)]:
        if scene_side / unit >= 3:
            assert side * unit == pytest.approx(scene_side, rel=1e-6)
        else:
            assert side == 3


def test_a_tiny_page_is_the_smallest_page_every_engine_draws(tmp_path):
    s = tc.Scene(1e-40, 1e-40)
    path = tmp_path / "tiny.pdf"
    path.write_bytes(s.to_pdf())
    # a page box of 1e-40 reads as absent: engines showed a Letter page (or failed)
    for engine, draw in ENGINES.items():
        assert draw(path, 72).shape[:2] == (3, 3), engine


def test_a_page_beyond_the_unit_limit_draws_at_its_size(tmp_path):
    s = tc.Scene(200_000, 20_000)
    s.add_path([(10_000, 2_000), (150_000, 2_000), (150_000, 18_000), (10_000, 18_000)], close=True,
               fill_color=(30, 30, 220, 255))
    s.add_path([(0, 0), (200_000, 20_000)], stroke_color=RED, stroke_width=400)
    path = tmp_path / "large.pdf"
    path.write_bytes(s.to_pdf())
    ref = drawing_compare.Reference(png_pixels(s, 2))
    unit = page_box(path.read_bytes())[2]
    # mupdf and Ghostscript size the page by its unit; poppler and PDFium
    # ignore the unit and draw the same page in plain points.
    for engine, draw in ENGINES.items():
        dpi = 2 if engine in ("mupdf", "gs") else 2 * unit
        assert drawing_compare.problems(ref, draw(path, dpi), engine) == [], engine


# --- geometry far off the page ------------------------------------------------------------

def written_numbers(pdf):
    """Every number operand in the page's and the forms' content streams."""
    doc, streams = content_streams(pdf)
    return [float(v) for _, (_, ops) in streams.items() for operands, _ in ops for v in operands
            if isinstance(v, (int, float)) or type(v).__name__ == "Decimal"]


def far_lines(reach):
    s = tc.Scene(200, 100)
    s.add_path([(10, 50), (10 + reach, 50 + reach / 100)], stroke_color=BLACK, stroke_width=3)
    s.add_path([(20, 60), (reach, 60), (reach, 90), (20, 90)], close=True, fill_color=RED, stroke_color=BLUE,
               stroke_width=2)
    s.add_path([(100, 10), (100 - reach, 10 + reach / 50)], stroke_color=(30, 160, 60, 255), stroke_width=4,
               dash=[8, 4])
    s.add_path([(150, 95), (150 + reach, 95 - reach), (150 + 2 * reach, 95), (170, 80)], close=True,
               stroke_color=(200, 120, 0, 255), stroke_width=2, dash=[5, 2], join="miter")
    # dashes that reach the page from far away (beyond the room a pen needs),
    # in step with their start
    s.add_path([(-2e5 - 0.37, 30), (300, 30)], stroke_color=(120, 0, 160, 255), stroke_width=6, dash=[7.3, 4.1])
    return s


def far_groups(reach):
    s = tc.Scene(200, 100)
    # a rotated group clipped by a rectangle reaching far out
    s.begin_group(0.866, 0.5, -0.5, 0.866, 60, 10, clip=(0, 0, reach, 40))
    s.add_path([(-reach, -reach), (reach, -reach), (reach, reach), (-reach, reach)], close=True, fill_color=BLUE)
    s.end_group()
    # a circle so large that its edge is nearly straight across the page
    s.begin_group(1, 0, 0, 1, 0, 0, clip_circle=(150 + reach, 50, reach), opacity=0.5)
    s.add_path([(0, 0), (200, 0), (200, 100), (0, 100)], close=True, fill_color=(30, 160, 60, 255))
    s.end_group()
    s.add_markers_xform([0.1, 0.5, reach], [0.5, 0.5, 0.5], 200, 0, -100, 100, "o", 12, RED, edge_color=BLACK)
    return s


def far_lines_flattened(reach):
    """far_lines with the first line's angle lost, as readers lost it."""
    s = far_lines(reach)
    s.add_path([(10, 50), (200, 50 + 190 / 100)], stroke_color=(255, 255, 255, 255), stroke_width=5)
    s.add_path([(10, 50), (200, 50)], stroke_color=BLACK, stroke_width=3)
    return s


FAR_FAULTS = {(far_lines, 1e12): far_lines_flattened(1e12)}


@pytest.mark.parametrize("reach", [1e6, 1e7, 1e9, 1e12])
@pytest.mark.parametrize("scene", [far_lines, far_groups])
def test_geometry_far_off_the_page_draws_in_every_engine_as_in_png(tmp_path, scene, reach):
    s = scene(reach)
    # Readers lose the angle of such lines from about a million out, and drop
    # or misplace them further out: what is written stays near the page.
    assert max(abs(v) for v in written_numbers(s.to_pdf())) <= 32767 + 200
    assert engine_problems(tmp_path, s, fault=FAR_FAULTS.get((scene, reach))) == {}


def test_geometry_near_the_page_is_written_as_given():
    s = far_lines(10_000)
    numbers = written_numbers(s.to_pdf())
    assert 10_010 in numbers and 10_000 in numbers and -9_900 in numbers
