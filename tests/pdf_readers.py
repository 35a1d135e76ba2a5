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
    # mupdf 1.21 writes an astral character that shares a map entry with another character
    # (a person and the joiner after it) as two UTF-16 halves, each in UTF-8 form: they are
    # joined here.
    args = ["mutool", "draw", "-q", "-F", "txt", "-o", "-", str(path), "1"]
    done = subprocess.run(args, capture_output=True, timeout=120)
    assert done.returncode == 0, f"mutool failed: {done.stderr}"
    out = done.stdout.decode("utf-8", "surrogatepass")
    return _lines(out.encode("utf-16-le", "surrogatepass").decode("utf-16-le"))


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
