"""Text of PDF files as readers get it back: four independent extractors
(poppler, mupdf, pdfminer.six, PDFium) read the same text, spaces included,
whatever the script, the ligatures, the default-ignorable characters, or the
other texts a glyph stands for elsewhere in the file; and font subsets of a
few glyphs out of tens of thousands stay small."""
import io
import re
import subprocess

import numpy as np
import pikepdf
import pytest
from fontTools.ttLib import TTFont
from PIL import Image

import _tessivor_core as tc
import drawing_compare
import pdf_engines
from child_process import run_fresh
from pdf_readers import extract
from test_pdf_tagged import unicode_map
from text_fixtures import FONTS, font_host, fonts_conf

CJK = "東京都の気温と湿度変化を示す図"  # fourteen distinct characters and one repeated


@pytest.fixture
def dejavu_body():
    """DejaVu Sans as the body face (a host font with ligatures and glyphs for the
    default-ignorable characters); the preference is restored after."""
    tc.set_sans_serif(["DejaVu Sans"])
    try:
        if tc.resolved_font_name() != "DejaVu Sans":
            pytest.skip("DejaVu Sans is not installed")
        yield
    finally:
        tc.set_sans_serif([])


@pytest.fixture
def cjk_host(tmp_path):
    """The environment of a child process whose host has one CJK face with every character of
    CJK (one the README's packages install) beside the built-in faces. With more faces, the
    fallback chain may draw the kana from one (FreeSerif) and the ideographs from another, and
    pypdf reads a space where the face changes."""
    for family in ("Noto Sans CJK JP", "WenQuanYi Zen Hei"):
        tc.set_sans_serif([family])
        try:
            data = tc.resolved_font_name() == family and tc.body_font_bytes()  # the whole collection
        finally:
            tc.set_sans_serif([])
        if data:
            (tmp_path / "cjk.ttc").write_bytes(data)
            return font_host(tmp_path / "host", [tmp_path / "cjk.ttc"])
    pytest.skip("no host face has CJK characters")


def write(tmp_path, lines, size=14, font="body", env=None):
    """The lines in a PDF file, written here or, given the environment of a host, in a child
    process there (by the same code)."""
    path = tmp_path / "t.pdf"
    code = f"""
s = tc.Scene(520, {40 * len(lines) + 20})
for i, line in enumerate({lines!r}):
    s.add_text(10, 40 + 40 * i, line, {size!r}, font={font!r})
with open({str(path)!r}, "wb") as f:
    f.write(s.to_pdf())
"""
    if env is None:
        exec(code, {"tc": tc})
    else:
        run_fresh(code, env=env)
    return path


def fonts(path):
    pdf = pikepdf.open(path)
    return pdf, pdf.pages[0].Resources.Font


def assert_read_as(path, lines):
    got = extract(path)
    assert got == dict.fromkeys(got, lines)


SHY = "\u00ad"


@pytest.mark.parametrize("body,lines,read", [
    ("dejavu", ["office fluffy affine", "naïve café — “quoted”"], None),  # ligatures ffi, fl, ff
    ("builtin", ["Ελληνικά: Θερμοκρασία αβγ ΩΣ", "Кириллица: съешь же ещё"], None),
    ("builtin", [f"Temperature{SHY}coefficient", "hello world and more"], None),
    ("builtin", ["Temperature coefficient", f"Temperature{SHY}coeffi{SHY}cient, hello world"], None),
    ("dejavu", [f"zero{c}width and {c}more" for c in "\u200b\u200c\u200d\u2060\u00ad"], None),
    ("builtin", ["ab\x00cd and\ttab"], ["ab\ufffdcd and\ufffdtab"]),  # drawn as boxes
    ("builtin", ["x\U0010FFFDy\U0010FFFCz", "\U0010FFFD and \U0010FFFC"], None),  # two texts of .notdef
    ("cjk", [CJK, f"Label {CJK} end"], None),  # the built-in body face and one CJK face
])
def test_four_readers_read_the_text_as_written(request, tmp_path, body, lines, read):
    env = request.getfixturevalue("cjk_host") if body == "cjk" else None
    request.getfixturevalue("dejavu_body" if body == "dejavu" else "builtin_body_face")
    path = write(tmp_path, lines, env=env)
    assert_read_as(path, read or lines)
    # pypdf, a fifth reader that knows nothing but the character maps, agrees.
    import pypdf
    assert pypdf.PdfReader(path).pages[0].extract_text().splitlines() == (read or lines)


def test_ligatures_map_to_their_characters(dejavu_body, tmp_path):
    _, resources = fonts(write(tmp_path, ["office fluffy affine"]))
    texts = {t for f in resources.values() for t in unicode_map(f).values()}
    assert {"ffi", "fl", "ff"} <= texts


def test_math_face_text_reads_as_written(tmp_path):
    assert_read_as(write(tmp_path, ["∫ f(x) dx ≤ ∑ a", "x² + y"], font="math"), ["∫ f(x) dx ≤ ∑ a", "x² + y"])


def test_right_to_left_text_reads_the_same_characters_in_every_reader(builtin_body_face, tmp_path):
    # Shaping lays right-to-left text out in logical order from left to right. pdfminer
    # reads it in that order; poppler and PDFium take glyph order on the page for visual
    # order and read each line reversed. mupdf 1.21 (Debian 12) reads glyphs left to right,
    # so in logical order; mupdf 1.25 (Debian 13) reorders right-to-left runs as poppler
    # does, so it may give either. Every reader gets the same characters.
    hebrew, arabic = "שלום עולם", "مرحبا بالعالم"
    got = extract(write(tmp_path, [hebrew, arabic]))
    bidi = dict.fromkeys(map(ord, "\u202a\u202b\u202c\u202d\u202e"))
    logical, reversed_ = [hebrew, arabic], [hebrew[::-1], arabic[::-1]]
    allowed = {"pdfminer": [logical], "mupdf": [logical, reversed_]}
    for name, lines in got.items():
        lines = [line.translate(bidi) for line in lines]
        assert lines in allowed.get(name, [reversed_]), name


def test_a_glyph_maps_to_the_text_most_of_its_uses_stand_for(builtin_body_face, tmp_path):
    # The soft hyphen after "Temperature" reads with its "e"; the "e" stands for plain "e"
    # everywhere else, so the first font says "e" and a second font over the same program
    # says "e" and the soft hyphen, for the one use that needs it.
    path = write(tmp_path, [f"Temperature{SHY}coefficient", "hello world"])
    pdf, resources = fonts(path)
    maps = {name: unicode_map(f) for name, f in resources.items()}
    assert len({str(f.BaseFont) for f in resources.values()}) == 1
    assert len({f.DescendantFonts[0].objgen for f in resources.values()}) == 1  # one program, one set of widths
    first, second = maps["/F0"], maps["/F1"]
    (code,) = [c for c, t in first.items() if t == "e"]
    assert second == {code: f"e{SHY}"}
    text = pdf.pages[0].Contents.read_bytes().decode("latin-1")
    assert text.count("/F1 14 Tf") == 1 and " " in first.values() and SHY not in "".join(first.values())


def test_default_ignorable_text_never_takes_a_glyphs_first_entry(builtin_body_face, tmp_path):
    # A line of a soft hyphen alone shows the hidden space glyph for it, first in the file;
    # the space's entry still goes to the spaces that follow.
    path = write(tmp_path, [SHY, "hello world"])
    _, resources = fonts(path)
    first = unicode_map(resources["/F0"])
    assert " " in first.values() and SHY not in first.values()
    assert all(lines[-1] == "hello world" for lines in extract(path).values())


def program_of(font):
    descriptor = font.DescendantFonts[0].FontDescriptor
    return descriptor.get("/FontFile2") or descriptor.get("/FontFile3")


@pytest.mark.parametrize("family,kind", [("Noto Sans CJK JP", "/FontFile3"),  # OpenType CFF, CID-keyed
                                         ("WenQuanYi Zen Hei", "/FontFile2")])  # TrueType
def test_subset_of_a_large_collection_face_holds_only_its_glyphs(tmp_path, family, kind):
    tc.set_sans_serif([family])
    try:
        if tc.resolved_font_name() != family:
            pytest.skip(f"{family} is not installed")
        path = write(tmp_path, [CJK])
    finally:
        tc.set_sans_serif([])
    pdf, resources = fonts(path)
    (font,) = resources.values()
    descriptor = font.DescendantFonts[0].FontDescriptor
    assert kind in descriptor
    program = program_of(font)
    # 15 glyphs and .notdef of some 65,000: a few kilobytes, where keeping every glyph
    # id costs over a hundred.
    assert len(program.read_raw_bytes()) < 6000 and len(path.read_bytes()) < 9000
    assert_read_as(path, [CJK])
    # The codes shown are the subset's own: the glyph ids of a renumbered TrueType
    # subset, the CIDs of a CID-keyed CFF one; each shows the original glyph.
    data = program.read_bytes()
    codes = {int(h[i:i + 4], 16) for h in re.findall(r"<([0-9A-F]+)>",
                                                      pdf.pages[0].Contents.read_bytes().decode("latin-1"))
             for i in range(0, len(h), 4)}
    if kind == "/FontFile2":
        subset = TTFont(io.BytesIO(data))
        order = subset.getGlyphOrder()
        assert len(order) == 1 + len(set(CJK)) and codes == set(range(1, len(order)))
    else:
        from fontTools.cffLib import CFFFontSet
        cff = CFFFontSet()
        cff.decompile(io.BytesIO(data), None)
        names = cff[cff.fontNames[0]].charset
        # The subsetter also keeps the forms the face's variation sequences give three of
        # these characters.
        assert len(names) <= 1 + len(set(CJK)) + 3
        assert codes <= {int(n[3:]) for n in names[1:]}  # glyph names "cidNNNNN" carry the CIDs
        assert len(codes) == len(set(CJK))



# Zero-width characters a body face may lack: the joiners, a zero-width space and two
# combining marks (which the math face, the only fallback below, draws with ink and no advance).
ZERO_WIDTH = "\u200d\u200c\u200b\u0301\u20d7"
LACKED = ZERO_WIDTH + "q"  # and a letter, which the math face draws with advance
FAMILY = "\U0001F468\u200d\U0001F469\u200d\U0001F467"  # boxes in every face here


def body_face_without(tmp_path, chars):
    """The environment of a child process whose only host face is the built-in Liberation
    Sans under the family name "Joinerless Sans", its character map without `chars`; the
    chain of fallback faces then holds the math face alone."""
    font = TTFont(FONTS / "LiberationSans-Regular.ttf")
    for table in font["cmap"].tables:
        for c in map(ord, chars):
            table.cmap.pop(c, None)
    for record in font["name"].names:
        if record.nameID in (1, 4, 16):
            record.string = "Joinerless Sans"
        elif record.nameID == 6:
            record.string = "JoinerlessSans"
    (tmp_path / "fonts").mkdir()
    font.save(tmp_path / "fonts" / "joinerless.ttf")
    return {"FONTCONFIG_FILE": str(fonts_conf(tmp_path / "fonts.conf", dirs=[tmp_path / "fonts"]))}


def test_zero_width_characters_of_a_fallback_face_read_in_order(tmp_path):
    # The body face lacks them, so the math face draws them in glyph runs of their own. Each
    # reads in its place in every reader (PDFium dropped the joiners, pdfminer broke the line
    # at the two marks in a row and pypdf read a space where the face changed), and the marks
    # keep their ink.
    lines = ["a\u200db and x\u200cy, x\u200by", "cafe\u0301, e\u0301\u20d7 v\u20d7!", f"A {FAMILY} B",
             "\u200dstart and end\u200d", "a \u200db \u0301c", "a quiet aquaq"]
    env = body_face_without(tmp_path, LACKED)
    pdf, png = tmp_path / "t.pdf", tmp_path / "t.png"
    code = f"""
tc.set_sans_serif(["Joinerless Sans"])
assert tc.resolved_font_name() == "Joinerless Sans"
s = tc.Scene(300, {40 * len(lines) + 20})
assert s.missing_glyphs({LACKED!r}) == []  # the math face has them
for i, line in enumerate({lines!r}):
    s.add_text(10, 40 + 40 * i, line, 14)
open({str(pdf)!r}, "wb").write(s.to_pdf())
open({str(png)!r}, "wb").write(s.to_png(dpi=144))
"""
    run_fresh(code, env=env)
    assert_read_as(pdf, lines)
    import pypdf
    assert pypdf.PdfReader(pdf).pages[0].extract_text().splitlines() == lines
    assert subprocess.run(["qpdf", "--check", str(pdf)], capture_output=True).returncode == 0
    ref = drawing_compare.Reference(np.asarray(Image.open(png).convert("RGB")).astype(int))
    for name, draw in pdf_engines.ENGINES.items():
        assert drawing_compare.problems(ref, draw(pdf, 144), name, "text") == [], name
