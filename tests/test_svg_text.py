"""Text in the SVG export: real <text> elements in fonts embedded as
@font-face data URIs, escaping, and faces taken from font collections."""
import base64
import io
import re
import xml.etree.ElementTree as ET

import pytest
from fontTools.ttLib import TTCollection, TTFont

import _tessivor_core as tc
from child_process import run_fresh
from text_fixtures import fonts_conf, make_font

NS = "{http://www.w3.org/2000/svg}"
FACE = re.compile(r"@font-face\{font-family:'(TessivorFont\d+)';src:url\(data:font/ttf;base64,([A-Za-z0-9+/=]*)\) "
                  r"format\('truetype'\);\}\n")


def fonts_of(svg):
    """The embedded fonts in document order: [(family, bytes)]."""
    style = re.search(r"<defs><style>\n(.*?)</style>", svg, re.S).group(1)
    faces = FACE.findall(style)
    assert "".join(f"@font-face{{font-family:'{n}';src:url(data:font/ttf;base64,{b}) format('truetype');}}\n"
                   for n, b in faces) == style
    return [(name, base64.b64decode(b, validate=True)) for name, b in faces]


def texts_of(svg):
    return list(ET.fromstring(svg.encode()).iter(NS + "text"))


def test_one_text_node_embeds_the_body_face():
    s = tc.Scene(100, 50)
    s.add_text(10, 20, "Hello", 12)
    svg = s.to_svg()
    (family, data), = fonts_of(svg)
    assert family == "TessivorFont0"
    assert data == tc.body_font_bytes()
    (text,) = texts_of(svg)
    assert text.get("font-family") == "'TessivorFont0', sans-serif"
    assert text.get("font-size") == "12" and text.get("fill") == "#000000" and text.get("opacity") is None
    assert text.get("{http://www.w3.org/XML/1998/namespace}space") == "preserve"
    assert text.text == "Hello"
    xs = [float(v) for v in text.get("x").split(" ")]
    assert len(xs) == 5 and xs[0] == 10 and xs == sorted(xs)
    assert text.get("y") == " ".join(["20.000"] * 5)
    assert f'<text x="{text.get("x")}" y="{text.get("y")}" font-family="\'TessivorFont0\', sans-serif" ' \
           'font-size="12" fill="#000000" xml:space="preserve">Hello</text>\n' in svg


def test_fonts_are_embedded_once_per_file_in_order_of_use():
    s = tc.Scene(100, 50)
    s.add_text(0, 10, "one", 10.5, color=(255, 0, 0, 128))
    s.begin_group(1, 0, 0, 1, 0, 0)
    s.add_text(0, 20, "bold", 10, font="bold")
    s.end_group()
    s.add_text(0, 30, "two", 12)
    svg = s.to_svg()
    fonts = fonts_of(svg)
    assert [name for name, _ in fonts] == ["TessivorFont0", "TessivorFont1"]
    assert fonts[0][1] == tc.body_font_bytes() != fonts[1][1]
    assert TTFont(io.BytesIO(fonts[1][1]))["OS/2"].usWeightClass == 700
    families = [(t.get("font-family"), t.text) for t in texts_of(svg)]
    assert families == [("'TessivorFont0', sans-serif", "one"), ("'TessivorFont1', sans-serif", "bold"),
                        ("'TessivorFont0', sans-serif", "two")]
    first = texts_of(svg)[0]
    assert first.get("font-size") == "10.5" and first.get("fill") == "#ff0000" and first.get("opacity") == "0.502"


def test_markup_characters_are_escaped():
    s = tc.Scene(100, 50)
    s.add_text(0, 10, "a&b <c> \"d\" 'e'", 10)
    svg = s.to_svg()
    assert ">a&amp;b &lt;c&gt; &quot;d&quot; 'e'</text>\n" in svg
    assert texts_of(svg)[0].text == "a&b <c> \"d\" 'e'"


@pytest.mark.parametrize("text, written", [
    ("a\x00b", "ab"),
    ("\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f\x10\x1f", ""),
    ("tab\there\nnew", "tab\there\nnew"),
    ("x\x1b[31my\ufffe\uffffz", "x[31myz"),
    ("\x7f\x85é", "\x7f\x85é"),
])
def test_characters_xml_forbids_are_dropped_but_glyphs_stay_placed(text, written):
    s = tc.Scene(100, 50)
    s.add_text(5, 10, text, 10)
    svg = s.to_svg()
    elements = texts_of(svg)  # parses
    assert "".join(t.text or "" for t in elements) == written
    # Still one position per glyph (here one glyph per character), whatever
    # was dropped from the text.
    assert sum(len(t.get("x").split(" ")) for t in elements) == len(text)


def test_runs_of_fallback_faces_get_their_own_fonts():
    s = tc.Scene(100, 50)
    s.add_text(0, 10, "a∮b", 10)  # the contour integral comes from a fallback face
    svg = s.to_svg()
    fonts = fonts_of(svg)
    texts = texts_of(svg)
    assert len(fonts) == 2 and [t.text for t in texts] == ["a", "∮", "b"]
    assert [t.get("font-family") for t in texts] == [f"'TessivorFont{i}', sans-serif" for i in (0, 1, 0)]
    integral = TTFont(io.BytesIO(fonts[1][1]))
    assert 0x222E in integral.getBestCmap()


def test_empty_text_embeds_its_font_but_writes_no_element():
    s = tc.Scene(100, 50)
    s.add_text(0, 10, "", 10)
    svg = s.to_svg()
    assert [name for name, _ in fonts_of(svg)] == ["TessivorFont0"]
    assert texts_of(svg) == []


def test_face_of_a_collection_is_embedded_alone(tmp_path):
    fonts = tmp_path / "fonts"
    fonts.mkdir()
    collection = TTCollection()
    collection.fonts = [TTFont(io.BytesIO(make_font(family="Pair First"))),
                        TTFont(io.BytesIO(make_font(family="Pair Second", chars="abcdefg ")))]
    collection.save(str(fonts / "pair.ttc"))
    env = {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[fonts]))}
    code = ("tc.set_sans_serif(['Pair Second'])\n"
            "s = tc.Scene(100, 50)\n"
            "s.add_text(0, 10, 'bad', 10)\n"
            "result = [tc.resolved_font_name(), s.to_svg()]\n")
    (resolved, svg), _, _ = run_fresh(code, env=env)
    assert resolved == "Pair Second"
    ((_, data),) = fonts_of(svg)
    assert data[:4] == b"\x00\x01\x00\x00"  # a single font, which a browser reads as it is
    face = TTFont(io.BytesIO(data))
    assert face["name"].getDebugName(1) == "Pair Second"
    assert face.getGlyphOrder() == collection.fonts[1].getGlyphOrder()
    assert texts_of(svg)[0].text == "bad"
