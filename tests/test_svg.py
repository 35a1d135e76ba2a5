"""Scene.to_svg: the document frame, paths, groups and clips, embedded images
and their pixel size, and the argument conventions of the export."""
import base64
import io
import math
import re
import threading
import xml.etree.ElementTree as ET

import pytest
from PIL import Image

import _tessivor_core as tc

NS = "{http://www.w3.org/2000/svg}"
XLINK_HREF = "{http://www.w3.org/1999/xlink}href"


def head(w="100", h="50"):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            f'width="{w}pt" height="{h}pt" viewBox="0 0 {w} {h}">\n')


def content(scene, **kw):
    """The document between the svg start tag and its end tag."""
    svg = scene.to_svg(**kw)
    start = svg.index(">\n", svg.index("<svg")) + 2
    assert svg.endswith("</svg>\n")
    return svg[start:-len("</svg>\n")]


def embedded_pngs(svg):
    root = ET.fromstring(svg)
    out = []
    for el in root.iter(NS + "image"):
        href = el.get(XLINK_HREF)
        assert href.startswith("data:image/png;base64,")
        out.append(Image.open(io.BytesIO(base64.b64decode(href.split(",", 1)[1], validate=True))))
    return out


def image_scene(src_w, src_h, rect_w, rect_h, pixels=None, group=None, page=None):
    s = tc.Scene(*(page or (max(rect_w, 1), max(rect_h, 1))))
    if pixels is None:
        pixels = (bytes(range(0, 256, 3)) * (src_w * src_h * 4 // 86 + 1))[:src_w * src_h * 4]
    if group:
        s.begin_group(*group)
    s.add_image(pixels, src_w, src_h, 0, 0, rect_w, rect_h)
    if group:
        s.end_group()
    return s


# ---------------------------------------------------------------- the frame

@pytest.mark.parametrize("w, h, text_w, text_h", [
    (100, 50, "100", "50"),
    (10.5, 0.1, "10.5", "0.1"),
    (1e22, 0, "10000000000000000000000", "0"),
    (-3, math.nan, "-3", "NaN"),
    (math.inf, 2.5e-7, "inf", "0.00000025"),
])
def test_empty_scene_is_declaration_root_and_end(w, h, text_w, text_h):
    assert tc.Scene(w, h).to_svg() == head(text_w, text_h) + "</svg>\n"


def test_open_groups_are_not_exported():
    s = tc.Scene(100, 50)
    s.begin_group(1, 0, 0, 1, 0, 0)
    s.add_path([(0, 0), (1, 1)], stroke_color=(0, 0, 0, 255))
    assert s.to_svg() == head() + "</svg>\n"
    s.end_group()
    assert "<path" in s.to_svg()


# ---------------------------------------------------------------- paths

SQUARE = [(0, 0), (10, 0), (10, 10)]
SQUARE_D = 'd="M0.000 0.000 L10.000 0.000 L10.000 10.000 Z"'


@pytest.mark.parametrize("kwargs, attributes", [
    (dict(fill_color=(31, 119, 180, 255)), 'fill="#1f77b4" stroke="none"'),
    (dict(fill_color=(31, 119, 180, 0)), 'fill="#1f77b4" fill-opacity="0.000" stroke="none"'),
    (dict(fill_color=(0, 0, 0, 128)), 'fill="#000000" fill-opacity="0.502" stroke="none"'),
    (dict(fill_rule="evenodd"), 'fill="none" fill-rule="evenodd" stroke="none"'),
    (dict(stroke_color=(255, 0, 0, 255)),
     'fill="none" stroke="#ff0000" stroke-width="1.000" stroke-linejoin="round"'),
    (dict(stroke_color=(255, 0, 0, 255), stroke_width=2.25, cap="square", join="miter"),
     'fill="none" stroke="#ff0000" stroke-width="2.250" stroke-linecap="square"'),
    (dict(stroke_color=(1, 2, 3, 128), cap="round", join="bevel", dash=[3, 1, 1], fill_color=(4, 5, 6, 255),
          fill_rule="evenodd"),
     'fill="#040506" fill-rule="evenodd" stroke="#010203" stroke-width="1.000" stroke-opacity="0.502" '
     'stroke-linecap="round" stroke-linejoin="bevel" stroke-dasharray="3.000,1.000,1.000,3.000,1.000,1.000"'),
    # a width that strokes nothing writes no stroke; a dash list that strokes solid writes none
    (dict(stroke_color=(0, 0, 0, 255), dash=[0, 1.5], stroke_width=math.nan, join="Round"),
     'fill="none" stroke="none"'),
    (dict(stroke_color=(0, 0, 0, 255), dash=[0, -1.5], stroke_width=-1),
     'fill="none" stroke="none"'),
    (dict(stroke_color=(0, 0, 0, 255), dash=[0, -1.5], join="bevel"),
     'fill="none" stroke="#000000" stroke-width="1.000" stroke-linejoin="bevel"'),
])
def test_path_attributes(kwargs, attributes):
    s = tc.Scene(100, 50)
    s.add_path(SQUARE, close=True, **kwargs)
    assert content(s) == f"<path {SQUARE_D} {attributes}/>\n"


@pytest.mark.parametrize("dash, cap, written", [
    ([3, 0, 2, 1], "butt", 'stroke-dasharray="5.000,1.000"'),
    ([0, 6, 2, 3], "butt", 'stroke-dasharray="2.000,9.000" stroke-dashoffset="5.000"'),
    ([0, 6], "butt", None),  # nothing shows
    ([3, 1, 2, 0], "butt", 'stroke-dasharray="5.000,1.000" stroke-dashoffset="2.000"'),
    ([0, 6, 0, 0], "round", 'stroke-dasharray="0.001,5.999"'),
    ([1e-40, 2], "round", 'stroke-dasharray="0.001,1.999"'),
    ([3e38, 1], "butt", 'stroke-dasharray="128.000,1.000"'),
])
def test_dash_attributes(dash, cap, written):
    # (as the PDF writes them: test_pdf.py's DASHES_WRITTEN says why)
    s = tc.Scene(50, 50)
    s.add_path([(0, 0), (50, 50)], stroke_color=(0, 0, 0, 255), stroke_width=3, dash=dash, cap=cap)
    attributes = re.search(r'stroke="[^"]*".*?/>', content(s)).group(0)
    if written is None:
        assert attributes.startswith('stroke="none"')
    else:
        assert re.search(r"stroke-dash.*(?=/>)", attributes).group(0) == written


@pytest.mark.parametrize("points, close, d", [
    ([], True, ""),
    ([(1, 2)], True, "M1.000 2.000 Z"),
    ([(0.0005, -0.0004), (1e6, 2.0625)], False, "M0.001 -0.000 L1000000.000 2.062"),
    ([(math.nan, math.inf), (-math.inf, 0)], False, "MNaN inf L-inf 0.000"),
])
def test_path_data_is_written_as_stored(points, close, d):
    s = tc.Scene(100, 50)
    s.add_path(points, close=close)
    assert content(s) == f'<path d="{d}" fill="none" stroke="none"/>\n'


# ---------------------------------------------------------------- groups

@pytest.mark.parametrize("matrix, opacity, attributes", [
    ((1, 0, 0, 1, 0, 0), 1.0, ""),
    ((1, 0, 0, 1, 0, 0), 1.5, ""),
    ((1, 0, 0, 1, 0, 0), math.nan, ""),
    ((1, 0, 0, 1, 0, 0), -0.25, None),  # None: a group that shows nothing is left out
    ((1, 0, 0, 1, 0, 0), 0.0, None),
    ((1, 0, 0, 1, 0, 0), 0.1, ' opacity="0.100"'),
    ((2, 0.5, -0.5, 2, 10, -20.0625), 1.0, ' transform="matrix(2.000,0.500,-0.500,2.000,10.000,-20.062)"'),
    ((1, 0, 0, 1, math.nan, 0), 0.5, None),
    ((1, 2, 2, 4, 0, 0), 1.0, None),  # singular
])
def test_group_attributes(matrix, opacity, attributes):
    s = tc.Scene(100, 50)
    s.begin_group(*matrix, opacity=opacity)
    s.add_path([(0, 0), (10, 10)], fill_color=(0, 0, 0, 255))
    s.end_group()
    path = '<path d="M0.000 0.000 L10.000 10.000" fill="#000000" stroke="none"/>\n'
    assert content(s) == ("" if attributes is None else f"<g{attributes}>\n{path}</g>\n")


@pytest.mark.parametrize("opacities, written", [
    ((0.5, 1.0, 0.5), [' opacity="0.250"', "", ""]),     # a chain: one layer of the product, on its head
    ((1.0, 0.5, 1.0), ["", ' opacity="0.500"', ""]),     # one translucent group: written where it is
    ((0.9,) * 4, [' opacity="0.656"', "", "", ""]),
])
def test_a_chain_of_groups_folds_its_opacities(opacities, written):
    s = tc.Scene(100, 50)
    for o in opacities:
        s.begin_group(1, 0, 0, 1, 0, 0, opacity=o)
    s.add_path([(0, 0), (10, 10)], fill_color=(0, 0, 0, 255))
    for _ in opacities:
        s.end_group()
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.5)  # not a chain: two children
    for _ in range(2):
        s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.5)
        s.end_group()
    s.end_group()
    tags = re.findall(r"<g([^>]*)>", content(s))
    assert tags == written + [' opacity="0.500"'] * 3


def test_clip_paths_are_numbered_depth_first_in_defs():
    s = tc.Scene(100, 50)
    s.begin_group(1, 0, 0, 1, 5, 5, clip=(0, 0, 10, 20), opacity=0.5)
    s.begin_group(1, 0, 0, 1, 0, 0, clip_circle=(1, 2, 10))
    s.add_path([(0, 0), (1, 1)], fill_color=(0, 0, 0, 255))
    s.end_group()
    s.end_group()
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(1, 1, -2, -2))
    s.end_group()
    k = 10 * 0.551915024494
    circle = (f"M11.000 2.000 C11.000 {2 + k:.3f} {1 + k:.3f} 12.000 1.000 12.000 "
              f"C{1 - k:.3f} 12.000 -9.000 {2 + k:.3f} -9.000 2.000 "
              f"C-9.000 {2 - k:.3f} {1 - k:.3f} -8.000 1.000 -8.000 "
              f"C{1 + k:.3f} -8.000 11.000 {2 - k:.3f} 11.000 2.000 Z")
    assert s.to_svg() == head() + (
        '<defs><clipPath id="clip0" clipPathUnits="userSpaceOnUse">'
        '<path d="M0.000 0.000 L10.000 0.000 L10.000 20.000 L0.000 20.000 Z"/></clipPath>\n'
        '<clipPath id="clip1" clipPathUnits="userSpaceOnUse">'
        f'<path d="{circle}"/></clipPath>\n'
        '<clipPath id="clip2" clipPathUnits="userSpaceOnUse">'
        '<path d="M1.000 1.000 L-1.000 1.000 L-1.000 -1.000 L1.000 -1.000 Z"/></clipPath>\n'
        '</defs>\n'
        '<g transform="matrix(1.000,0.000,0.000,1.000,5.000,5.000)" opacity="0.500" clip-path="url(#clip0)">\n'
        '<g clip-path="url(#clip1)">\n'
        '<path d="M0.000 0.000 L1.000 1.000" fill="#000000" stroke="none"/>\n'
        '</g>\n</g>\n'
        '<g clip-path="url(#clip2)">\n</g>\n'
        '</svg>\n')


def test_ids_restart_in_every_document():
    s = tc.Scene(10, 10)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 1, 1))
    s.end_group()
    assert s.to_svg() == s.to_svg()
    assert 'id="clip0"' in s.to_svg() and "clip1" not in s.to_svg()



# ---------------------------------------------------------------- markers

def test_marker_set_is_one_shape_reused_at_every_position():
    s = tc.Scene(100, 50)
    n = 10_000
    xs = [i / n for i in range(n)]
    s.add_markers_xform(xs, xs, 100, 0, 50, 0, "^", 10, (255, 0, 0, 128), edge_color=(0, 0, 255, 255),
                        edge_width=0.5)
    svg = s.to_svg()
    body = content(s)
    assert body.startswith('<defs><path id="m0" d="M0.000 -5.000 L4.750 4.000 L-4.750 4.000 Z"/>\n</defs>\n'
                           '<g fill="#ff0000" fill-opacity="0.502" stroke="#0000ff" stroke-width="0.500" '
                           'stroke-linecap="round" stroke-linejoin="round">\n'
                           '<use xlink:href="#m0" x="0.000" y="0.000"/>\n'
                           '<use xlink:href="#m0" x="0.010" y="0.005"/>\n')
    assert body.endswith('<use xlink:href="#m0" x="99.990" y="49.995"/>\n</g>\n')
    assert svg.count("<path") == 1 and svg.count("<use") == n


def test_coloured_markers_and_empty_sets():
    s = tc.Scene(100, 50)
    s.add_markers_xform([math.nan], [1], 1, 0, 1, 0, "s", 2, (0, 0, 0, 255))  # no finite point: nothing
    s.add_markers_xform_colored([1, 2, 3, 4], [5, 6, 7, 8], 1, 0, 1, 0, "s", 2,
                                [(255, 0, 0, 255), (0, 255, 0, 0), (1, 2, 3, 4)])
    assert content(s) == (
        '<defs><path id="m0" d="M-1.000 -1.000 L1.000 -1.000 L1.000 1.000 L-1.000 1.000 Z"/>\n</defs>\n'
        '<g fill="#ff0000" stroke="none">\n'
        '<use xlink:href="#m0" x="1.000" y="5.000" fill="#ff0000"/>\n'
        '<use xlink:href="#m0" x="2.000" y="6.000" fill="#00ff00" fill-opacity="0.000"/>\n'
        '<use xlink:href="#m0" x="3.000" y="7.000" fill="#010203" fill-opacity="0.016"/>\n'
        '</g>\n')


def test_coloured_open_markers_take_their_colours_on_the_stroke():
    # "+" and "x" have no fill: each marker's colour goes to its stroke
    s = tc.Scene(100, 50)
    s.add_markers_xform_colored([1, 2, 3], [5, 6, 7], 1, 0, 1, 0, "+", 2,
                                [(255, 0, 0, 255), (0, 255, 0, 0), (1, 2, 3, 4)], edge_width=0.5)
    assert content(s) == (
        '<defs><path id="m0" d="M-1.000 0.000 L1.000 0.000 M0.000 -1.000 L0.000 1.000"/>\n</defs>\n'
        '<g fill="none" stroke="#ff0000" stroke-width="1.000" stroke-linecap="round" stroke-linejoin="round">\n'
        '<use xlink:href="#m0" x="1.000" y="5.000" stroke="#ff0000"/>\n'
        '<use xlink:href="#m0" x="2.000" y="6.000" stroke="#00ff00" stroke-opacity="0.000"/>\n'
        '<use xlink:href="#m0" x="3.000" y="7.000" stroke="#010203" stroke-opacity="0.016"/>\n'
        '</g>\n')


def test_opaque_markers_do_not_inherit_the_opacity_of_the_first_colour():
    s = tc.Scene(100, 50)
    s.add_markers_xform_colored([1, 2], [5, 6], 1, 0, 1, 0, "s", 2, [(255, 0, 0, 128), (0, 0, 255, 255)])
    s.add_markers_xform_colored([1, 2], [5, 6], 1, 0, 1, 0, "x", 2, [(255, 0, 0, 128), (0, 0, 255, 255)])
    body = content(s)
    assert ('<g fill="#ff0000" fill-opacity="0.502" stroke="none">\n'
            '<use xlink:href="#m0" x="1.000" y="5.000" fill="#ff0000" fill-opacity="0.502"/>\n'
            '<use xlink:href="#m0" x="2.000" y="6.000" fill="#0000ff" fill-opacity="1.000"/>\n</g>\n') in body
    assert ('<g fill="none" stroke="#ff0000" stroke-width="1.000" stroke-opacity="0.502" stroke-linecap="round" '
            'stroke-linejoin="round">\n'
            '<use xlink:href="#m1" x="1.000" y="5.000" stroke="#ff0000" stroke-opacity="0.502"/>\n'
            '<use xlink:href="#m1" x="2.000" y="6.000" stroke="#0000ff" stroke-opacity="1.000"/>\n</g>\n') in body


# ---------------------------------------------------------------- images and their pixel size

@pytest.mark.parametrize("src, rect, dpi, size", [
    ((1000, 500), (100, 50), 200.0, (278, 139)),   # downsampled to the export resolution
    ((150, 75), (100, 50), 200.0, (150, 75)),      # 1.5 px per point: kept
    ((60, 30), (100, 50), 200.0, (278, 139)),      # under 1 px per point: upsampled
    ((1, 1), (100, 50), 200.0, (1, 1)),            # tiny sources are never upsampled
    ((1, 30), (100, 50), 200.0, (1, 139)),
    ((60, 30), (100, 50), 2000.0, (2778, 1389)),
    ((1000, 500), (100, 50), 0.0, (278, 139)),     # unusable dpi values mean 200
    ((1000, 500), (100, 50), math.nan, (278, 139)),
    ((1000, 500), (100, 50), -72.0, (278, 139)),
    ((1000, 500), (100, 50), math.inf, (278, 139)),
    ((1000, 500), (100, 50), 72, (100, 50)),
])
def test_embedded_png_has_the_size_of_the_rule(src, rect, dpi, size):
    svg = image_scene(*src, *rect).to_svg(dpi=dpi)
    (png,) = embedded_pngs(svg)
    assert png.format == "PNG" and png.mode == "RGBA"
    assert png.size == size
    assert '<image x="0.000" y="0.000" width="%.3f" height="%.3f" preserveAspectRatio="none" ' % rect in svg


@pytest.mark.parametrize("group, size", [
    ((2, 0, 0, 2, 0, 0), (556, 278)),        # twice the pixels per axis under a 2x scale
    ((0, 1, -1, 0, 50, 0), (278, 139)),      # a quarter turn keeps the pixel count
    ((0.5, 0, 0, 3, 0, 0), (139, 417)),
    ((0, 0, 0, 1, 0, 0), None),              # a zero column shows nothing: the group is left out
])
def test_enclosing_groups_scale_the_embedded_pixels(group, size):
    # The page holds the image under every group: all of it shows.
    pngs = embedded_pngs(image_scene(1000, 500, 100, 50, group=group, page=(300, 300)).to_svg())
    assert [png.size for png in pngs] == ([size] if size else [])


def test_kept_image_round_trips_exactly():
    w, h = 37, 23
    pixels = bytes((x * 7 % 256, y * 11 % 256, (x * y) % 256, (x + 3 * y) % 256)[i]
                   for y in range(h) for x in range(w) for i in range(4))
    s = tc.Scene(30, 20)
    s.add_image(pixels, w, h, 5, 5, 20, 15, flip_x=True)
    (png,) = embedded_pngs(s.to_svg())  # at least a pixel per point, under the target
    mirrored = b"".join(pixels[(y * w + x) * 4:(y * w + x) * 4 + 4] for y in range(h) for x in reversed(range(w)))
    assert png.size == (w, h) and png.tobytes() == mirrored
    assert '<image x="5.000" y="5.000" width="20.000" height="15.000" ' in s.to_svg()


def png_chunk_types(png):
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    types, at = [], 8
    while at < len(png):
        length = int.from_bytes(png[at:at + 4], "big")
        types.append(png[at + 4:at + 8].decode())
        at += 12 + length
    return types


def test_embedded_png_is_rgba_without_a_physical_size():
    svg = image_scene(1000, 500, 100, 50).to_svg()
    data = base64.b64decode(re.search(r'base64,([^"]+)"', svg).group(1))
    assert png_chunk_types(data) == ["IHDR", "IDAT", "IEND"]
    assert data[16:29] == (278).to_bytes(4, "big") + (139).to_bytes(4, "big") + bytes((8, 6, 0, 0, 0))


def test_downsampled_image_is_the_area_average():
    # Opaque red and transparent green columns: every 2 x 1 block averages to
    # red at half alpha (transparent pixels carry no colour).
    w, h = 200, 10
    pixels = b"".join(bytes((255, 0, 0, 255)) if x % 2 == 0 else bytes((0, 255, 0, 0))
                      for y in range(h) for x in range(w))
    (png,) = embedded_pngs(image_scene(w, h, 36, 3.6, pixels=pixels).to_svg(dpi=200))
    assert png.size == (100, 10)
    data = png.tobytes()
    assert {data[i:i + 4] for i in range(0, len(data), 4)} == {bytes((255, 0, 0, 128))}


@pytest.mark.parametrize("rgba, width, height", [
    (bytes(15), 2, 2),      # short buffer
    (bytes(20), 2, 2),      # long buffer
    (b"", 0, 0),
    (bytes(16), 4, 0),
])
def test_images_without_a_matching_pixel_buffer_are_left_out(rgba, width, height):
    s = tc.Scene(100, 50)
    s.add_image(rgba, width, height, 0, 0, 10, 10)
    assert s.to_svg() == head() + "</svg>\n"


def test_resampling_does_not_change_the_scene():
    s = image_scene(1000, 500, 100, 50)
    first = s.to_svg()
    assert embedded_pngs(s.to_svg(dpi=72))[0].size == (100, 50)
    assert s.to_svg() == first


# ---------------------------------------------------------------- well-formed XML

def scene_table():
    empty = tc.Scene(100, 50)

    paths = tc.Scene(100, 50)
    paths.add_path([(0, 0), (50, 25), (100, 0)], stroke_color=(0, 0, 0, 200), dash=[2, 1], cap="round")
    paths.add_path([(10, 10), (20, 10), (20, 20)], fill_color=(1, 2, 3, 4), close=True, fill_rule="evenodd")
    paths.add_path([(math.nan, 1), (math.inf, -math.inf)], stroke_color=(0, 0, 0, 255), stroke_width=-1)

    images = image_scene(30, 20, 60, 40)
    images.add_image(bytes(range(64)), 4, 4, 0, 0, 1e-9, 1e4)

    nested = tc.Scene(200, 200)
    for depth in range(12):
        nested.begin_group(math.cos(depth), math.sin(depth), -math.sin(depth), math.cos(depth), depth, 0,
                           clip=(0, 0, 100 - depth, 100) if depth % 2 else None,
                           clip_circle=(0, 0, 50) if depth % 3 == 0 else None, opacity=1 - depth / 20)
        nested.add_path([(0, 0), (depth, depth)], stroke_color=(depth, 0, 0, 255))
    nested.add_image(bytes(4 * 9), 3, 3, 0, 0, 3, 3)
    for _ in range(12):
        nested.end_group()
    markers = tc.Scene(100, 100)
    markers.add_markers_xform([1, 2, 3], [3, 2, 1], 10, 0, 10, 0, "o", 5, (0, 0, 0, 255))
    markers.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 50, 50))
    markers.add_markers_xform_colored([1, 2], [2, 1], 10, 0, 10, 0, "x", 5, [(1, 1, 1, 1), (2, 2, 2, 2)],
                                      edge_color=(0, 0, 0, 255))
    markers.end_group()

    heatmap = tc.Scene(100, 100)
    lut = bytes(i // 4 if i % 4 < 3 else 255 for i in range(1024))
    heatmap.add_colormapped_image([0.5, math.nan, 2, -1] * 100, 20, 20, 0, 1, lut, True, 0, 0, 100, 100)

    return {"empty": empty, "paths": paths, "images": images, "nested": nested, "markers": markers,
            "heatmap": heatmap}


@pytest.mark.parametrize("name", ["empty", "paths", "images", "nested", "markers", "heatmap"])
def test_every_document_is_well_formed_svg(name):
    svg = scene_table()[name].to_svg()
    root = ET.fromstring(svg.encode())  # the declaration names the encoding
    assert root.tag == NS + "svg"
    ids = [el.get("id") for el in root.iter() if el.get("id")]
    assert len(ids) == len(set(ids))
    for el in root.iter():
        ref = el.get("clip-path") or el.get(XLINK_HREF, "")
        if ref.startswith("url(#"):
            assert ref[5:-1] in ids
        elif ref.startswith("#"):
            assert ref[1:] in ids
    if name == "nested":
        groups = list(root.iter(NS + "g"))
        assert len(groups) == 12
        assert len(list(root.iter(NS + "clipPath"))) == sum(1 for d in range(12) if d % 2 or d % 3 == 0)


# ---------------------------------------------------------------- the call

def test_dpi_argument():
    s = image_scene(1000, 500, 100, 50)
    assert s.to_svg() == s.to_svg(200) == s.to_svg(dpi=200.0) == s.to_svg(dpi=0)
    with pytest.raises(TypeError, match=r"^argument 'dpi': "):
        s.to_svg(dpi=None)
    with pytest.raises(TypeError, match=r"^argument 'dpi': "):
        s.to_svg("200")
    with pytest.raises(TypeError, match=r"Scene.to_svg\(\) got an unexpected keyword argument 'scale'"):
        s.to_svg(scale=2)
    assert tc.Scene.to_svg.__text_signature__ == "($self, dpi=200.0)"


def test_exports_of_one_scene_run_concurrently_and_agree():
    s = image_scene(300, 200, 100, 50)
    for i in range(200):
        s.add_path([(i, 0), (0, i)], stroke_color=(i, 0, 0, 255))
    expected = s.to_svg()
    results = []
    threads = [threading.Thread(target=lambda: results.append(s.to_svg())) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [expected] * 4
    s.add_path([(0, 0)])  # the shared borrows are all released


def test_builders_are_refused_while_an_export_runs():
    # The export releases the interpreter lock, so this thread keeps running
    # and finds the scene borrowed.
    # The worker exports again until this thread has seen the refusal (or a
    # bound is reached), so a loaded machine that runs one export entirely
    # while this thread waits for the lock cannot make the test miss it.
    s = image_scene(100, 100, 500, 500)
    seen = threading.Event()

    def export():
        for _ in range(200):
            s.to_svg(dpi=150)
            if seen.is_set():
                return

    worker = threading.Thread(target=export)
    refused = None
    worker.start()
    while worker.is_alive() and refused is None:
        try:
            s.begin_group(1, 0, 0, 1, 0, 0)
        except RuntimeError as e:
            refused = str(e)
            seen.set()
    worker.join()
    assert refused == "Already borrowed"


def test_deeply_nested_groups():
    s = tc.Scene(10, 10)
    depth = 20_000
    for i in range(depth):
        s.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 1, 1) if i == depth - 1 else None)
    s.add_path([(0, 0), (1, 1)], fill_color=(0, 0, 0, 255))
    for _ in range(depth):
        s.end_group()
    svg = s.to_svg()
    inner = '<g clip-path="url(#clip0)">\n<path d="M0.000 0.000 L1.000 1.000" fill="#000000" stroke="none"/>\n</g>\n'
    assert svg.count("<g") == depth and svg.count("</g>") == depth
    assert "<g>\n" * (depth - 1) + inner + "</g>\n" * (depth - 1) in svg


@pytest.mark.parametrize("place", [
    dict(rect=(500, 10, 50, 50)),                                  # right of the page
    dict(rect=(-80, -80, 50, 50)),                                 # above and left of it
    dict(rect=(10, 10, 50, 50), group=(1, 0, 0, 1, 0, 0, (70, 0, 30, 30))),  # beside its clip
    dict(rect=(10, 10, 50, 50), group=(0.1, 0, 0, 0.1, 0, 0, (0, 0, 0, 0))),  # in a clip of no area
    dict(rect=(0, 0, 1, 1), group=(1e9, 0, 0, 1e9, -5e9, 0, None)),  # scaled far beyond the page
])
def test_an_image_of_which_nothing_shows_is_not_written(place):
    s = tc.Scene(100, 100)
    group = place.get("group")
    if group:
        s.begin_group(*group[:6], clip=group[6])
    s.add_image(bytes(range(256)) * 64, 64, 64, *place["rect"])
    if group:
        s.end_group()
    assert "<image" not in s.to_svg()
    assert b"/Subtype/Image" not in s.to_pdf()
    shown = tc.Scene(100, 100)  # the same image on the page is written
    shown.add_image(bytes(range(256)) * 64, 64, 64, 10, 10, 50, 50)
    assert "<image" in shown.to_svg() and b"/Subtype/Image" in shown.to_pdf()
