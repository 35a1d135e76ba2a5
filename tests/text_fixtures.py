"""Small fixture fonts made with fontTools."""
import io
import pathlib

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

import _tessivor_core

REPO = pathlib.Path(__file__).resolve().parent.parent
FONTS = REPO / "text" / "fonts"


def make_font(family="Fixture Sans", style="Regular", weight=400, italic=False, oblique=False, width=5, chars="abcxyzH ",
              upem=1000, advance=500, hhea=(800, -200, 0), typo=(700, -300, 100), win=(900, 250),
              os2_version=4, use_typo=False, post=True, os2=True, underline=(-100, 50), strikeout=(300, 40),
              cmaps=((0, 3), (3, 1)), ps_name=None, typographic_family=None):
    """A TrueType font whose every glyph is a box `advance` wide; returns its bytes."""
    names = [".notdef"] + [f"uni{ord(c):04X}" for c in chars]
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({ord(c): n for c, n in zip(chars, names[1:])})
    glyphs = {}
    for n in names:
        pen = TTGlyphPen(None)
        if n != ".notdef" and n != "uni0020":
            pen.moveTo((50, 0))
            pen.lineTo((50, 700))
            pen.lineTo((advance - 50, 700))
            pen.lineTo((advance - 50, 0))
            pen.closePath()
        glyphs[n] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (advance, 50) for n in names})
    fb.setupHorizontalHeader(ascent=hhea[0], descent=hhea[1], lineGap=hhea[2])
    name_strings = {"familyName": family, "styleName": style,
                    "psName": ps_name if ps_name is not None else family.replace(" ", "") + "-" + style}
    if typographic_family:
        name_strings["typographicFamily"] = typographic_family
        name_strings["typographicSubfamily"] = style
    fb.setupNameTable(name_strings)
    selection = (0x01 if italic else 0) | (0x200 if oblique else 0) | (0x80 if use_typo else 0) | \
        (0x20 if weight >= 700 else 0)
    if not selection & 0x21:
        selection |= 0x40
    fb.setupOS2(version=os2_version, usWeightClass=weight, usWidthClass=width, fsSelection=selection,
                sTypoAscender=typo[0], sTypoDescender=typo[1], sTypoLineGap=typo[2],
                usWinAscent=win[0], usWinDescent=win[1], yStrikeoutPosition=strikeout[0],
                yStrikeoutSize=strikeout[1])
    fb.setupPost(underlinePosition=underline[0], underlineThickness=underline[1])
    font = fb.font
    font["head"].macStyle = (2 if italic else 0) | (1 if weight >= 700 else 0)
    if not post:
        del font["post"]
    if not os2:
        del font["OS/2"]
    mapping = {ord(c): n for c, n in zip(chars, names[1:])}
    tables = []
    for platform, encoding in cmaps:
        # (1, 0) as format 6, (3, 10) and (0, 4) as format 12, the others as format 4; every
        # subtable maps the same code points, so that only the choice of subtables differs.
        fmt = 6 if platform == 1 else 12 if (platform, encoding) in ((3, 10), (0, 4)) else 4
        sub = CmapSubtable.newSubtable(fmt)
        sub.platformID, sub.platEncID, sub.language = platform, encoding, 0
        sub.cmap = {c: n for c, n in mapping.items() if fmt == 12 or c <= 0xFFFF}
        tables.append(sub)
    font["cmap"].tables = tables
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def write_font(path, **kw):
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(make_font(**kw))
    return path


def fonts_conf(path, dirs=(), includes=()):
    """A fontconfig file naming these directories and includes."""
    body = "".join(f"<dir>{d}</dir>" for d in dirs) + "".join(f"<include>{i}</include>" for i in includes)
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(f'<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                    f"<fontconfig>{body}</fontconfig>\n")
    return path


def font_host(folder, files=()):
    """The environment of a child process whose host has only these font files (a font
    configuration naming one directory of links to them); with none, only the module's built-in
    faces exist. The module reads the host's fonts once per process, so a test that needs
    certain faces whatever the host has writes its file in such a child."""
    folder = pathlib.Path(folder)
    fonts = folder / "fonts"
    fonts.mkdir(parents=True, exist_ok=True)
    for file in files:
        (fonts / pathlib.Path(file).name).symlink_to(file)
    return {"FONTCONFIG_FILE": str(fonts_conf(folder / "fonts.conf", dirs=[fonts]))}


MODULE_DIR = str(pathlib.Path(_tessivor_core.__file__).resolve().parent)
