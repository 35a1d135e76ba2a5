"""The module's registration and boundary conventions."""
import inspect
import re

import pytest

import _tessivor_core as tc
from child_process import run_fresh

EXPECTED_ALL = [
    "Scene", "Rect", "AxesLayout", "Layout",
    "nice_ticks", "cube_screen_bbox", "project3d", "solve_layout", "data_range", "positive_range",
    "paired_range", "offset_range", "histogram", "map_colors", "scenes_to_gif", "scenes_to_apng",
    "set_sans_serif", "get_sans_serif", "set_mathtext_fontset", "get_mathtext_fontset",
    "resolved_font_name", "resolved_font_variants", "body_font_bytes",
    "contour_lines", "contourf_image", "hist2d", "gaussian_kde", "hexbin",
    "colormap_table", "colormap_table_from_stops", "categorical_palette", "list_colormaps", "list_palettes",
    "colormap_rgba_lut", "srgb_to_oklab", "oklab_to_srgb", "srgb_to_oklch", "oklch_to_srgb", "srgb_to_lab",
    "lab_to_srgb", "srgb_to_xyz", "xyz_to_srgb", "srgb_to_linear", "linear_to_srgb", "srgb_to_cam16ucs",
    "cam16ucs_to_srgb", "cam16ucs_distance", "simulate_cvd", "cvd_safety_ratio", "perceptual_uniformity",
]


def test_all_lists_every_name_in_registration_order():
    assert tc.__all__ == EXPECTED_ALL
    public = {n for n in dir(tc) if not n.startswith("_")}
    assert public == set(EXPECTED_ALL)
    assert tc.__doc__ == ""


SCENE_METHODS = [
    "add_path", "add_band_xform", "add_line_xform", "add_markers_xform", "add_markers_xform_colored",
    "add_colormapped_image", "add_text", "add_math", "measure_math", "missing_glyphs", "math_unknown_commands",
    "add_image", "begin_group", "end_group", "measure_text", "font_vmetrics", "text_decorations", "to_pdf",
    "to_svg", "to_png",
]


def test_classes_are_builtins_with_signatures():
    assert tc.Scene.__module__ == "builtins"
    assert tc.Scene.__qualname__ == "Scene"
    assert str(inspect.signature(tc.Scene)) == "(width, height)"
    assert tc.Scene.add_path.__text_signature__.startswith("($self, points, stroke_color=None")
    assert tc.Scene.end_group.__text_signature__ == "($self)"
    assert [n for n in vars(tc.Scene) if not n.startswith("__")] == SCENE_METHODS
    for cls in (tc.Rect, tc.AxesLayout, tc.Layout):
        assert cls.__module__ == "builtins"
        assert "\n" not in cls.__doc__.strip()
        with pytest.raises(TypeError):
            cls()


def test_every_callable_has_a_signature_docstring():
    for name in EXPECTED_ALL[4:]:
        fn = getattr(tc, name)
        assert fn.__text_signature__ is not None, name
        assert fn.__self__ is tc
        inspect.signature(fn)
    for name in SCENE_METHODS:
        assert getattr(tc.Scene, name).__text_signature__.startswith("($self"), name
    # defaults as they are, tuples too, for inspect.signature and help()
    assert tc.Scene.add_text.__text_signature__.endswith('color=(0, 0, 0, 255), font="body")')
    assert inspect.signature(tc.Scene.add_math).parameters["color"].default == (0, 0, 0, 255)
    assert tc.Scene.to_pdf.__text_signature__ == "($self, tagged=False, title=None, alt=None, dpi=200.0)"


def raises(exc, text, call):
    with pytest.raises(exc) as info:
        call()
    assert str(info.value) == text
    return info.value


S = tc.Scene(100, 50)

BOUNDARY = [
    ("flag given as 1", TypeError, "argument 'close': 'int' object is not an instance of 'bool'",
     lambda: S.add_path([], close=1)),
    ("flag given as None", TypeError, "argument 'close': 'None' is not an instance of 'bool'",
     lambda: S.add_path([], close=None)),
    ("colour as a list", TypeError, "argument 'stroke_color': 'list' object is not an instance of 'tuple'",
     lambda: S.add_path([], stroke_color=[0, 0, 0, 255])),
    ("colour of three channels", ValueError, "expected tuple of length 4, but got tuple of length 3",
     lambda: S.add_path([], stroke_color=(0, 0, 0))),
    ("channel 256", OverflowError, "out of range integral type conversion attempted",
     lambda: S.add_path([], fill_color=(0, 0, 256, 0))),
    ("negative channel", OverflowError, "out of range integral type conversion attempted",
     lambda: S.add_path([], fill_color=(0, -1, 0, 0))),
    ("str for a sequence", TypeError, "argument 'points': Can't extract `str` to `Vec`",
     lambda: S.add_path("0,0")),
    ("dict for a sequence", TypeError, "argument 'points': 'dict' object is not an instance of 'Sequence'",
     lambda: S.add_path({})),
    ("point as a list", TypeError, "argument 'points': 'list' object is not an instance of 'tuple'",
     lambda: S.add_path([(0, 0), [1, 1]])),
    ("point of three floats", ValueError, "expected tuple of length 2, but got tuple of length 3",
     lambda: S.add_path([(0, 0, 0)])),
    ("text given as bytes", TypeError, "argument 'cap': 'bytes' object is not an instance of 'str'",
     lambda: S.add_path([], cap=b"round")),
    ("None for a float", TypeError, "argument 'stroke_width': must be real number, not NoneType",
     lambda: S.add_path([], stroke_width=None)),
    ("clip as a list", TypeError, "argument 'clip': 'list' object is not an instance of 'tuple'",
     lambda: S.begin_group(1, 0, 0, 1, 0, 0, clip=[0, 0, 1, 1])),
    ("clip of three numbers", ValueError, "expected tuple of length 4, but got tuple of length 3",
     lambda: S.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 1))),
    ("unknown keyword", TypeError, "Scene.add_path() got an unexpected keyword argument 'colour'",
     lambda: S.add_path([], colour=(0, 0, 0, 0))),
    ("duplicate argument", TypeError, "Scene.add_path() got multiple values for argument 'points'",
     lambda: S.add_path([], points=[])),
    ("missing one", TypeError, "Scene.add_path() missing 1 required positional argument: 'points'",
     lambda: S.add_path()),
    ("missing two", TypeError, "Scene.__new__() missing 2 required positional arguments: 'width' and 'height'",
     lambda: tc.Scene()),
    ("missing many", TypeError,
     "hist2d() missing 6 required positional arguments: 'nx', 'ny', 'xlo', 'xhi', 'ylo', and 'yhi'",
     lambda: tc.hist2d([], [])),
    ("too many, no defaults, were", TypeError, "srgb_to_oklab() takes 1 positional arguments but 2 were given",
     lambda: tc.srgb_to_oklab((0, 0, 0), 1)),
    ("too many with defaults", TypeError, "nice_ticks() takes from 2 to 3 positional arguments but 4 were given",
     lambda: tc.nice_ticks(0, 1, 5, 6)),
    ("too many for the constructor", TypeError, "Scene.__new__() takes 2 positional arguments but 3 were given",
     lambda: tc.Scene(1, 2, 3)),
    ("too many for a method", TypeError,
     "Scene.add_image() takes from 7 to 9 positional arguments but 10 were given",
     lambda: S.add_image(b"", 0, 0, 0, 0, 0, 0, False, False, 1)),
    ("float for a count", TypeError, "argument 'width': 'float' object cannot be interpreted as an integer",
     lambda: S.add_image(b"", 1.0, 1, 0, 0, 1, 1)),
    ("32-bit integer too large", OverflowError, "out of range integral type conversion attempted",
     lambda: S.add_image(b"", 2**32, 1, 0, 0, 1, 1)),
    ("byte table item out of range", OverflowError, "out of range integral type conversion attempted",
     lambda: S.add_image([0, 256], 1, 1, 0, 0, 1, 1)),
]


@pytest.mark.parametrize("exc,text,call", [c[1:] for c in BOUNDARY], ids=[c[0] for c in BOUNDARY])
def test_boundary_errors(exc, text, call):
    raises(exc, text, call)


def test_too_many_counts_every_positional_argument():
    raises(TypeError, "scenes_to_gif() takes from 3 to 4 positional arguments but 5 were given",
           lambda: tc.scenes_to_gif(1, 2, 3, 4, 5))
    raises(TypeError, "Scene.end_group() takes no arguments (1 given)", lambda: S.end_group(1))


def test_no_argument_functions_refuse_arguments():
    for name in ["get_sans_serif", "get_mathtext_fontset", "resolved_font_name", "resolved_font_variants",
                 "body_font_bytes", "list_palettes"]:
        with pytest.raises(TypeError):
            getattr(tc, name)(1)


def test_accepted_argument_forms():
    np = pytest.importorskip("numpy")

    class Real:
        def __float__(self):
            return 2.5

    class Index:
        def __index__(self):
            return 3

    s = tc.Scene(width=Real(), height=10)
    s.add_path([(0, 0), (Index(), Real())], close=np.True_, stroke_width=Index())
    s.add_path(((0, 0),), close=np.bool_(False), fill_color=(1, 2, 3, np.uint8(4)))
    s.add_image(bytearray(4), 1, 1, 0, 0, 1, 1)
    s.add_image([1, 2, 3, 4], Index(), 1, 0, 0, 1, 1)
    s.add_image(b"\0" * 4, 1, 1, 0, 0, 1, 1, flip_x=True, flip_y=np.True_)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(0.0, 0, 10, 10), opacity=0.5, clip_circle=None)
    s.begin_group(a=1, b=0, c=0, d=1, e=0, f=0, clip_circle=(1, 2, 1e300))
    assert s.end_group() is None
    assert s.end_group() is None
    assert s.end_group() is None


def test_scene_sizes_are_not_checked():
    for w, h in [(0, 0), (-5, 10), (float("nan"), 1), (float("inf"), 1)]:
        tc.Scene(w, h)


def test_type_error_prefix_keeps_the_cause():
    class Bad:
        def __float__(self):
            raise TypeError("no float here") from KeyError("root")

    err = raises(TypeError, "argument 'stroke_width': no float here", lambda: S.add_path([], stroke_width=Bad()))
    assert isinstance(err.__cause__, KeyError)

    class Other:
        def __float__(self):
            raise ZeroDivisionError("passes unchanged")

    raises(ZeroDivisionError, "passes unchanged", lambda: S.add_path([], stroke_width=Other()))


def test_unencodable_text_raises_unicode_error():
    with pytest.raises(UnicodeEncodeError):
        S.add_path([], cap="\ud800")


def test_builder_inside_builder_is_refused():
    s = tc.Scene(10, 10)

    class Reentrant:
        def __float__(self):
            s.add_path([])
            return 1.0

    raises(RuntimeError, "Already borrowed", lambda: s.add_path([], stroke_width=Reentrant()))

    class Ends:
        def __float__(self):
            s.end_group()
            return 1.0

    raises(RuntimeError, "Already borrowed", lambda: s.begin_group(Ends(), 0, 0, 1, 0, 0))
    s.add_path([])  # the borrow was released on the failure path


def test_argument_matching_comes_before_the_borrow_and_borrow_before_conversion():
    s = tc.Scene(10, 10)

    class Reentrant:
        def __float__(self):
            # The outer call holds the borrow while converting, so the inner
            # call fails on the borrow even though its own argument is bad.
            with pytest.raises(RuntimeError, match="Already borrowed"):
                s.add_path("bad")
            with pytest.raises(TypeError, match="unexpected keyword"):
                s.add_path([], nope=1)
            return 1.0

    s.add_path([], stroke_width=Reentrant())


def test_internal_error_is_a_private_base_exception(capfd):
    s = tc.Scene(10, 10)
    with pytest.raises(BaseException) as info:
        # Too few values for a 2 x 2 grid: a broken caller invariant.
        s.add_colormapped_image([1, 2, 3], 2, 2, 0, 1, bytes(1024), False, 0, 0, 1, 1)
    err = info.value
    assert not isinstance(err, Exception)
    assert type(err).__bases__ == (BaseException,)
    assert err.args == ("index out of bounds: the len is 3 but the index is 3",)
    assert not any(getattr(tc, name) is type(err) for name in dir(tc))
    diagnostic = capfd.readouterr().err
    assert re.fullmatch(r"tessivor: internal error in thread '[^']*' at \S*colormapped_image\.cpp:\d+: "
                        r"index out of bounds: the len is 3 but the index is 3\n", diagnostic), diagnostic
    s.add_path([])  # the borrow was released


def test_fast_path_argument_kinds():
    s = tc.Scene(10, 10)
    raises(TypeError, "argument 'colors': 'list' object is not an instance of 'tuple'",
           lambda: s.add_markers_xform_colored([0], [0], 1, 0, 1, 0, "o", 2, [[1, 2, 3, 4]]))
    raises(TypeError, "argument 'fill_color': 'list' object is not an instance of 'tuple'",
           lambda: s.add_markers_xform([0], [0], 1, 0, 1, 0, "o", 2, [1, 2, 3, 4]))
    raises(TypeError, "Scene.add_colormapped_image() missing 5 required positional arguments: "
                      "'origin_upper', 'x', 'y', 'w', and 'h'",
           lambda: s.add_colormapped_image([0], 1, 1, 0, 1, bytes(1024)))
    raises(TypeError, "argument 'xs': Can't extract `str` to `Vec`",
           lambda: s.add_line_xform("12", [0], 1, 0, 1, 0, (0, 0, 0, 255)))


def test_export_inside_builder_is_refused():
    s = tc.Scene(10, 10)

    class Exports:
        def __float__(self):
            s.to_png()
            return 1.0

    raises(RuntimeError, "Already mutably borrowed", lambda: s.add_path([], stroke_width=Exports()))

    class Measures:
        def __float__(self):
            s.measure_text("x", 10)
            return 1.0

    raises(RuntimeError, "Already mutably borrowed", lambda: s.add_path([], stroke_width=Measures()))

    class ExportsShared:
        def __float__(self):
            return float(len(s.to_svg()) > 0)

    # An export inside an export: both borrows are shared.
    assert s.to_png(dpi=ExportsShared())


def test_pool_prints_nothing_with_more_threads_than_processors():
    code = ("s = tc.Scene(200, 200)\n"
            "s.add_path([(0, 0), (200, 200)], stroke_color=(0, 0, 0, 255))\n"
            "assert s.to_png(dpi=400)[:4] == b'\\x89PNG'\n"
            "tc.histogram(list(range(100000)), 10)\n")
    for threads in ["64", "1", "0", "junk"]:
        _, out, err = run_fresh(code, env={"TESSIVOR_NUM_THREADS": threads})
        assert err == "" and out == "", threads
