"""Missing-glyph boxes in PDF lie where to_png draws them, to the sub-pixel.

A box is a Type 3 glyph. Readers keep a glyph declared cacheable as a bitmap
drawn once and stamp it at rounded device positions (poppler at whole
pixels), so that a line of boxes at fractional pixel positions came out up
to half a pixel off in each box. The boxes here are 64 distinct characters
no face has, at a size and origin that spread them over the fractions of a
pixel at 144 dpi, drawn by the built-in body face (whose box the margins
were measured with: the box of a host's face, such as Debian's Liberation
Sans 1.07, has other sides).
"""
import io
import shutil

import numpy as np
import pytest
from PIL import Image

import _tessivor_core as tc
import pdf_engines

DPI = 144
BOXES = "".join(chr(0x100000 + i) for i in range(64))  # plane 16 private use: no face has them

# Mean difference from to_png over the page. Measured with every box stamped
# at a rounded position: poppler 4.7 and 6.5, mupdf 2.8 and 2.4 (PDFium places
# such stamps exactly on this host, 0.03, but has stamped them at whole pixels
# in other versions). Filled in place, what is left is the readers' own
# anti-aliasing of the boxes' thin sides: at most 1.4 (poppler, also with the
# boxes on whole pixels, where a stamp is exact), mupdf 0.4, PDFium 0.03.
# Ghostscript is left out: it puts Type 3 glyphs on its own grid either way.
MARGINS = {"poppler": 2.5, "mupdf": 1.2, "pdfium": 1.2}


@pytest.mark.parametrize("size, x, y", [(13.3, 10.3, 40.3), (14, 10.25, 40.3)])
@pytest.mark.parametrize("engine", list(MARGINS))
def test_missing_glyph_boxes_lie_where_to_png_draws_them(builtin_body_face, tmp_path, engine, size, x, y):
    if engine != "pdfium" and not shutil.which({"poppler": "pdftoppm", "mupdf": "mutool"}[engine]):
        pytest.skip(f"{engine} is not installed (`make test` installs it)")
    s = tc.Scene(700, 60)
    assert s.missing_glyphs(BOXES) == list(BOXES)
    s.add_text(x, y, BOXES, size)
    path = tmp_path / "boxes.pdf"
    path.write_bytes(s.to_pdf())
    reference = np.asarray(Image.open(io.BytesIO(s.to_png(dpi=DPI))).convert("RGB")).astype(int)
    assert (reference < 128).any()  # the boxes have ink
    drawn = pdf_engines.ENGINES[engine](path, DPI)
    assert np.abs(drawn - reference).mean() <= MARGINS[engine]
