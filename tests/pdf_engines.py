"""Four independent PDF engines drawing a file into RGB pixels: poppler
(pdftoppm), mupdf (mutool draw), Ghostscript and PDFium (pypdfium2).

Each `draw` returns an (h, w, 3) int array at the given dpi on a white
background and fails the test when the engine reports an error or warning;
drawing_compare compares such drawings with to_png's."""
import subprocess

import numpy as np
from PIL import Image


def _png(path):
    return np.asarray(Image.open(path).convert("RGB")).astype(int)


def _run(args):
    done = subprocess.run(args, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, f"{args[0]} failed: {done.stderr}"
    return done


def poppler(path, dpi):
    root = path.with_name(path.stem + "-poppler")
    done = _run(["pdftoppm", "-r", str(dpi), "-png", "-singlefile", str(path), str(root)])
    assert done.stderr == "", done.stderr
    return _png(root.with_suffix(".png"))


def mupdf(path, dpi):
    out = path.with_name(path.stem + "-mupdf.png")
    done = _run(["mutool", "draw", "-q", "-r", str(dpi), "-o", str(out), str(path), "1"])
    # Debian's build lacks colour management and says so on every run.
    said = [line for line in done.stderr.splitlines() if line and line != "warning: ICC support is not available"]
    assert not said, done.stderr
    return _png(out)


def ghostscript(path, dpi):
    out = path.with_name(path.stem + "-gs.png")
    done = _run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dPDFSTOPONERROR", "-dPDFSTOPONWARNING",
                 "-sDEVICE=png16m", "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", f"-r{dpi}",
                 f"-sOutputFile={out}", str(path)])
    assert done.stderr.strip() == "" and "rror" not in done.stdout, done.stdout + done.stderr
    return _png(out)


def pdfium(path, dpi):
    import pypdfium2 as pdfium
    doc = pdfium.PdfDocument(str(path))
    try:
        page = doc[0]
        image = page.render(scale=dpi / 72, fill_color=(255, 255, 255, 255)).to_pil().convert("RGB")
        return np.asarray(image).astype(int)
    finally:
        doc.close()


ENGINES = {"poppler": poppler, "mupdf": mupdf, "gs": ghostscript, "pdfium": pdfium}

