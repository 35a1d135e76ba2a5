#!/usr/bin/env python3
"""Writes color/colormap_data.cpp: the built-in colormap tables and palettes.

The colour values come from the packages that publish them: matplotlib
(classic, ColorBrewer, viridis family, twilight, turbo, berlin/managua/vanimo,
the tab palettes), colorcet (cet_ maps, glasbey palettes), cmocean (cmo_ maps)
and seaborn (sns_ palettes); okabe_ito is written in below from its
publication. The build never needs these packages, only this script does:

    python3 -m venv --system-site-packages /tmp/cmap-gen
    /tmp/cmap-gen/bin/pip install matplotlib colorcet cmocean seaborn
    /tmp/cmap-gen/bin/python scripts/gen_colormaps.py

Byte rule: a colormap is sampled at 256 evenly spaced positions
(numpy.linspace(0, 1, 256)) through the package's own colormap object, and
each channel is scaled by 255 and rounded half to even (numpy.round). The
glasbey palettes are scaled by 255 and truncated (which reproduces their
published hex codes); the other palettes are rounded like the colormaps.
The script checks the result against known rows, palette ends and metric
values before it writes anything.
"""

import fractions
import math
import pathlib
import sys

import numpy as np

import matplotlib
from matplotlib import colormaps as MPL
import colorcet
import cmocean
import seaborn

OUT = pathlib.Path(__file__).resolve().parent.parent / "color" / "colormap_data.cpp"

# Category of each name, as the enumerator of registry::Category.
CATEGORY_CODES = {
    "perceptually_uniform": "PerceptuallyUniform",
    "sequential": "Sequential",
    "diverging": "Diverging",
    "cyclic": "Cyclic",
    "miscellaneous": "Miscellaneous",
}

CATEGORIES = {
    "perceptually_uniform": "cividis inferno magma plasma viridis",
    "sequential": """Blues BuGn BuPu GnBu Grays Greens Greys OrRd Oranges PuBu PuBuGn PuRd
        Purples RdPu Reds Wistia YlGn YlGnBu YlOrBr YlOrRd afmhot autumn binary bone cet_bgy
        cet_bgyw cet_blues cet_bmw cet_bmy cet_dimgray cet_fire cet_gouldian cet_gray cet_kb
        cet_kbc cet_kbgyw cet_kg cet_kgy cet_kr cmo_algae cmo_amp cmo_deep cmo_dense cmo_gray
        cmo_haline cmo_ice cmo_matter cmo_oxy cmo_rain cmo_solar cmo_speed cmo_tempo
        cmo_thermal cmo_turbid cool copper gist_gray gist_grey gist_heat gist_yarg gist_yerg
        gray grays grey hot pink spring summer winter""",
    "diverging": """BrBG PRGn PiYG PuOr RdBu RdGy RdYlBu RdYlGn Spectral berlin bwr cet_bjy
        cet_bkr cet_bky cet_bwy cet_coolwarm cet_cwr cet_gwv cmo_balance cmo_curl cmo_delta
        cmo_diff cmo_tarn coolwarm managua seismic vanimo""",
    "cyclic": "cet_colorwheel cet_isolum cmo_phase hsv twilight twilight_shifted",
    "miscellaneous": """CMRmap brg cet_rainbow cet_rainbow4 cmo_topo cubehelix flag gist_earth
        gist_ncar gist_rainbow gist_stern gnuplot gnuplot2 jet nipy_spectral ocean prism
        rainbow terrain turbo""",
}

# Names that share the table of another name.
ALIASES = {
    "Grays": "Greys",
    "grays": "Greys",
    "gist_grey": "gist_gray",
    "gist_yerg": "gist_yarg",
    "grey": "gray",
}

# Okabe & Ito, "Color Universal Design (CUD): how to make figures and
# presentations that are friendly to colorblind people" (2002/2008): black,
# orange, sky blue, bluish green, yellow, blue, vermillion, reddish purple.
OKABE_ITO = [
    (0, 0, 0), (230, 159, 0), (86, 180, 233), (0, 158, 115),
    (240, 228, 66), (0, 114, 178), (213, 94, 0), (204, 121, 167),
]

MPL_PALETTES = ["Accent", "Dark2", "Paired", "Pastel1", "Pastel2", "Set1", "Set2", "Set3",
                "tab10", "tab20", "tab20b", "tab20c"]
GLASBEY = ["glasbey", "glasbey_cool", "glasbey_dark", "glasbey_hv", "glasbey_light", "glasbey_warm"]
SNS = ["bright", "colorblind", "dark", "deep", "muted", "pastel"]


# ---------------------------------------------------------------- sources

def source_cmap(name):
    """The package's colormap object behind a registered name."""
    if name.startswith("cet_"):
        return colorcet.cm[name[4:]]
    if name.startswith("cmo_"):
        return cmocean.cm.cmap_d[name[4:]]
    return MPL[name]


def table_bytes(cmap):
    rgb = cmap(np.linspace(0.0, 1.0, 256))[:, :3] * 255.0
    table = np.round(rgb)
    assert table.min() >= 0 and table.max() <= 255
    return [tuple(int(v) for v in row) for row in table]


def float_colors_rounded(colors):
    rgb = np.asarray(colors, dtype=np.float64)[:, :3] * 255.0
    return [tuple(int(v) for v in row) for row in np.round(rgb)]


def float_colors_truncated(colors):
    rgb = np.asarray(colors, dtype=np.float64)[:, :3] * 255.0
    return [tuple(int(v) for v in row) for row in np.floor(rgb)]


def hex_colors(codes):
    return [tuple(int(h[i:i + 2], 16) for i in (1, 3, 5)) for h in codes]


def build_palettes():
    palettes = {}
    for name in MPL_PALETTES:
        palettes[name] = (float_colors_rounded(MPL[name].colors), 0)
    for name in GLASBEY:
        colors = float_colors_truncated(colorcet.cm[name].colors)
        assert colors == hex_colors(colorcet.palette[name]), name
        palettes["cet_" + name] = (colors, 1)
    palettes["okabe_ito"] = (OKABE_ITO, 0)
    for name in SNS:
        palettes["sns_" + name] = (hex_colors(seaborn.palettes.SEABORN_PALETTES[name]), 3)
    return dict(sorted(palettes.items()))


def build_registry():
    names = {}
    for category, text in CATEGORIES.items():
        for name in text.split():
            assert name not in names, name
            names[name] = category
    assert len(names) == 127
    order = sorted(names)  # byte order: all names are ASCII
    tables, offsets, entries = [], {}, []
    for name in order:
        key = ALIASES.get(name, name)
        if key not in offsets:
            offsets[key] = len(tables)
            tables.append((key, table_bytes(source_cmap(key))))
        family = 1 if name.startswith("cet_") else 2 if name.startswith("cmo_") else 0
        entries.append((name, offsets[key], CATEGORY_CODES[names[name]], family))
    assert len(tables) == 122
    return tables, entries


# ---------------------------------------------------------------- metric checks
# CAM16-UCS under the module's fixed viewing conditions (D65, L_A 40, Y_b 20,
# average surround) and the Machado (2009) dichromat matrices, as the module
# computes them, to check the metric values quoted for the built-in tables.

def fma(x, y, z):
    """x * y + z rounded once (math.fma from Python 3.13 on)."""
    if hasattr(math, "fma"):
        return math.fma(x, y, z)
    return float(fractions.Fraction(x) * fractions.Fraction(y) + fractions.Fraction(z))


def decode_srgb(k):
    x = k / 255
    if x <= 0.04045:
        return x * 0.07739938080495357
    return math.pow(fma(x, 0.9478672985781991, 0.05213270142180095), 2.4)


def encode_srgb(v):
    if v <= 0.0031308:
        return v * 12.92
    return math.pow(v, 0.4166666666666667) * 1.055 - 0.055


def to_byte(e):
    e = min(max(e, 0.0), 1.0) * 255
    whole = int(e)
    return whole + (1 if e - whole >= 0.5 else 0)  # halves away from zero


def srgb_to_xyz(c):
    r, g, b = (decode_srgb(k) for k in c)
    x = (0.4124564 * r + 0.3575761 * g) + 0.1804375 * b
    y = (0.2126729 * r + 0.7151522 * g) + 0.072175 * b
    z = (0.0193339 * r + 0.119192 * g) + 0.9503041 * b
    return min(max(x, 0.0), 0.95047), min(max(y, 0.0), 1.0), min(max(z, 0.0), 1.08883)


M16 = ((0.401288, 0.650173, -0.051461), (-0.250268, 1.204414, 0.045854), (-0.002079, 0.048952, 0.953127))


def mat(m, v):
    return tuple((row[0] * v[0] + row[1] * v[1]) + row[2] * v[2] for row in m)


class Cam16:
    def __init__(self):
        la, f, c = 40.0, 1.0, 0.69
        self.c, self.nc = c, f
        self.d = min(max((math.exp((-la - 42) / 92) * (-0.2777777777777778) + 1) * f, 0.0), 1.0)
        k = 1 / (5 * la + 1)
        k4 = k * (k * (k * k))
        self.fl = la * k4 + math.pow(5 * la, 0.3333333333333333) * ((1 - k4) * ((1 - k4) * 0.1))
        self.fl4 = math.pow(self.fl, 0.25)
        self.n = 0.2
        self.z = 1.48 + math.sqrt(self.n)
        self.nbb = 0.725 * math.pow(self.n, -0.2)
        rgbw = mat(M16, (95.047, 100.0, 108.883))
        self.dr = tuple(self.d * (100 / w) + (1 - self.d) for w in rgbw)
        rw, gw, bw = (self.compress(w * d) for w, d in zip(rgbw, self.dr))
        self.aw = self.nbb * (0.05 * bw + (gw + 2 * rw))

    def compress(self, x):
        p = math.pow((abs(x) * self.fl) * 0.01, 0.42)
        return ((math.copysign(1.0, x) * 400) * p) / (p + 27.13)

    def jmh(self, color):
        x, y, z = (v * 100 for v in srgb_to_xyz(color))
        rgb = mat(M16, (x, y, z))
        ra, ga, ba = (self.compress(v * d) for v, d in zip(rgb, self.dr))
        a = ra + (ba - 12 * ga) / 11
        b = ((ra + ga) - 2 * ba) / 9
        h = math.atan2(b, a)
        et = (math.cos(h + 2) + 3.8) * 0.25
        big_a = self.nbb * (0.05 * ba + (ga + 2 * ra))
        q = math.pow(big_a / self.aw, (self.c * 0.5) * self.z)
        j = q * (q * 100)
        t = (((3846.153846153846 * self.nc) * self.nbb) * et * math.sqrt(b * b + a * a)) / (
            ((ra + ga) + 1.05 * ba) + 0.305)
        chroma = q * (math.pow(t, 0.9) * math.pow(1.64 - math.pow(0.29, self.n), 0.73))
        m = self.fl4 * chroma
        jp = min(max((j * 1.7) / (j * 0.007 + 1), 0.0), 100.0)
        mp = max(math.log(m * 0.0228 + 1) / 0.0228, 0.0)
        hd = h * 57.29577951308232
        hd -= 360 * math.floor(hd / 360)
        return jp, mp, (0.0 if hd >= 360 else hd)

    def distance(self, c1, c2):
        j1, m1, h1 = self.jmh(c1)
        j2, m2, h2 = self.jmh(c2)
        a1, b1 = m1 * math.cos(h1 * 0.017453292519943295), m1 * math.sin(h1 * 0.017453292519943295)
        a2, b2 = m2 * math.cos(h2 * 0.017453292519943295), m2 * math.sin(h2 * 0.017453292519943295)
        return math.sqrt(((j1 - j2) ** 2 + (a1 - a2) ** 2) + (b1 - b2) ** 2)


CVD = {
    "protanopia": ((0.152286, 1.052583, -0.204868), (0.114503, 0.786281, 0.099216),
                   (-0.003882, -0.048116, 1.051998)),
    "deuteranopia": ((0.367322, 0.860646, -0.227968), (0.280085, 0.672501, 0.047413),
                     (-0.01182, 0.04294, 0.968881)),
    "tritanopia": ((1.255528, -0.076749, -0.178779), (-0.078411, 0.930809, 0.147602),
                   (0.004733, 0.691367, 0.3039)),
}


def simulate(color, kind):
    lin = [min(max(decode_srgb(k), 0.0), 1.0) for k in color]
    return tuple(to_byte(encode_srgb(v)) for v in mat(CVD[kind], lin))


def min_pair_distance(cam, colors):
    best = math.inf
    for i in range(len(colors)):
        for j in range(i + 1, len(colors)):
            best = min(best, cam.distance(colors[i], colors[j]))
    return best


def safety_ratio(cam, table, kind):
    n = len(table)
    sample = table if n <= 16 else [table[i * (n - 1) // 15] for i in range(16)]
    d_orig = min_pair_distance(cam, sample)
    if d_orig <= 1e-9:
        return 1.0
    d_sim = min_pair_distance(cam, [simulate(c, kind) for c in sample])
    return min(max(d_sim / d_orig, 0.0), 1.0)


def uniformity(cam, table):
    steps = [cam.distance(table[k], table[k + 1]) for k in range(len(table) - 1)]
    mean = sum(steps) / len(steps)
    var = sum((d - mean) ** 2 for d in steps) / len(steps)
    return math.sqrt(var) / mean


# ---------------------------------------------------------------- checks

TELLING_ROWS = {
    "viridis": [(68, 1, 84), (68, 2, 86), (33, 144, 141), (33, 145, 140), (253, 231, 37)],
    "gray": [(0, 0, 0), (1, 1, 1), (127, 127, 127), (128, 128, 128), (255, 255, 255)],
    "Greys": [(255, 255, 255), (255, 255, 255), (151, 151, 151), (149, 149, 149), (0, 0, 0)],
    "jet": [(0, 0, 128), (0, 0, 132), (122, 255, 125), (125, 255, 122), (128, 0, 0)],
    "twilight": [(226, 217, 226), (225, 217, 226), (48, 20, 55), (48, 20, 55), (226, 217, 226)],
}

PALETTE_ENDS = {
    "Accent": (8, (127, 201, 127), (102, 102, 102)),
    "Dark2": (8, (27, 158, 119), (102, 102, 102)),
    "Paired": (12, (166, 206, 227), (177, 89, 40)),
    "Pastel1": (9, (251, 180, 174), (242, 242, 242)),
    "Pastel2": (8, (179, 226, 205), (204, 204, 204)),
    "Set1": (9, (228, 26, 28), (153, 153, 153)),
    "Set2": (8, (102, 194, 165), (179, 179, 179)),
    "Set3": (12, (141, 211, 199), (255, 237, 111)),
    "cet_glasbey": (256, (214, 0, 0), (47, 61, 168)),
    "cet_glasbey_cool": (256, (12, 105, 255), (63, 135, 149)),
    "cet_glasbey_dark": (256, (214, 0, 0), (219, 175, 200)),
    "cet_glasbey_hv": (256, (47, 161, 218), (168, 137, 54)),
    "cet_glasbey_light": (256, (214, 0, 0), (221, 211, 165)),
    "cet_glasbey_warm": (256, (214, 0, 0), (205, 89, 107)),
    "okabe_ito": (8, (0, 0, 0), (204, 121, 167)),
    "sns_bright": (10, (2, 62, 255), (0, 215, 255)),
    "sns_colorblind": (10, (1, 115, 178), (86, 180, 233)),
    "sns_dark": (10, (0, 28, 127), (0, 99, 116)),
    "sns_deep": (10, (76, 114, 176), (100, 181, 205)),
    "sns_muted": (10, (72, 120, 208), (130, 198, 226)),
    "sns_pastel": (10, (161, 201, 244), (185, 242, 240)),
    "tab10": (10, (31, 119, 180), (23, 190, 207)),
    "tab20": (20, (31, 119, 180), (158, 218, 229)),
    "tab20b": (20, (57, 59, 121), (222, 158, 214)),
    "tab20c": (20, (49, 130, 189), (217, 217, 217)),
}

# Metric values quoted for the built-in tables, to three decimals.
UNIFORMITY = {"gray": 0.290, "viridis": 0.246, "jet": 0.465}
SAFETY = {("viridis", "protanopia"): 0.390, ("viridis", "deuteranopia"): 0.585,
          ("viridis", "tritanopia"): 0.545}
SAFE_EVERYWHERE = "gray"


def check(tables, entries, palettes):
    by_name = {name: tables[index][1] for name, index, _, _ in entries}
    for name, rows in TELLING_ROWS.items():
        got = [by_name[name][i] for i in (0, 1, 127, 128, 255)]
        assert got == rows, (name, got)
    assert list(palettes) == sorted(PALETTE_ENDS)
    for name, (count, first, last) in PALETTE_ENDS.items():
        colors = palettes[name][0]
        assert (len(colors), colors[0], colors[-1]) == (count, first, last), (name, colors[0], colors[-1])
    assert palettes["tab10"][0][1:4] == [(255, 127, 14), (44, 160, 44), (214, 39, 40)]
    assert palettes["okabe_ito"][0][1:4] == [(230, 159, 0), (86, 180, 233), (0, 158, 115)]
    cam = Cam16()
    # The checker itself: known CAM16-UCS values of red and of black to white.
    assert [round(v, 4) for v in cam.jmh((255, 0, 0))] == [59.3865, 51.8125, 27.4125]
    assert round(cam.distance((0, 0, 0), (255, 255, 255)), 4) == 100.0172
    for name, want in UNIFORMITY.items():
        got = uniformity(cam, by_name[name])
        assert round(got, 3) == want, (name, got)
    for (name, kind), want in SAFETY.items():
        got = safety_ratio(cam, by_name[name], kind)
        assert round(got, 3) == want, (name, kind, got)
    for kind in CVD:
        assert safety_ratio(cam, by_name[SAFE_EVERYWHERE], kind) == 1.0


# ---------------------------------------------------------------- output

def byte_lines(colors, per_line):
    for i in range(0, len(colors), per_line):
        yield "    " + " ".join(f"{r},{g},{b}," for r, g, b in colors[i:i + per_line])


def render(tables, entries, palettes):
    versions = (f"matplotlib {matplotlib.__version__}, colorcet {colorcet.__version__}, "
                f"cmocean {cmocean.__version__.lstrip('v')}, seaborn {seaborn.__version__}, "
                f"numpy {np.__version__}")
    out = [
        "// Generated by scripts/gen_colormaps.py; do not edit.",
        f"// Sources: {versions}; okabe_ito from Okabe & Ito (2008).",
        "// Colormaps: 256 samples at linspace(0, 1, 256), channel * 255 rounded half to even.",
        "// Palettes: glasbey channel * 255 truncated, the others rounded half to even.",
        '#include "color/registry.hpp"',
        "",
        "namespace tessivor_color::registry {",
        "",
        "const std::array<uint8_t, TABLE_COUNT * TABLE_BYTES> COLORMAP_RGB = {",
    ]
    for index, (key, table) in enumerate(tables):
        out.append(f"    // {index}: {key}")
        out.extend(byte_lines(table, 16))
    out.append("};")
    out.append("")
    out.append("const std::array<Colormap, COLORMAP_COUNT> COLORMAPS = {{")
    for name, index, category, family in entries:
        out.append(f'    {{"{name}", {index * 768}, Category::{category}, {family}}},')
    out.append("}};")
    out.append("")
    out.append("namespace {")
    for name, (colors, _) in palettes.items():
        out.append(f"const uint8_t PALETTE_{name.upper()}[] = {{")
        out.extend(byte_lines(colors, 16))
        out.append("};")
    out.append("}  // namespace")
    out.append("")
    out.append("const std::array<Palette, PALETTE_COUNT> PALETTES = {{")
    for name, (colors, family) in palettes.items():
        out.append(f'    {{"{name}", PALETTE_{name.upper()}, {len(colors)}, {family}}},')
    out.append("}};")
    out.append("")
    out.append("}  // namespace tessivor_color::registry")
    return "\n".join(out) + "\n"


def main():
    tables, entries = build_registry()
    palettes = build_palettes()
    check(tables, entries, palettes)
    OUT.write_text(render(tables, entries, palettes))
    print(f"wrote {OUT} ({len(entries)} names, {len(tables)} tables, {len(palettes)} palettes)")


if __name__ == "__main__":
    sys.exit(main())
