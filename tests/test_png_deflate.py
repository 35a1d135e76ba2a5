"""The PNG exports deflate every piece with libdeflate: no piece falls back to
zlib. zlib's pieces are just as right, only slower, so a fault in reopening
libdeflate's streams as pieces of a longer one would otherwise show only as a
slowdown.

deflate_replay_tool deflates an image's filtered rows again as the writer
does and counts the pieces that fall back; that its stream equals the
exported one byte for byte shows that it repeated the export's own work."""
import importlib.util
import subprocess
import zlib

import numpy as np
import pytest

import _tessivor_core as tc
from cpp_tools import ROOT, cpp_tool
from png_util import chunks

PIECE = 262_144  # bytes of filtered rows per piece


def frame_streams(png):
    """The zlib stream of each frame of a PNG or APNG file."""
    frames = []
    for kind, payload in chunks(png):
        if kind == "fcTL" or (kind == "IDAT" and not frames):
            frames.append(bytearray())
        if kind == "IDAT":
            frames[-1] += payload
        elif kind == "fdAT":
            frames[-1] += payload[4:]  # after the sequence number
    return [bytes(f) for f in frames]


def fallbacks(png):
    """Pieces of each frame that fell back to zlib when the file was written."""
    tool = cpp_tool("deflate_replay_tool")
    counts = []
    for stream in frame_streams(png):
        done = subprocess.run([tool], input=zlib.decompress(stream), capture_output=True, check=True, timeout=60)
        assert done.stdout == stream, "the replay does not make the exported stream"
        counts.append(int(done.stderr))
    return counts


def load(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_gallery_exports_never_fall_back():
    gallery = load(ROOT / "examples" / "gallery.py", "gallery")
    seen, longest = {}, 0
    for build in gallery.FIGURES:
        scene = build()
        if isinstance(scene, list):
            png = tc.scenes_to_apng(scene, gallery.DPI, gallery.FRAME_CS, 100)
        else:
            png = scene.to_png(dpi=gallery.DPI)
        seen[build.__name__] = fallbacks(png)
        longest = max([longest] + [len(zlib.decompress(s)) for s in frame_streams(png)])
    assert all(c == 0 for counts in seen.values() for c in counts), seen
    assert longest > 4 * PIECE  # images of many pieces, whose joins the check reaches


def test_benchmark_figure_never_falls_back(monkeypatch):
    monkeypatch.setenv("OPENBLAS_NUM_THREADS", "1")  # as the benchmark sets it
    monkeypatch.syspath_prepend(str(ROOT / "bench"))
    bench = load(ROOT / "bench" / "png_export.py", "png_export")
    png = bench.figure().to_png(dpi=200)
    assert fallbacks(png) == [0]
    assert len(zlib.decompress(frame_streams(png)[0])) > 50 * PIECE


# Images of 256 px rows (1025 filtered bytes each) just under, over and well
# over one and two pieces: noise, which libdeflate stores when its alpha is
# noise too, and one colour, which it codes as long runs.
@pytest.mark.parametrize("rows", [255, 256, 257, 511, 512, 513])
@pytest.mark.parametrize("kind", ["noise", "constant"])
def test_images_around_the_piece_size_never_fall_back(kind, rows):
    width = 256
    s = tc.Scene(width, rows)
    if kind == "noise":
        pixels = np.random.default_rng(rows).integers(1, 256, (rows, width, 4), dtype=np.uint8)  # no clear pixel
        s.add_image(pixels.tobytes(), width, rows, 0, 0, width, rows)
    else:
        s.add_path([(0, 0), (width, 0), (width, rows), (0, rows)], fill_color=(40, 90, 160, 255), close=True)
    png = s.to_png(dpi=72, transparent=True)
    (stream,) = frame_streams(png)
    assert len(zlib.decompress(stream)) == rows * (width * 4 + 1)
    assert fallbacks(png) == [0]
