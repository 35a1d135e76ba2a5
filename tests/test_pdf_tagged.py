"""Tagged PDF files (to_pdf(tagged=True)) against the machine-checkable rules of
PDF/UA-1, read with pikepdf: XMP metadata naming the part and the title,
the title shown by viewers, a described Figure with its bounds, decorative
content as an artifact, no .notdef glyph shown by text and no code read as
U+0000, U+FFFE or U+FFFF; and tagged files read in five text extractors as
untagged ones do."""
import io
import re
import subprocess
import xml.etree.ElementTree as ET

import numpy as np
import pikepdf
import pypdf
import pytest
from PIL import Image

import _tessivor_core as tc
import drawing_compare
import pdf_engines
import pdf_readers
from child_process import run_fresh
from pdf_readers import extract
from text_fixtures import font_host

NS = {"x": "adobe:ns:meta/", "rdf": "http://www.w3.org/1999/02/22-rdf-syntax-ns#",
      "dc": "http://purl.org/dc/elements/1.1/", "pdf": "http://ns.adobe.com/pdf/1.3/",
      "pdfuaid": "http://www.aiim.org/pdfua/ns/id/"}
MISSING = "\U0010FFFD"  # a character no face has: drawn as the .notdef box


def xmp(pdf):
    """The catalog's metadata stream, parsed, with the dictionary it came in."""
    stream = pdf.Root.Metadata
    return stream, ET.fromstring(stream.read_bytes())


def one(root, path):
    (node,) = root.findall(path, NS)
    return node.text


def unicode_map(font):
    """A font's ToUnicode entries: code -> text."""
    data = font.ToUnicode.read_bytes().decode("latin-1")
    out = {}
    for block in re.findall(r"beginbfchar(.*?)endbfchar", data, re.S):
        for code, text in re.findall(r"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]*)>", block):
            out[int(code, 16)] = bytes.fromhex(text).decode("utf-16-be")
    return out


def shown_codes(content, resources, fonts=None):
    """(font, code) of every glyph a text operator shows, in this content and in the
    forms it draws."""
    out = []
    font = None
    for operands, op in pikepdf.parse_content_stream(content):
        op = str(op)
        if op == "Tf":
            font = resources.Font[str(operands[0])]
        elif op in ("Tj", "'", '"', "TJ"):
            strings = operands[0] if op == "TJ" else [operands[-1]]
            two = font.Subtype == "/Type0"
            for s in strings:
                if isinstance(s, pikepdf.String):
                    b = bytes(s)
                    out += [(font, int.from_bytes(b[i:i + 2], "big") if two else b[i])
                            for i in range(0, len(b), 2 if two else 1)]
        elif op == "Do":
            xobject = resources.XObject[str(operands[0])]
            if xobject.Subtype == "/Form":
                out += shown_codes(xobject, xobject.get("/Resources", resources))
    return out


def is_notdef(font, code):
    if font.Subtype == "/Type0":
        return code == 0  # codes are glyph ids or CIDs; 0 is .notdef in both
    name = str(font.Encoding.Differences[code + 1])
    return re.fullmatch(r"/g0(_\d+)?", name) is not None


def ua_problems(data):
    """The PDF/UA-1 rules this exporter can break, as a list of what is wrong."""
    problems = []
    pdf = pikepdf.open(io.BytesIO(data))
    root, info, page = pdf.Root, pdf.trailer.get("/Info", pikepdf.Dictionary()), pdf.pages[0]
    if not root.get("/MarkInfo", {}).get("/Marked") or "/StructTreeRoot" not in root:
        problems.append("not marked as tagged")
    if not str(root.get("/Lang", "")):
        problems.append("no language")
    if root.get("/ViewerPreferences", {}).get("/DisplayDocTitle") is not True:
        problems.append("DisplayDocTitle not set")
    if "/Metadata" not in root:
        problems.append("no XMP metadata")
    else:
        stream, meta = xmp(pdf)
        if stream.Type != "/Metadata" or stream.Subtype != "/XML":
            problems.append("metadata stream of the wrong kind")
        if meta.findall(".//pdfuaid:part", NS) == [] or one(meta, ".//pdfuaid:part") != "1":
            problems.append("no pdfuaid:part 1")
        titles = meta.findall(".//dc:title/rdf:Alt/rdf:li", NS)
        if len(titles) != 1 or not titles[0].text:
            problems.append("no dc:title")
        elif titles[0].text != str(info.get("/Title", "")):
            problems.append("dc:title differs from the Info title")
        if one(meta, ".//pdf:Producer") != str(info.get("/Producer", "")):
            problems.append("pdf:Producer differs from the Info producer")
        if one(meta, ".//dc:language/rdf:Bag/rdf:li") != str(root.Lang):
            problems.append("dc:language differs from the catalog's language")
    for obj in pdf.objects:
        if isinstance(obj, pikepdf.Dictionary) and obj.get("/Type") == "/StructElem":
            if "/Alt" in obj and not str(obj.Alt):
                problems.append("an empty Alt")
            if obj.S == "/Figure":
                if not str(obj.get("/Alt", "")):
                    problems.append("a Figure without alternative text")
                bbox = obj.get("/A", {}).get("/BBox")
                if obj.get("/A", {}).get("/O") != "/Layout" or bbox is None or len(bbox) != 4:
                    problems.append("a Figure without a layout BBox")
    for font in page.Resources.get("/Font", {}).values():
        if "/ToUnicode" not in font:
            problems.append(f"font {font.get('/BaseFont')} without ToUnicode")
        else:
            read = "".join(unicode_map(font).values())
            if "\0" in read:
                problems.append("a code read as U+0000")
            if "\ufffe" in read or "\uffff" in read:
                problems.append("a code read as U+FFFE or U+FFFF")
    if any(is_notdef(font, code) for font, code in shown_codes(page, page.Resources)):
        problems.append(".notdef shown by a text operator")
    ops = [str(op) for _, op in pikepdf.parse_content_stream(page)]
    if ops[1] not in ("BDC", "BMC") or ops[-1] != "EMC":
        problems.append("content outside the figure or artifact")
    return problems


def awkward_scene():
    """Text with a character no face has, a NUL, a tab and U+FFFE, in the page and inside an
    opacity layer (a form of its own), with math and paths."""
    s = tc.Scene(260, 160)
    s.add_path([(10, 10), (250, 10), (250, 150)], stroke_color=(0, 0, 0, 255), stroke_width=2)
    s.add_text(10, 40, f"Yield{MISSING} (t/ha)\x00\tend\ufffe", 16)
    s.add_text(10, 80, f"{MISSING}", 16, font="math")
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.5)
    s.add_text(10, 120, f"inside {MISSING} a layer", 16)
    s.end_group()
    s.add_math(10, 150, r"$\sum_i x_i^2$ and text", 14)
    return s


def showing_notdef(data):
    """The file with a text object appended that shows the .notdef glyph of a Type 0 font."""
    pdf = pikepdf.open(io.BytesIO(data))
    page = pdf.pages[0]
    name = next(n for n, font in page.Resources.Font.items() if font.Subtype == "/Type0")
    page.contents_add(pdf.make_stream(f"BT {name} 10 Tf <0000> Tj ET".encode()))
    out = io.BytesIO()
    pdf.save(out)
    return out.getvalue()


# The rules hold for every tagged file, whatever its title and description, while the
# untagged file of the same scene, or one made to show .notdef, breaks them (so that each
# check can fail).
@pytest.mark.parametrize("title,alt", [(None, None), ("Yield by treatment", "Bars of the yield"),
                                       ('<Sales> & "costs" \x01', "A & B < C"), ("", ""), (None, "")])
def test_tagged_files_pass_the_pdf_ua_rules(title, alt):
    s = awkward_scene()
    tagged = s.to_pdf(tagged=True, title=title, alt=alt)
    assert ua_problems(tagged) == []
    assert {"not marked as tagged", "no XMP metadata", "DisplayDocTitle not set"} <= set(ua_problems(s.to_pdf()))
    assert ".notdef shown by a text operator" in ua_problems(showing_notdef(tagged))


def test_metadata_packet_says_what_the_info_dictionary_says():
    pdf = pikepdf.open(io.BytesIO(tc.Scene(50, 50).to_pdf(tagged=True, title='A <b> & "c"\x01 — Ω', alt="x")))
    stream, meta = xmp(pdf)
    # Unfiltered, as tools that do not read PDF expect to find it.
    assert "/Filter" not in stream and stream.read_raw_bytes().startswith(b"<?xpacket begin=")
    info = pdf.trailer.Info
    assert one(meta, ".//dc:title/rdf:Alt/rdf:li") == str(info.Title) == 'A <b> & "c"\ufffd — Ω'
    assert one(meta, ".//pdf:Producer") == str(info.Producer) == "tessivor"
    assert one(meta, ".//dc:format") == "application/pdf"
    assert one(meta, ".//pdfuaid:part") == "1"
    # pikepdf's own reader of the packet agrees.
    with pdf.open_metadata() as m:
        assert m["pdfuaid:part"] == "1" and m["dc:title"] == str(info.Title)


@pytest.mark.parametrize("title,alt,shown", [(None, None, "figure"), (None, "Bars by month", "Bars by month"),
                                             ("", "Bars", "Bars"), (None, "", "figure"), ("Given", "", "Given")])
def test_a_tagged_file_always_has_a_title(title, alt, shown):
    pdf = pikepdf.open(io.BytesIO(tc.Scene(50, 50).to_pdf(tagged=True, title=title, alt=alt)))
    assert str(pdf.trailer.Info.Title) == shown
    assert one(xmp(pdf)[1], ".//dc:title/rdf:Alt/rdf:li") == shown


# The figure is the whole scene: on a page in larger units (a huge scene) or with a
# minimum size (a tiny one, drawn in the top left corner) its bounds are the scene's
# size in the page's units, from the top left corner.
@pytest.mark.parametrize("width,height", [(300.5, 120), (1e6, 100), (1, 2), (20000, 30000)])
def test_figure_carries_its_bounds_and_description(width, height):
    pdf = pikepdf.open(io.BytesIO(tc.Scene(width, height).to_pdf(tagged=True, alt="A described chart")))
    (figure,) = pdf.Root.StructTreeRoot.K
    assert figure.S == "/Figure" and str(figure.Alt) == "A described chart"
    assert figure.A.O == "/Layout"
    page = pdf.pages[0]
    unit = float(page.get("/UserUnit", 1))
    _, _, page_width, page_height = [float(v) for v in page.MediaBox]
    x0, y0, x1, y1 = [float(v) for v in figure.A.BBox]
    assert (x0, y1) == (0, page_height) and x1 <= page_width and y0 >= 0
    assert x1 * unit == pytest.approx(width, rel=1e-5) and (y1 - y0) * unit == pytest.approx(height, rel=1e-5)


def test_empty_alternative_text_marks_the_figure_decorative():
    s = awkward_scene()
    pdf = pikepdf.open(io.BytesIO(s.to_pdf(tagged=True, alt="")))
    tree = pdf.Root.StructTreeRoot
    assert "/K" not in tree and pdf.Root.MarkInfo.Marked
    assert not any(isinstance(o, pikepdf.Dictionary) and "/Alt" in o for o in pdf.objects)
    ops = list(pikepdf.parse_content_stream(pdf.pages[0]))
    assert (ops[1][0], str(ops[1][1])) == ([pikepdf.Name.Artifact], "BMC") and str(ops[-1][1]) == "EMC"
    assert "/StructParents" not in pdf.pages[0]
    # Nothing inside is tagged content.
    assert not any(str(op) == "BDC" and "/MCID" in operands[1] for operands, op in ops if len(operands) > 1
                   and isinstance(operands[1], pikepdf.Dictionary))


@pytest.mark.parametrize("tagged", [True, False])
def test_missing_glyph_box_is_a_type3_glyph_standing_for_its_character(tmp_path, tagged):
    # (large enough that the box's thin frame, blurred, stands out of every reader's margin)
    s = tc.Scene(300, 90)
    s.add_text(10, 65, f"ab{MISSING}c", 48)
    png = np.asarray(Image.open(io.BytesIO(s.to_png(dpi=144))).convert("RGB")).astype(int)
    path = tmp_path / "t.pdf"
    path.write_bytes(s.to_pdf(tagged=tagged))
    pdf = pikepdf.open(path)
    page = pdf.pages[0]
    shown = shown_codes(page, page.Resources)
    assert not any(is_notdef(f, c) for f, c in shown)
    ((font, code),) = [(f, c) for f, c in shown if f.Subtype == "/Type3"]
    assert unicode_map(font) == {code: MISSING}
    # The box is still there, as in the PNG, in every engine: and a PNG
    # without it (the third mark from the left, left white) differs from each.
    ref = drawing_compare.Reference(png)
    owner, ys, xs = ref.at
    assert ref.count == 4
    box = owner == np.argsort(ref.centres[2])[2] + 1
    boxless = png.copy()
    boxless[ys[box], xs[box]] = 255
    for name, draw in pdf_engines.ENGINES.items():
        drawn = draw(path, 144)
        assert drawing_compare.problems(ref, drawn, name, "text") == [], name
        assert drawing_compare.problems(boxless, drawn, name, "text") != [], name
    assert set(map(tuple, extract(path).values())) == {(f"ab{MISSING}c",)}


# Twelve characters no face has, each its own box glyph in one Type 3 font (the
# names of the second and later boxes from the tenth on used to take readers
# two warnings each), one of them shown twice.
MANY_MISSING = "".join(chr(0x10FFF0 + i) for i in range(12)) + " \U0010FFF3"


def test_many_missing_glyph_boxes_read_without_a_warning(tmp_path):
    s = tc.Scene(300, 60)
    s.add_text(10, 40, MANY_MISSING, 18)
    path = tmp_path / "boxes.pdf"
    path.write_bytes(s.to_pdf())
    ref = drawing_compare.Reference(np.asarray(Image.open(io.BytesIO(s.to_png(dpi=144))).convert("RGB")).astype(int))
    for name, draw in pdf_engines.ENGINES.items():  # each fails on a warning
        assert drawing_compare.problems(ref, draw(path, 144), name, "text") == [], name
    for command in (["pdftotext", "-enc", "UTF-8", str(path), "-"], ["pdffonts", str(path)]):
        done = subprocess.run(command, capture_output=True, text=True, timeout=60, check=True)
        assert done.stderr == "", done.stderr
    assert set(map(tuple, extract(path).values())) == {(MANY_MISSING,)}


def mupdf_text(path):
    # This mupdf writes an astral character that shares a map entry with another character
    # (a person and the joiner after it) as two UTF-16 halves, each in UTF-8 form: they are
    # joined here, in tagged and untagged files alike.
    out = subprocess.run(["mutool", "draw", "-q", "-F", "txt", "-o", "-", str(path), "1"], capture_output=True,
                         timeout=120, check=True).stdout.decode("utf-8", "surrogatepass")
    return pdf_readers._lines(out.encode("utf-16-le", "surrogatepass").decode("utf-16-le"))


FIVE_READERS = {"poppler": pdf_readers.poppler, "mupdf": mupdf_text, "pdfminer": pdf_readers.pdfminer,
                "pdfium": pdf_readers.pdfium,
                "pypdf": lambda path: pdf_readers._lines(pypdf.PdfReader(path).pages[0].extract_text())}

# Characters no face has, each drawn as the missing-glyph box: an Egyptian hieroglyph, a family
# of three joined by zero-width joiners, a CJK Extension B ideograph and a mathematical script
# capital; and the two noncharacters, which every reader is to get as U+FFFD. Hosts have faces
# for some of them (emoji, Symbola, FreeSerif, Noto): the file is written where the module has
# only its built-in faces.
UNCOVERED = "A\U00013000 \U0001F468\u200D\U0001F469\u200D\U0001F467 \U00020000\U0001D4B3 b\uFFFE\uFFFFc"


def test_tagged_files_read_as_untagged_ones_where_no_face_has_the_characters(tmp_path):
    result, _, _ = run_fresh(f"""
s = tc.Scene(300, 120)
result = s.missing_glyphs({UNCOVERED!r})
s.add_text(10, 30, {UNCOVERED!r}, 16)
s.begin_group(1, 0, 0, 1, 0, 50, opacity=0.5)  # in a form of its own
s.add_text(10, 30, {UNCOVERED!r}, 16, font="math")
s.end_group()
for tagged in (False, True):
    with open({str(tmp_path)!r} + f"/{{tagged}}.pdf", "wb") as f:
        f.write(s.to_pdf(tagged=tagged))
""", env=font_host(tmp_path / "host"))
    assert set(result) == set("\U00013000\U0001F468\U0001F469\U0001F467\U00020000\U0001D4B3\uFFFE\uFFFF")
    read = UNCOVERED.replace("\uFFFE", "\uFFFD").replace("\uFFFF", "\uFFFD")
    for tagged in (False, True):
        path = tmp_path / f"{tagged}.pdf"
        for name, reader in FIVE_READERS.items():
            assert reader(path) == [read, read], (tagged, name)
