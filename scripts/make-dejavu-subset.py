#!/usr/bin/env python3
"""Makes text/fonts/DejaVuSans-Symbols.ttf, the math symbol face, from the full
DejaVu Sans: exactly the code points below, the Unicode and Windows BMP
format-4 character maps only, without the MATH, kern and FFTM tables.

Usage: scripts/make-dejavu-subset.py path/to/DejaVuSans.ttf [output]
"""
import pathlib
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

RANGES = [
    (0x00AC, 0x00AC), (0x00B0, 0x00B1), (0x00B7, 0x00B7), (0x00D7, 0x00D7), (0x00F7, 0x00F7),
    (0x2000, 0x2064), (0x206A, 0x206F), (0x2100, 0x2109), (0x210B, 0x2149), (0x214B, 0x214B),
    (0x214E, 0x214E), (0x2190, 0x2311), (0x2318, 0x2319), (0x231C, 0x2321), (0x2324, 0x2328),
    (0x232B, 0x232C), (0x2373, 0x2375), (0x237A, 0x237A), (0x237D, 0x237D), (0x2387, 0x2387),
    (0x2394, 0x2394), (0x239B, 0x23AE), (0x23CE, 0x23CF), (0x23E3, 0x23E3), (0x23E5, 0x23E5),
    (0x23E8, 0x23E8), (0x25A0, 0x25FF), (0x2660, 0x266F), (0x27C5, 0x27C6), (0x27E0, 0x27E0),
    (0x27E6, 0x27EB), (0x27F0, 0x27FF), (0x2906, 0x2907), (0x290A, 0x290B), (0x2940, 0x2941),
    (0x2A00, 0x2A02), (0x2A0C, 0x2A1C), (0x2A2F, 0x2A2F), (0x2A6A, 0x2A6B), (0x2A7D, 0x2AA0),
    (0x2AAE, 0x2ABA), (0x2AF9, 0x2AFA),
]
CODEPOINTS = [c for lo, hi in RANGES for c in range(lo, hi + 1)]
KEEP_TABLES = ["GDEF", "GPOS", "GSUB", "OS/2", "cmap", "cvt ", "fpgm", "gasp", "glyf", "head", "hhea", "hmtx",
               "loca", "maxp", "name", "post", "prep"]


def main():
    source = pathlib.Path(sys.argv[1])
    out = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else \
        pathlib.Path(__file__).resolve().parent.parent / "text" / "fonts" / "DejaVuSans-Symbols.ttf"
    font = TTFont(source, recalcTimestamp=False)
    available = set(font.getBestCmap())
    absent = [c for c in CODEPOINTS if c not in available]
    if absent:
        sys.exit(f"source lacks {len(absent)} code points, e.g. U+{absent[0]:04X}")
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.notdef_outline = True
    options.glyph_names = False
    options.legacy_kern = False
    options.drop_tables += ["MATH", "kern", "FFTM"]
    sub = subset.Subsetter(options)
    sub.populate(unicodes=CODEPOINTS)
    sub.subset(font)
    # Two format-4 maps: Unicode platform (BMP) and Windows Unicode BMP.
    cmap = font["cmap"]
    cmap.tables = [t for t in cmap.tables if t.format == 4 and (t.platformID, t.platEncID) in ((0, 3), (3, 1))]
    cmap.tables.sort(key=lambda t: (t.platformID, t.platEncID))
    kept = sorted(font.keys())
    unexpected = set(kept) - set(KEEP_TABLES) - {"GlyphOrder"}
    for tag in unexpected:
        del font[tag]
    font.save(out)
    check = TTFont(out)
    assert sorted(check.getBestCmap()) == CODEPOINTS
    print(f"{out}: {out.stat().st_size} bytes, {len(check.getGlyphOrder())} glyphs, "
          f"{len(CODEPOINTS)} code points, tables {' '.join(sorted(check.reader.keys()))}")


if __name__ == "__main__":
    main()
