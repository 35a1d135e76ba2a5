"""Figure layout solver and its read-only result classes."""
import math
import random

import pytest

import _tessivor_core as tc

NAN = float("nan")
INF = float("inf")

ZERO_BANDS = (0.0,) * 9


def bands(title_h=0, xlabel_h=0, ylabel_w=0, x_tick_h=0, y_tick_w=0, cbar_w=0, cbar_h=0, left_min_w=0,
          right_pad_w=0):
    return (title_h, xlabel_h, ylabel_w, x_tick_h, y_tick_w, cbar_w, cbar_h, left_min_w, right_pad_w)


def box(r):
    return (r.x, r.y, r.w, r.h)


def rects(a):
    return {name: box(getattr(a, name))
            for name in ("cell", "plot", "title", "xlabel", "ylabel", "x_tick", "y_tick", "cbar")}


# ---------------------------------------------------------------- figure and grid


def test_single_empty_cell():
    layout = tc.solve_layout(200, 100, 1, 1, [])
    assert isinstance(layout, tc.Layout)
    (a,) = layout.axes
    assert rects(a) == {
        "cell": (5, 5, 190, 90), "plot": (5, 5, 190, 90), "title": (5, 5, 190, 0), "xlabel": (5, 95, 190, 0),
        "ylabel": (5, 5, 0, 90), "x_tick": (5, 95, 190, 0), "y_tick": (5, 5, 0, 90), "cbar": (195, 5, 0, 90),
    }
    assert box(layout.suptitle) == (5, 5, 190, 0)
    assert box(layout.legend) == (195, 5, 0, 90)


@pytest.mark.parametrize("nrows, ncols", [(0, 0), (0, 1), (1, 0)])
def test_zero_counts_behave_as_one(nrows, ncols):
    got = tc.solve_layout(200, 100, nrows, ncols, [bands(title_h=7)])
    want = tc.solve_layout(200, 100, 1, 1, [bands(title_h=7)])
    assert [rects(a) for a in got.axes] == [rects(a) for a in want.axes]


def test_empty_span_list_gives_no_axes_but_figure_bands():
    layout = tc.solve_layout(300, 200, 2, 2, [], outer_margin=10, suptitle_h=20, legend_w=40, spans=[])
    assert layout.axes == []
    assert box(layout.suptitle) == (10, 10, 280, 20)
    assert box(layout.legend) == (250, 30, 40, 160)


def test_suptitle_and_legend_shrink_the_grid():
    layout = tc.solve_layout(220, 130, 1, 1, [], suptitle_h=20, legend_w=30)
    assert box(layout.axes[0].cell) == (5, 25, 180, 100)
    assert box(layout.suptitle) == (5, 5, 210, 20)
    assert box(layout.legend) == (185, 25, 30, 100)


def test_legend_wider_than_content_is_not_clamped():
    layout = tc.solve_layout(100, 100, 1, 1, [], legend_w=150)
    assert box(layout.legend) == (-55, 5, 150, 90)
    assert layout.axes[0].cell.w == 0


def test_margin_larger_than_page_clamps_content():
    layout = tc.solve_layout(8, 8, 1, 1, [])
    assert box(layout.suptitle) == (5, 5, 0, 0)
    assert box(layout.axes[0].cell) == (5, 5, 0, 0)


def test_row_major_order_and_band_records():
    cells = [bands(title_h=i + 1) for i in range(6)]
    layout = tc.solve_layout(330, 220, 2, 3, cells, outer_margin=5, hspace=10, wspace=10)
    got = [(a.cell.x, a.cell.y, a.title.h) for a in layout.axes]
    assert got == [(5, 5, 1), (115, 5, 2), (225, 5, 3), (5, 115, 4), (115, 115, 5), (225, 115, 6)]


def test_missing_band_records_are_zero_and_extra_ones_ignored():
    short = tc.solve_layout(220, 100, 1, 2, [bands(title_h=9)])
    assert [a.title.h for a in short.axes] == [9, 0]
    long = tc.solve_layout(220, 100, 1, 2, [bands(title_h=1), bands(title_h=2), bands(title_h=3)])
    assert [a.title.h for a in long.axes] == [1, 2]


# ---------------------------------------------------------------- tracks


def columns(layout):
    return [(a.cell.x, a.cell.w) for a in layout.axes]


@pytest.mark.parametrize("ratios, want", [
    (None, [(5, 100), (115, 100)]),
    ([1, 3], [(5, 50), (65, 150)]),
    ([3, 1], [(5, 150), (165, 50)]),
    ([1, 0], [(5, 100), (115, 100)]),
    ([1, -2], [(5, 100), (115, 100)]),
    ([1, NAN], [(5, 100), (115, 100)]),
    ([1, INF], [(5, 100), (115, 100)]),
    ([1, 2, 3], [(5, 100), (115, 100)]),
    ([1], [(5, 100), (115, 100)]),
    ([5e-324, 5e-324], [(5, 100), (115, 100)]),
])
def test_width_ratios(ratios, want):
    layout = tc.solve_layout(220, 100, 1, 2, [], wspace=10, width_ratios=ratios)
    assert columns(layout) == want


def test_height_ratios_and_hspace():
    layout = tc.solve_layout(100, 130, 2, 1, [], hspace=20, height_ratios=(1.0, 4.0))
    assert [(a.cell.y, a.cell.h) for a in layout.axes] == [(5, 20), (45, 80)]


def test_gaps_wider_than_the_grid_give_empty_tracks():
    layout = tc.solve_layout(110, 100, 1, 3, [], wspace=60)
    assert [a.cell.w for a in layout.axes] == [0, 0, 0]
    assert [a.cell.x for a in layout.axes] == [5, 65, 125]


def test_track_arithmetic_is_exact():
    # Three equal tracks of a 100-wide grid with 0 gaps: each (100 * 1) / 3; the
    # starts accumulate and a cell's width is its far edge less its start.
    layout = tc.solve_layout(110, 50, 1, 3, [])
    size = (100.0 * 1.0) / 3.0
    starts = [0.0, 0.0 + (0.0 + size)]
    starts.append(starts[1] + (0.0 + size))
    assert [a.cell.x for a in layout.axes] == [5.0 + s for s in starts]
    assert [a.cell.w for a in layout.axes] == [(s + size) - s for s in starts]


# ---------------------------------------------------------------- spans


@pytest.mark.parametrize("span, want", [
    ((0, 0, 1, 2), (5, 5, 210, 100)),    # the gap between the columns is inside the cell
    ((0, 0, 2, 2), (5, 5, 210, 210)),
    ((1, 1, 1, 1), (115, 115, 100, 100)),
    ((5, 7, 9, 9), (115, 115, 100, 100)),  # clamped to the bottom-right cell
    ((0, 1, 0, 0), (115, 5, 100, 100)),    # a zero count covers one track
    ((0, 0, 2**64 - 1, 2**64 - 1), (5, 5, 210, 210)),  # no wrap-around
])
def test_spans(span, want):
    layout = tc.solve_layout(220, 220, 2, 2, [], wspace=10, hspace=10, spans=[span])
    assert box(layout.axes[0].cell) == want


def test_spans_use_band_records_in_span_order():
    layout = tc.solve_layout(220, 220, 2, 2, [bands(title_h=1), bands(title_h=2)], wspace=10, hspace=10,
                             spans=[(1, 0, 1, 2), (0, 0, 1, 1), (0, 1, 1, 1)])
    assert [(box(a.cell), a.title.h) for a in layout.axes] == [
        ((5, 115, 210, 100), 1), ((5, 5, 100, 100), 2), ((115, 5, 100, 100), 0)]


# ---------------------------------------------------------------- bands inside a cell

DECORATED = bands(title_h=10, xlabel_h=12, ylabel_w=10, x_tick_h=8, y_tick_w=15, cbar_w=20, left_min_w=20,
                  right_pad_w=5)


def test_bands_around_the_plot_with_a_vertical_colorbar():
    (a,) = tc.solve_layout(200, 100, 1, 1, [DECORATED]).axes
    assert rects(a) == {
        "cell": (5, 5, 190, 90), "plot": (35, 15, 135, 60), "title": (5, 5, 190, 10), "xlabel": (35, 83, 135, 12),
        "ylabel": (5, 5, 10, 90), "x_tick": (35, 75, 135, 8), "y_tick": (15, 15, 15, 60),
        "cbar": (175, 5, 20, 90),
    }


def test_horizontal_colorbar_below_the_xlabel_band():
    (a,) = tc.solve_layout(200, 100, 1, 1, [DECORATED[:6] + (6.0,) + DECORATED[7:]]).axes
    # cbar_w is still taken off the plot width.
    assert box(a.plot) == (35, 15, 135, 54)
    assert box(a.xlabel) == (35, 77, 135, 12)
    assert box(a.cbar) == (35, 89, 135, 6)


def test_nan_cbar_h_reports_the_vertical_band():
    (a,) = tc.solve_layout(200, 100, 1, 1, [DECORATED[:6] + (NAN,) + DECORATED[7:]]).axes
    assert box(a.cbar) == (175, 5, 20, 90)
    assert a.plot.h == 0  # the NaN height clamps to 0


@pytest.mark.parametrize("left_min_w, offset", [(20, 30), (5, 25), (25, 35), (NAN, 25)])
def test_left_min_width_counts_the_tick_band(left_min_w, offset):
    (a,) = tc.solve_layout(200, 100, 1, 1, [bands(ylabel_w=10, y_tick_w=15, left_min_w=left_min_w)]).axes
    assert a.plot.x - a.cell.x == offset
    assert a.y_tick.x == a.cell.x + 10


@pytest.mark.parametrize("cell", [bands(title_h=500), bands(ylabel_w=500), bands(cbar_w=300, right_pad_w=-50),
                                  bands(xlabel_h=50, x_tick_h=50), bands(right_pad_w=NAN)])
def test_oversized_bands_give_an_empty_plot(cell):
    (a,) = tc.solve_layout(200, 100, 1, 1, [cell]).axes
    assert a.plot.w >= 0 and a.plot.h >= 0
    assert a.plot.w == 0 or a.plot.h == 0


def test_negative_bands_are_used_as_given():
    (a,) = tc.solve_layout(200, 100, 1, 1, [bands(title_h=-10, ylabel_w=-5)]).axes
    assert box(a.plot) == (0, -5, 195, 100)
    assert box(a.title) == (5, 5, 190, -10)


def test_each_axes_is_solved_from_its_own_bands():
    layout = tc.solve_layout(220, 100, 1, 2, [bands(ylabel_w=30), bands()], wspace=10)
    assert [a.plot.x - a.cell.x for a in layout.axes] == [30, 0]


# ---------------------------------------------------------------- arguments


def test_keywords_and_defaults():
    layout = tc.solve_layout(width=220, height=100, nrows=1, ncols=2, cells=(), outer_margin=5.0, wspace=10,
                             width_ratios=(1, 3))
    assert columns(layout) == [(5, 50), (65, 150)]


@pytest.mark.parametrize("kwargs, exc, message", [
    (dict(cells=[(0.0,) * 7]), ValueError, "expected tuple of length 9, but got tuple of length 7"),
    (dict(cells=[ZERO_BANDS, (0.0,) * 10]), ValueError, "expected tuple of length 9, but got tuple of length 10"),
    (dict(spans=[(0, 0, 1)]), ValueError, "expected tuple of length 4, but got tuple of length 3"),
    (dict(cells=[[0.0] * 9]), TypeError, "argument 'cells': 'list' object is not an instance of 'tuple'"),
    (dict(cells="abc"), TypeError, "argument 'cells': Can't extract `str` to `Vec`"),
    (dict(cells=None), TypeError, "argument 'cells': 'None' is not an instance of 'Sequence'"),
    (dict(spans=[[0, 0, 1, 1]]), TypeError, "argument 'spans': 'list' object is not an instance of 'tuple'"),
])
def test_bad_items(kwargs, exc, message):
    args = dict(width=200, height=100, nrows=1, ncols=1, cells=[])
    args.update(kwargs)
    with pytest.raises(exc) as info:
        tc.solve_layout(**args)
    assert str(info.value) == message


@pytest.mark.parametrize("kwargs, exc, prefix", [
    (dict(nrows=-1), OverflowError, None),
    (dict(ncols=1.0), TypeError, "argument 'ncols': "),
    (dict(width="1"), TypeError, "argument 'width': "),
    (dict(cells=[(0.0,) * 8 + ("x",)]), TypeError, "argument 'cells': "),
    (dict(spans=[(0, -1, 1, 1)]), OverflowError, None),
    (dict(width_ratios=[1, "2"]), TypeError, "argument 'width_ratios': "),
    (dict(height_ratios=3.0), TypeError, "argument 'height_ratios': "),
])
def test_conversion_errors(kwargs, exc, prefix):
    args = dict(width=200, height=100, nrows=1, ncols=1, cells=[])
    args.update(kwargs)
    with pytest.raises(exc) as info:
        tc.solve_layout(**args)
    if prefix:
        assert str(info.value).startswith(prefix)
    else:
        assert not str(info.value).startswith("argument")


@pytest.mark.parametrize("nrows, ncols, spans", [(2**63, 1, []), (1, 2**64 - 1, None), (100000, 100000, None)])
def test_grid_too_large_to_hold_is_a_memory_error(nrows, ncols, spans):
    with pytest.raises(MemoryError, match="solve_layout would allocate"):
        tc.solve_layout(200, 100, nrows, ncols, [], spans=spans)


def test_large_grid_is_solved():
    layout = tc.solve_layout(1000, 1000, 300, 300, [])
    axes = layout.axes
    assert len(axes) == 90000
    assert axes[-1].cell.x + axes[-1].cell.w == pytest.approx(995)


# ---------------------------------------------------------------- classes


@pytest.mark.parametrize("cls", [tc.Rect, tc.AxesLayout, tc.Layout])
def test_classes_cannot_be_constructed(cls):
    assert cls.__module__ == "builtins"
    with pytest.raises(TypeError) as info:
        cls()
    assert str(info.value) == f"cannot create 'builtins.{cls.__qualname__}' instances"
    with pytest.raises(TypeError):
        cls.__new__(cls)


def test_class_docstrings():
    assert tc.Rect.__doc__ == "An axis-aligned rectangle `(x, y, w, h)` returned by [`solve_layout`]."
    assert tc.AxesLayout.__doc__ == "Computed rectangles for one axes."
    assert tc.Layout.__doc__ == "The full solved figure layout."


def test_reads_are_independent_copies():
    layout = tc.solve_layout(220, 100, 1, 2, [], wspace=10)
    axes = layout.axes
    assert axes is not layout.axes
    axes.clear()
    assert len(layout.axes) == 2
    a = layout.axes[0]
    assert a.plot is not a.plot
    assert layout.suptitle is not layout.suptitle
    assert type(a) is tc.AxesLayout and type(a.plot) is tc.Rect
    del layout  # the copies outlive the layout
    assert box(a.cell) == (5, 5, 100, 90)


@pytest.mark.parametrize("obj_name, attr", [("rect", "x"), ("rect", "x1"), ("axes", "plot"), ("layout", "axes"),
                                            ("layout", "legend"), ("rect", "z")])
def test_attributes_are_read_only(obj_name, attr):
    layout = tc.solve_layout(200, 100, 1, 1, [])
    obj = {"rect": layout.suptitle, "axes": layout.axes[0], "layout": layout}[obj_name]
    with pytest.raises(AttributeError):
        setattr(obj, attr, 1.0)


def test_rect_far_edges():
    r = tc.solve_layout(200, 100, 1, 1, [], outer_margin=0.1, suptitle_h=0.2).suptitle
    assert (r.x, r.y, r.w, r.h) == (0.1, 0.1, 200 - (0.1 + 0.1), 0.2)
    assert r.x1 == r.x + r.w and r.y1 == r.y + r.h
    assert r.y1 == 0.30000000000000004


def py_fixed(v):
    if math.isnan(v):
        return "NaN"
    return format(v, ".2f")


def suptitle_with_height(h, margin=5.0):
    return tc.solve_layout(200, 100, 1, 1, [], outer_margin=margin, suptitle_h=h).suptitle


def test_repr_example():
    assert repr(suptitle_with_height(20.5)) == "Rect(x=5.00, y=5.00, w=190.00, h=20.50)"


@pytest.mark.parametrize("h", [NAN, INF, -INF, -0.0, 0.0, -0.001, 0.125, 0.375, 2.675, 1.005, 0.005, 1e22, -1e300,
                               1.7976931348623157e308, 5e-324, 123456.785])
def test_repr_matches_python_fixed_point(h):
    assert repr(suptitle_with_height(h)) == f"Rect(x=5.00, y=5.00, w=190.00, h={py_fixed(h)})"


def test_repr_negative_zero_keeps_its_sign():
    assert repr(suptitle_with_height(0.0, margin=-0.0)) == "Rect(x=-0.00, y=-0.00, w=200.00, h=0.00)"


def test_repr_random_values_match_python():
    rng = random.Random(7)
    for _ in range(2000):
        h = rng.choice([rng.uniform(-1000, 1000), round(rng.uniform(-100, 100), 3), rng.randint(-999, 999) / 8])
        assert repr(suptitle_with_height(h)).endswith(f"h={py_fixed(h)})")
