"""Headless Chromium as an SVG reader: it draws SVG files (or pages of them)
at 144 dpi (1 pt = 4/3 CSS px, at 1.5 device pixels per CSS px), the pixel
size of to_png at 144 dpi. Its only host font is Fira Math, so that text that
did not come from the fonts embedded in the SVG would be drawn in another
face and stand out.
"""
import importlib.util
import io
import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest
from PIL import Image

import _tessivor_core as tc

ROOT = pathlib.Path(__file__).resolve().parent.parent
DPI = 144
CSS_SCALE = 1.5  # device pixels per CSS pixel: 1 pt = 4/3 CSS px = 2 device px = 144 dpi
BROWSERS = ("chromium", "chromium-browser", "google-chrome", "chrome")
MIN_WINDOW = (400, 300)  # CSS pixels


def load_gallery():
    spec = importlib.util.spec_from_file_location("gallery", ROOT / "examples" / "gallery.py")
    gallery = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(gallery)
    return gallery


def text_page():
    """Labels as the gallery sets them: every body style, sizes 9 to 14, and
    characters from the fallback face."""
    s = tc.Scene(300, 150)
    s.add_path([(0, 0), (300, 0), (300, 150), (0, 150)], fill_color=(255, 255, 255, 255), close=True)
    y = 20
    for size, font, text in ((9, "body", "0.0 2.5 \u22120.5 \u22121.0 x (radians)"),
                             (10, "body", "yield (t/ha) 2025 only"),
                             (12, "body-bold", "Interference of two sources"),
                             (11, "body-italic", "amplitude \u00b1 2\u03c3, 4 \u00b5m \u00d7 3"),
                             (14, "body", "x \u2208 [0, 4\u03c0] \u2192 \u221e"),
                             (9, "body-bolditalic", "Bold italic 123")):
        s.add_text(10, y, text, size, font=font)
        y += size * 1.6 + 4
    return s


def find_browser():
    for name in BROWSERS:
        if path := shutil.which(name):
            return path
    pytest.skip("no Chromium to draw the SVGs: `make test` installs Debian's chromium package where it can "
                "(apt-get as root or through sudo); install it to run this comparison")


def fontconfig(folder):
    """A font configuration whose only font is Fira Math, unhinted like the module's own glyphs."""
    fonts = folder / "fonts"
    fonts.mkdir()
    shutil.copy(ROOT / "text" / "fonts" / "FiraMath-Regular.otf", fonts)
    conf = folder / "fonts.conf"
    conf.write_text(f"""<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>{fonts}</dir>
  <cachedir>{folder / "cache"}</cachedir>
  <match target="pattern">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
  </match>
</fontconfig>
""", encoding="utf-8")
    return conf


def screenshot(browser, svg_path, width, height, env):
    """The browser's rendering of an SVG file at width x height device pixels."""
    out = svg_path.with_suffix(".shot.png")
    profile = svg_path.with_suffix(".profile")
    # The window is whole CSS pixels; a fractional page size leaves at most
    # one extra device row or column, cut off below. Headless Chromium draws
    # nothing into a window much smaller than this minimum.
    window = f"{max(-(-width // CSS_SCALE), MIN_WINDOW[0]):.0f},{max(-(-height // CSS_SCALE), MIN_WINDOW[1]):.0f}"
    run = subprocess.run([browser, "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                          "--hide-scrollbars", "--no-first-run", f"--force-device-scale-factor={CSS_SCALE}",
                          f"--window-size={window}", f"--user-data-dir={profile}", f"--screenshot={out}",
                          svg_path.as_uri()], env=env, capture_output=True, timeout=120)
    assert out.exists(), run.stderr.decode(errors="replace")[-2000:]
    return np.asarray(Image.open(out).convert("RGB"))[:height, :width].astype(float)


def shots(browser, scenes, sizes, folder):
    """The SVGs of several scenes as images, drawn on one page of one browser
    (one start-up instead of one per scene): name -> the scene's pixels, for
    sizes given as name -> (height, width) in device pixels."""
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    env["FONTCONFIG_FILE"] = str(fontconfig(folder))
    items, top = [], 0
    for k, (name, s) in enumerate(scenes.items()):
        svg = folder / f"shot{k}.svg"
        svg.write_text(s.to_svg(), encoding="utf-8")
        h, w = sizes[name]
        items.append((name, svg, top, w, h))
        top += h + 6 - (h % 6)
    html = folder / "shots.html"
    html.write_text("<!DOCTYPE html><html><body style='margin:0;background:white'>" + "".join(
        f"<img src='{svg.as_uri()}' style='position:absolute;left:0;top:{top / CSS_SCALE:.0f}px'>"
        for _, svg, top, _, _ in items) + "</body></html>", encoding="utf-8")
    width = max(w for *_, w, _ in items)
    shot = screenshot(browser, html, width, items[-1][2] + items[-1][4], env)
    return {name: shot[top:top + h, :w].astype(int) for name, _, top, w, h in items}


def rsvg(svg, dpi=DPI):
    """librsvg's drawing of SVG text on white, as integer RGB."""
    out = subprocess.run(["rsvg-convert", "--dpi-x", str(dpi), "--dpi-y", str(dpi), "--background-color", "white"],
                         input=svg.encode(), capture_output=True, check=True).stdout
    return np.asarray(Image.open(io.BytesIO(out)).convert("RGB")).astype(int)
