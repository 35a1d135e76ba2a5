"""Hostile inputs that once crashed, hung or exhausted the process or drew the
wrong picture: overflowing sizes, threads that cannot start, huge pens,
far-off geometry, blocking font files, lying sequence lengths and memory that
grew without end. Faults that would take the process down are run in a child
process with a memory limit and a timeout."""
import io
import math
import os

import numpy as np
import pytest
from PIL import Image

import _tessivor_core as tc
from child_process import asan_without_quarantine, run_child, usable_processors
from text_fixtures import fonts_conf, write_font


def pixels(png):
    return np.asarray(Image.open(io.BytesIO(png)).convert("RGBA"))


# ---------------------------------------------------------------- sizes whose products overflow

def test_images_whose_byte_count_overflows_are_not_mirrored_and_not_drawn():
    result = run_child("""
        limit_address_space(1500)
        result = []
        for w, h, data in [(2**31, 2**31, b""), (2**32 - 1, 2**32 - 1, b""), (2**31, 2**31, bytes(64)),
                           (2**30, 2**34 // 2**30, bytes(16))]:
            for flips in [(False, True), (True, False), (True, True), (False, False)]:
                for rect in [(0, 0, 10, 10), (5, 5, 0, 0), (0, 0, 100, 0.5)]:
                    s = tc.Scene(20, 20)
                    s.add_image(data, w, h, *rect, flip_x=flips[0], flip_y=flips[1])
                    png = s.to_png(dpi=72)
                    svg = s.to_svg(dpi=72)
                    pdf = s.to_pdf(dpi=72)
                    result.append([png.hex(), "<image" in svg or b"/Subtype/Image" in pdf])
    """)
    blank = tc.Scene(20, 20).to_png(dpi=72).hex()
    assert all(png == blank and not has_image for png, has_image in result)


def test_colormapped_image_whose_byte_count_overflows_is_refused_before_allocating():
    # Too few values for the grid: the documented internal error, with nothing allocated or added.
    result = run_child("""
        limit_address_space(1500)
        result = []
        for w, h in [(2**32 - 1, 2**32 - 1), (2**31, 2**31), (2**20, 2**20)]:
            s = tc.Scene(20, 20)
            try:
                s.add_colormapped_image([0.5] * 4, w, h, 0.0, 1.0, bytes(1024), True, 0, 0, 10, 10)
                result.append("added")
            except BaseException as e:
                result.append(str(e))
            result.append("<image" in s.to_svg(dpi=72))
    """)
    assert result == ["index out of bounds: the len is 4 but the index is 4", False] * 3


STRETCHED_EXPORT = """
import base64, re, struct
sw, sh, w, h, method = ARGS
s = tc.Scene(100, 100)
s.add_colormapped_image([0.5] * (sw * sh), sw, sh, 0.0, 1.0, bytes([10, 20, 30, 255]) * 256, True, 0, 0, w, h)
tc.Scene(10, 10).to_png()  # the workers start before the limit
limit_address_space(1024)
out = getattr(s, method)()
if method == "to_pdf":
    size = [int(v) for v in re.search(rb"/Width (\\d+)/Height (\\d+)", out).groups()]
else:
    png = base64.b64decode(re.search(r"data:image/png;base64,([A-Za-z0-9+/=]+)", out).group(1)[:64])
    size = list(struct.unpack(">II", png[16:24]))
result = size
"""


# A few values stretched over a rectangle far longer than wide and than the
# 100 x 100 pt page: only the part on the page is embedded, at 200 dpi with a
# pixel around it (the whole once went to a bitmap of 16 million pixels,
# which readers refuse or fail to draw), and nothing in between may grow with
# the long side times the source's other side (it once needed 9.9 GB and
# 19 GB for the first two).
@pytest.mark.parametrize("method", ["to_pdf", "to_svg"])
@pytest.mark.parametrize("sw,sh,w,h", [(50, 40, 2**31, 143), (300, 300, 1e7, 10), (40, 50, 143, 2**31)])
def test_a_stretched_colormapped_image_exports_within_a_gigabyte(sw, sh, w, h, method):
    width, height = run_child(f"ARGS = {(sw, sh, w, h, method)!r}\n" + STRETCHED_EXPORT, timeout=120)
    page_pixels = math.ceil(100 * 200 / 72) + 2
    assert 1 <= width <= page_pixels and 1 <= height <= page_pixels
    assert max(width, height) >= page_pixels - 3  # the page's side in full


def test_mirroring_still_applies_to_a_buffer_of_the_right_length():
    s = tc.Scene(2, 2)
    red, blue = [255, 0, 0, 255], [0, 0, 255, 255]
    s.add_image(bytes(red + red + blue + blue), 2, 2, 0, 0, 2, 2, flip_y=True)
    px = pixels(s.to_png(dpi=72))
    assert px[0, 0].tolist() == blue and px[1, 0].tolist() == red


# ---------------------------------------------------------------- threads that cannot start

BANDED_SCENE = """
import math
s = tc.Scene(500, 500)
s.add_path([(i * 0.05, 250 + 200 * math.sin(i * 0.01)) for i in range(10000)], (0, 0, 0, 255), 1.0)
values = [float(i % 977) for i in range(300000)]
"""


@pytest.mark.parametrize("threads,extra_mb", [("32", 90), ("64", 120), ("32", 700), ("100000", 3000), ("300", 3000)])
def test_worker_threads_that_cannot_start_never_end_the_process(threads, extra_mb):
    result = run_child(BANDED_SCENE + f"""
limit_address_space({extra_mb})
try:
    png = s.to_png(dpi=144)
    counts = tc.histogram(values, 977)[1]
    result = [png.hex(), counts]
except MemoryError as e:
    result = ["MemoryError", str(e)]
""", env={"TESSIVOR_NUM_THREADS": threads})
    reference = run_child(BANDED_SCENE + "result = [s.to_png(dpi=144).hex(), tc.histogram(values, 977)[1]]",
                          env={"TESSIVOR_NUM_THREADS": "1"})
    if result[0] != "MemoryError":  # too little memory for the raster itself is a plain MemoryError
        assert result == reference


THREAD_COUNT = """
s = tc.Scene(500, 500)
s.add_path([(i * 0.05, (i * 37) % 500) for i in range(10000)], (0, 0, 0, 255), 1.0)
s.to_png(dpi=144)
tc.histogram([float(i) for i in range(300000)], 10)
result = len(os.listdir("/proc/self/task"))
"""


@pytest.mark.parametrize("value,expected", [
    ("99999999999999999999", "processors"), ("-99999999999999999999", "processors"), ("junk", "processors"),
    ("0", "processors"), ("4294967297", "cap"), ("100000", "cap"), ("3", 3), ("1", 1),
])
def test_thread_count_setting_out_of_range_or_too_large(value, expected):
    processors = usable_processors()
    # The setting is capped at 4 x the processors, and oneTBB's own limit for the process (the processors, as
    # the module leaves it) caps the pool further.
    cap = min(4 * processors, 1024, processors)
    want = processors if expected == "processors" else cap if expected == "cap" else min(expected, processors)
    # The workers are started up front, so the process holds exactly that many threads.
    assert run_child(THREAD_COUNT, env={"TESSIVOR_NUM_THREADS": value}) == want


# ---------------------------------------------------------------- sequences whose length lies

class LyingLength:
    def __init__(self, items, length):
        self.items, self.length = items, length

    def __len__(self):
        return self.length

    def __getitem__(self, i):
        return self.items[i]


def test_a_sequence_claiming_more_items_than_memory_can_hold_is_a_memory_error():
    s = tc.Scene(10, 10)
    for call in [lambda: s.add_path(LyingLength([(0.0, 0.0), (5.0, 5.0)], 2**62)),
                 lambda: tc.data_range(LyingLength([1.0, 2.0], 2**62)),
                 lambda: tc.gaussian_kde(LyingLength([1.0], 2**62), [0.0], 1.0)]:
        with pytest.raises(MemoryError):
            call()
    with pytest.raises(MemoryError):
        list(LyingLength([1.0], 2**62))  # what Python itself does


def test_a_sequence_claiming_more_items_than_it_holds_is_read_as_it_is():
    # Nothing is reserved on the strength of the claim alone.
    assert tc.data_range(LyingLength([1.0, 5.0, 2.0], 2**40)) == (1.0, 5.0)
    s = tc.Scene(10, 10)
    s.add_path(LyingLength([(1.0, 2.0), (3.0, 4.0)], 2**40), (0, 0, 0, 255))
    assert 'd="M1.000 2.000 L3.000 4.000"' in s.to_svg()


# ---------------------------------------------------------------- pens far wider than the page

# Peak memory of a PNG export at 200 dpi over what the process held before it
# (MiB), and the pixels that are not black: a zig-zag of 16,000 segments over
# a page 8,193 px wide and 56 px high, stroked with a pen PEN pt wide.
WIDE_PEN_ZIGZAG = """
import io
import numpy as np
from PIL import Image
n, w = 16_000, 2949.48
s = tc.Scene(w, 20)
s.add_path([(i * w / n, 0.0 if i % 2 else 20.0) for i in range(n + 1)], (0, 0, 0, 255), PEN)
before = rss_bytes() / 2**20
png = s.to_png(dpi=200)
px = np.asarray(Image.open(io.BytesIO(png)))
result = [resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024 - before, int((px[..., :3] != 0).sum())]
"""


def test_a_wide_pen_takes_the_memory_of_a_narrower_one():
    # A pen 1,000 pt wide at 200 dpi (half a width of 1,389 px) is outlined
    # shape by shape and summed per pixel as the shapes come, in the memory a
    # narrower pen takes. Its shapes were kept and their cells stored: 573 MiB
    # against 14 for a pen of 300 pt.
    env = {"TESSIVOR_NUM_THREADS": "1", "ASAN_OPTIONS": asan_without_quarantine()}
    narrow_peak, narrow_left = run_child("PEN = 300\n" + WIDE_PEN_ZIGZAG, env=env, timeout=120)
    wide_peak, wide_left = run_child("PEN = 1000\n" + WIDE_PEN_ZIGZAG, env=env, timeout=120)
    assert narrow_left == wide_left == 0
    assert wide_peak <= 1.5 * narrow_peak + 4, (narrow_peak, wide_peak)


def test_pens_far_wider_than_the_page_draw_quickly_and_exactly():
    result = run_child("""
        limit_address_space(300)
        xs = [float(i) for i in range(100)]
        cases = {
            "round cap 1e18": lambda s: s.add_path([(10, 10), (300, 200)], (0, 0, 0, 255), 1e18, cap="round"),
            "round cap 1e16": lambda s: s.add_path([(10, 10), (300, 200)], (0, 0, 0, 255), 1e16, cap="round"),
            "square cap 1e17": lambda s: s.add_path([(10, 10), (300, 200)], (0, 0, 0, 255), 1e17, cap="square",
                                                   join="miter"),
            "dashed round 1e15": lambda s: s.add_line_xform([10.0, 300.0], [10.0, 200.0], 1, 0, 1, 0,
                                                            (0, 0, 0, 255), 1e15, dash=[1, 2]),
            "dashed round 1e16": lambda s: s.add_line_xform([10.0, 300.0], [10.0, 200.0], 1, 0, 1, 0,
                                                            (0, 0, 0, 255), 1e16, dash=[1, 2]),
            "dashed butt 1e15": lambda s: s.add_path([(10, 10), (300, 200)], (0, 0, 0, 255), 1e15, dash=[5, 5]),
            "plus 1e15": lambda s: s.add_markers_xform(xs, xs, 1, 0, 1, 0, "+", 5.0, (0, 0, 0, 255),
                                                       (0, 0, 0, 255), 1e15),
            "x 1e17": lambda s: s.add_markers_xform(xs, xs, 1, 0, 1, 0, "x", 5.0, (0, 0, 0, 255),
                                                    (0, 0, 0, 255), 1e17),
            "round join 1e14": lambda s: s.add_path([(10, 10), (300, 200), (20, 250), (390, 5)], (0, 0, 0, 255),
                                                    1e14),
        }
        result = {}
        for name, build in cases.items():
            s = tc.Scene(400, 300)
            build(s)
            result[name] = s.to_png(dpi=72).hex()
    """, timeout=60)
    for name, png in result.items():
        px = pixels(bytes.fromhex(png))[..., :3].astype(int)
        if name != "dashed butt 1e15":
            assert (px == 0).all(), name  # the pen covers the whole page
            continue
        # Stripes 5 wide across the line's direction, every 10 units from its start.
        a, b = np.array([10.0, 10.0]), np.array([300.0, 200.0])
        u = (b - a) / np.linalg.norm(b - a)
        yy, xx = np.mgrid[0:300, 0:400] + 0.5
        t = (xx - a[0]) * u[0] + (yy - a[1]) * u[1]
        phase = np.mod(t, 10)
        inside = (t > 0.8) & (t < np.linalg.norm(b - a) - 0.8)
        on = inside & (phase > 0.8) & (phase < 4.2)
        off = ((phase > 5.8) & (phase < 9.2)) | (t < -0.8) | (t > np.linalg.norm(b - a) + 0.8)
        gray = px.mean(axis=2)
        assert (gray[on] == 0).all() and (gray[off] == 255).all(), name


# ---------------------------------------------------------------- geometry far off the page

def gray(scene):
    return pixels(scene.to_png(dpi=72))[..., :3].mean(axis=2)


@pytest.mark.parametrize("far", [2e12, -3e15, 1e30])
def test_a_far_vertex_leaves_the_on_page_part_as_drawn(far):
    def path(y):
        s = tc.Scene(100, 100)
        s.add_path([(0, 50), (50, 50), (100, y)], (0, 0, 0, 255), 3.0)
        return gray(s)

    def line(y):
        s = tc.Scene(100, 100)
        s.add_line_xform([0.0, 50.0, 100.0], [50.0, 50.0, y], 1, 0, 1, 0, (0, 0, 0, 255), 3.0)
        return gray(s)

    def filled(y):
        s = tc.Scene(100, 100)
        s.add_path([(10, 10), (90, 10), (90, y), (10, y)], fill_color=(0, 0, 0, 255), close=True)
        return gray(s)

    near = 1e6 if far > 0 else -1e6
    for draw in (path, line, filled):
        far_img, near_img = draw(far), draw(near)
        assert (near_img < 128).sum() > 100, draw.__name__
        assert np.abs(far_img - near_img).max() <= 8, draw.__name__


@pytest.mark.parametrize("size", [2e12, 1e18])
def test_a_clip_far_larger_than_the_page_hides_nothing(size):
    def clipped(c):
        s = tc.Scene(100, 100)
        s.begin_group(1, 0, 0, 1, 0, 0, clip=(-c, -c, 2 * c, 2 * c))
        s.add_path([(0, 50), (100, 50)], (0, 0, 0, 255), 3.0)
        s.add_path([(10, 10), (40, 10), (40, 40)], fill_color=(0, 0, 0, 255), close=True)
        s.end_group()
        return gray(s)

    assert (clipped(1e6) < 128).sum() > 300
    assert np.array_equal(clipped(size), clipped(1e6))


# ---------------------------------------------------------------- font files that would block

def test_fifos_in_the_font_configuration_are_skipped(tmp_path):
    fifo = tmp_path / "fifo.conf"
    os.mkfifo(fifo)
    write_font(tmp_path / "fonts" / "fixture.ttf", family="Fixture Sans")
    os.mkfifo(tmp_path / "fonts" / "blocking.ttf")
    including = fonts_conf(tmp_path / "including.conf", dirs=[tmp_path / "fonts"], includes=[fifo])
    code = """
        tc.set_sans_serif(["Fixture Sans"])
        result = tc.resolved_font_name()
    """
    assert run_child(code, timeout=20, env={"FONTCONFIG_FILE": str(fifo)}) == "Liberation Sans"
    assert run_child(code, timeout=20, env={"FONTCONFIG_FILE": str(including)}) == "Fixture Sans"


def test_a_font_file_replaced_by_a_fifo_after_the_scan_is_skipped(tmp_path):
    font = write_font(tmp_path / "fonts" / "fixture.ttf", family="Fixture Sans")
    conf = fonts_conf(tmp_path / "fonts.conf", dirs=[tmp_path / "fonts"])
    code = f"""
        tc.resolved_font_name()  # the database is built, with the fixture's face
        os.remove({str(font)!r})
        os.mkfifo({str(font)!r})
        tc.set_sans_serif(["Fixture Sans"])
        result = tc.resolved_font_name()
    """
    assert run_child(code, timeout=20, env={"FONTCONFIG_FILE": str(conf)}) == "Liberation Sans"


# ---------------------------------------------------------------- memory that must stay bounded

@pytest.mark.skipif(not os.path.exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                    reason="host has no DejaVu Sans")
def test_switching_the_body_family_keeps_memory_bounded():
    growth = run_child("""
        s = tc.Scene(100, 100)
        def cycle(i):
            tc.set_sans_serif(["DejaVu Sans"] if i % 2 else ["Liberation Sans"])
            s.font_vmetrics(10)
            s.text_decorations(10)
            s.add_text(0, 10, "Hi", 10)
            s.measure_text("Hi", 10)
        for i in range(20):
            cycle(i)
        before = rss_bytes()
        for i in range(300):
            cycle(i)
        result = (rss_bytes() - before) / 2**20
    """, env={"ASAN_OPTIONS": asan_without_quarantine()})
    # Before the faces were reused, each cycle kept about 0.7 MiB (over 200 MiB here).
    assert growth < 24, growth


REPEATED_EXPORTS = """
s = tc.Scene(864, 648)  # 2400 x 1800 px at 200 dpi: a raster and filtered rows of 17 MB each
s.add_path([(0, 0), (864, 0), (864, 648), (0, 648)], fill_color=(255, 255, 255, 255), close=True)
if DENSE:  # one long polyline: the rasteriser's cells take tens of megabytes
    s.add_path([(i * 864 / 5000, 324 + 300 * ((i * 7919) % 101 - 50) / 50) for i in range(5001)],
               stroke_color=(31, 119, 180, 255), stroke_width=0.8)
else:
    for k in range(40):
        s.add_path([(20 * k, 10), (20 * k + 15, 600)], stroke_color=(31, 119, 180, 255), stroke_width=3)
for _ in range(3):
    s.to_png()
faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
sizes = {len(s.to_png()) for _ in range(5)}
result = [(resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults) / 5, len(sizes)]
"""


@pytest.mark.parametrize("dense", [False, True], ids=["lines", "dense"])
@pytest.mark.parametrize("threads", ["1", "4"])
def test_repeated_exports_reuse_their_memory(threads, dense):
    # Minor page faults per export, on one thread before the buffers were
    # kept: about 5,500 for the lines (the raster and the filtered rows faulted
    # back in) and 10,000 for the polyline once they were kept but the
    # allocator still gave the cells' memory back after every export (the
    # painters that hold the cells are kept now).
    if dense and "libasan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("the sanitizer's allocator gives freed memory back by rules of its own")
    faults, sizes = run_child(f"DENSE = {dense}\n" + REPEATED_EXPORTS,
                              env={"TESSIVOR_NUM_THREADS": threads, "ASAN_OPTIONS": asan_without_quarantine()})
    assert sizes == 1
    assert faults < 400, faults


def test_histogram_and_hexbin_guards_count_the_python_result():
    result = run_child("""
        limit_address_space(3000)
        result = []
        for call in [lambda: tc.histogram([1.0, 2.0], 10**8),
                     lambda: tc.hexbin([0.5], [0.5], 5000, 0.0, 1.0, 0.0, 1.0)]:
            try:
                call()
                result.append("no error")
            except MemoryError as e:
                result.append(str(e))
    """)
    assert result[0].startswith("histogram would allocate 100000000 bins (")
    assert result[1].startswith("hexbin would allocate 5000 x 2886 cells (")
    assert all(text.endswith("GB, limit 4 GB); reduce the resolution or the bin count") for text in result)


def test_histogram_and_hexbin_below_the_guard_still_work():
    edges, counts = tc.histogram([0.5, 1.5, 2.5], 3, range=(0.0, 3.0))
    assert counts == [1.0, 1.0, 1.0] and len(edges) == 4
    cells, sx, sy = tc.hexbin([0.5], [0.5], 10, 0.0, 1.0, 0.0, 1.0)
    assert len(cells) == 116 and sum(c[2] for c in cells) == 1.0


# Peak memory of an export over what the process held before it, in MiB, and
# the PNG's length: a polyline through 30,000 random heights, and 100,000
# random segments 0.5 px wide, each on 2000 x 2000 px.
EXPORT_PEAK = """
import random
rng = random.Random(5)
if SCENE == "polyline":
    s = tc.Scene(1000, 1000)
    s.add_path([(i * 1000 / 30000, rng.uniform(0, 1000)) for i in range(30000)], (0, 0, 0, 255), 1.0)
    dpi = 144
else:
    s = tc.Scene(2000, 2000)
    s.add_path([(rng.uniform(0, 2000), rng.uniform(0, 2000)) for _ in range(100_001)], (0, 0, 0, 255), 0.5)
    dpi = 72
before = rss_bytes() / 2**20
png = s.to_png(dpi=dpi)
result = [resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024 - before, len(png)]
"""


# Peak memory of an export of a random path through N points on 2000 x 2000
# px over what the process held before it, and what it still holds once the
# PNG is dropped, in MiB.
RANDOM_PATH_EXPORT = """
import random
rng = random.Random(4)
s = tc.Scene(2000, 2000)
s.add_path([(rng.uniform(0, 2000), rng.uniform(0, 2000)) for _ in range(N)], (0, 0, 0, 255), 1.0)
before = rss_bytes() / 2**20
png = s.to_png(dpi=72)
del png
result = [resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024 - before, rss_bytes() / 2**20 - before]
"""


@pytest.mark.skipif(usable_processors() < 4, reason="needs several processors to show the workers' share")
@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer's allocator keeps freed memory by rules of its own")
def test_what_an_export_holds_does_not_grow_with_the_path():
    # Eight workers drawing a path ten times longer: each used to copy its
    # band's share of the path (and keep it): 47 -> 104 MiB held after the
    # export, and as much more at the peak. The path is read where it lies
    # now; what grows is the path made ready for drawing, once (40 bytes a
    # point, 11 MiB here).
    env = {"TESSIVOR_NUM_THREADS": "8"}
    short_peak, short_held = run_child("N = 30_000\n" + RANDOM_PATH_EXPORT, env=env, timeout=120)
    long_peak, long_held = run_child("N = 300_000\n" + RANDOM_PATH_EXPORT, env=env, timeout=120)
    assert long_held <= short_held + 8, (short_held, long_held)
    assert long_peak <= short_peak + 24, (short_peak, long_peak)


@pytest.mark.skipif(usable_processors() < 4, reason="needs several processors to show the workers' share")
@pytest.mark.parametrize("scene", ["polyline", "segments"])
def test_png_export_memory_does_not_grow_with_the_workers(scene):
    code = f"SCENE = {scene!r}\n" + EXPORT_PEAK
    env = {"ASAN_OPTIONS": asan_without_quarantine()}
    one, one_len = run_child(code, env=env | {"TESSIVOR_NUM_THREADS": "1"}, timeout=120)
    # Each worker's rasteriser used to grow to the size of a band's cells side
    # by side with the others': for the polyline about 390 MiB of peak with 8
    # workers against 100 MiB with 1; for the segments about 13 MiB more per
    # worker (47, 132 and 132 MiB over the scene at 1, 8 and 32 workers).
    raster_mib = 2000 * 2000 * 4 / 2**20
    for workers in ("8", "32"):
        many, many_len = run_child(code, env=env | {"TESSIVOR_NUM_THREADS": workers}, timeout=120)
        assert one_len == many_len
        assert many <= 1.5 * one + raster_mib, (workers, one, many)
