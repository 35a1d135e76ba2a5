"""The README's first-plot example runs as written and draws what it says."""
import io
import pathlib
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import numpy as np
from PIL import Image

README = pathlib.Path(__file__).resolve().parent.parent / "README.md"


def example_code():
    blocks = re.findall(r"```python\n(.*?)```", README.read_text(encoding="utf-8"), re.S)
    assert len(blocks) == 1, "the README has one Python example"
    return blocks[0]


def test_readme_example_writes_a_line_plot(tmp_path):
    (tmp_path / "example.py").write_text(example_code(), encoding="utf-8")
    run = subprocess.run([sys.executable, "example.py"], cwd=tmp_path, capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr

    png = Image.open(io.BytesIO((tmp_path / "sine.png").read_bytes()))
    assert png.size == (round(400 * 150 / 72), round(260 * 150 / 72))
    pixels = np.asarray(png.convert("RGB")).astype(int)
    blue = np.all(np.abs(pixels - (31, 119, 180)) < 12, axis=2)
    dark = pixels.sum(axis=2) < 150
    # The curve spans the plot's width; frame, ticks and text are black.
    columns = np.nonzero(blue.any(axis=0))[0]
    assert columns.max() - columns.min() > 0.75 * png.size[0]
    assert blue.sum() > 2000 and dark.sum() > 2000

    svg = ET.fromstring((tmp_path / "sine.svg").read_text(encoding="utf-8"))
    texts = "".join("".join(t.itertext()) for t in svg.iter("{http://www.w3.org/2000/svg}text"))
    for label in ("A sine wave", "time (s)", "amplitude", "-0.5", "10"):
        assert label in texts


def install_deps_packages(name):
    script = (README.parent / "scripts" / "install-deps").read_text(encoding="utf-8")
    return re.search(rf"^{name}=\(([^)]*)\)", script, re.M).group(1).split()


def test_readme_names_the_packages_make_test_installs():
    # The bullet on `make test`, its backticked words joined across lines.
    text = README.read_text(encoding="utf-8")
    bullet = re.search(r"^- `make test` adds(.*?)(?=\n\n)", text, re.M | re.S).group(1)
    named = set(" ".join(re.findall(r"`([^`]*)`", bullet.replace("\n", " "))).split())
    wanted = set(install_deps_packages("TEST_PACKAGES") + install_deps_packages("OPTIONAL_TEST_PACKAGES"))
    assert wanted <= named, sorted(wanted - named)


def listed_names(heading):
    """The names in backticks on the bullets under a paragraph of the README
    that begins with `heading`."""
    text = README.read_text(encoding="utf-8")
    bullets = re.search(rf"^{re.escape(heading)}.*?\n\n((?:- .*\n)+)", text, re.M).group(1)
    return {m for m in re.findall(r"`([A-Za-z_][A-Za-z0-9_]*)`", bullets)}


def test_readme_tells_scene_methods_from_module_functions():
    import _tessivor_core as tc
    methods = {n for n in dir(tc.Scene) if not n.startswith("_")}
    functions = {n for n in tc.__all__ if not isinstance(getattr(tc, n), type)}
    listed_methods = listed_names("Methods of a `Scene`")
    listed_functions = listed_names("Functions of the module") - {"Layout", "AxesLayout", "Rect"}
    # Each name sits where a user can call it, and every one is listed
    # (the colour conversions are named by their first).
    assert listed_methods <= methods, sorted(listed_methods - methods)
    assert listed_functions <= functions, sorted(listed_functions - functions)
    assert methods <= listed_methods, sorted(methods - listed_methods)
    conversion = re.compile(r"(srgb|linear|xyz|lab|oklab|oklch|cam16ucs)_to_")
    unlisted = {n for n in functions - listed_functions if not conversion.match(n)}
    assert not unlisted, sorted(unlisted)
