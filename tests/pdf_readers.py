"""Four independent text extractors reading a PDF file: poppler (pdftotext),
mupdf (mutool draw -F txt), pdfminer.six and PDFium (pypdfium2).

`extract` returns each reader's text of page 1 as a list of lines, ends of
lines stripped and blank lines dropped (the readers differ in how they
separate blocks and pages, not in the text of a line)."""
import subprocess


def _lines(text):
    text = text.replace("\r\n", "\n").replace("\x0c", "")
    return [line.rstrip() for line in text.split("\n") if line.strip()]


def _run(args):
    done = subprocess.run(args, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, f"{args[0]} failed: {done.stderr}"
    return done.stdout


def poppler(path):
    return _lines(_run(["pdftotext", "-enc", "UTF-8", str(path), "-"]))


def mupdf(path):
    return _lines(_run(["mutool", "draw", "-q", "-F", "txt", "-o", "-", str(path), "1"]))


def pdfminer(path):
    from pdfminer.high_level import extract_text
    return _lines(extract_text(str(path)))


def pdfium(path):
    import pypdfium2 as pdfium
    doc = pdfium.PdfDocument(str(path))
    try:
        return _lines(doc[0].get_textpage().get_text_range())
    finally:
        doc.close()


READERS = {"poppler": poppler, "mupdf": mupdf, "pdfminer": pdfminer, "pdfium": pdfium}


def extract(path):
    return {name: read(path) for name, read in READERS.items()}
