"""scenes_to_apng and scenes_to_gif: the files Pillow reads back, their byte layout, the errors."""
import io
import math
import struct
import threading

import numpy as np
import pytest
from PIL import Image

import _tessivor_core as tc
from png_util import chunks

WHITE = (255, 255, 255)


def drawing(k, w=120, h=80):
    """A small scene that changes with k: a stroke, a translucent disc and a label."""
    s = tc.Scene(w, h)
    s.add_path([(5, 5 + 3 * k), (w - 5, h - 5)], stroke_color=(200, 30, 30, 255), stroke_width=2.5)
    disc = [(w / 2 + 25 * math.cos(k + t / 8), h / 2 + 25 * math.sin(k + t / 8)) for t in range(51)]
    s.add_path(disc, fill_color=(30, 60, 220, 140), close=True)
    s.add_text(6, 14, f"frame {k}", 10)
    return s


def few_colours(k):
    """A scene of well under 256 colours: an opaque disc and a bar on white."""
    s = tc.Scene(120, 80)
    disc = [(40 + 5 * k + 20 * math.cos(t / 8), 40 + 20 * math.sin(t / 8)) for t in range(51)]
    s.add_path(disc, fill_color=(30, 60, 220, 255), close=True)
    s.add_path([(70, 10), (110, 10), (110, 10 + 10 * k), (70, 10 + 10 * k)], fill_color=(200, 30, 30, 255),
               close=True)
    return s


def picture(rgb):
    """A scene showing an (h, w, 3) uint8 array one pixel per point."""
    h, w, _ = rgb.shape
    rgba = np.concatenate([rgb, np.full((h, w, 1), 255, np.uint8)], axis=2)
    s = tc.Scene(w, h)
    s.add_image(rgba.tobytes(), w, h, 0, 0, w, h)
    return s


def rendered(scene, dpi=72):
    """The scene's pixels as to_png renders them, (h, w, 4)."""
    return np.asarray(Image.open(io.BytesIO(scene.to_png(dpi=dpi))))


def frames_of(data, mode):
    """Every frame Pillow decodes, with its duration, and the file's loop entry."""
    img = Image.open(io.BytesIO(data))
    out = []
    for i in range(img.n_frames):
        img.seek(i)
        out.append((np.asarray(img.convert(mode)), img.info.get("duration")))
    return out, img.info.get("loop")


# ---------------------------------------------------------------- what Pillow reads back

@pytest.mark.parametrize("infinite", [True, False])
def test_apng_frames_equal_to_png_exactly(infinite):
    scenes = [drawing(k) for k in range(4)]
    data = tc.scenes_to_apng(scenes, 150, 3, 20, infinite)
    frames, loop = frames_of(data, "RGBA")
    assert len(frames) == 4
    assert loop == (0 if infinite else 1)
    for scene, (pixels, duration) in zip(scenes, frames):
        assert duration == pytest.approx(150.0)
        assert np.array_equal(pixels, rendered(scene, 150))


@pytest.mark.parametrize("infinite", [True, False])
def test_gif_exact_palette_frames_equal_the_rendered_pixels(infinite):
    scenes = [few_colours(k) for k in range(1, 4)]
    data = tc.scenes_to_gif(scenes, 1.5, 7, infinite)
    frames, loop = frames_of(data, "RGB")
    assert len(frames) == 3
    assert loop == (0 if infinite else None)
    for scene, (pixels, duration) in zip(scenes, frames):
        expected = rendered(scene, 72 * 1.5)
        assert len(np.unique(expected.reshape(-1, 4), axis=0)) <= 256  # the exact palette applies
        assert duration == 70
        assert np.array_equal(pixels, expected[:, :, :3])


def gradient(w, h):
    yy, xx = np.mgrid[0:h, 0:w]
    return np.stack([xx * 255 // (w - 1), yy * 255 // (h - 1), (xx + yy) * 255 // (w + h - 2)], -1).astype(np.uint8)


@pytest.mark.parametrize("size, bound", [((160, 120), 8.0), ((20, 20), 20.0)])
def test_gif_neuquant_frames_stay_close(size, bound):
    # Thousands of colours (and 400 distinct ones in a 20 x 20 frame, whose
    # sample is smaller than the learning schedule's cycle count).
    rgb = gradient(*size)
    assert len(np.unique(rgb.reshape(-1, 3), axis=0)) > 256
    data = tc.scenes_to_gif([picture(rgb)], 1.0, 10)
    (pixels, _), = frames_of(data, "RGB")[0]
    error = np.abs(pixels.astype(int) - rendered(picture(rgb))[:, :, :3].astype(int))
    assert error.mean() < bound
    _, _, blocks = gif_structure(data)
    image = [b for b in blocks if b[0] == "image"][0]
    assert len(image[2]) == 3 * 256 and image[3] <= 8


def test_same_scene_several_times_and_dpi_fallback():
    s = drawing(1)
    for dpi in [0, -1, float("nan"), float("inf")]:
        assert tc.scenes_to_apng([s, s, s], dpi, 1, 10) == tc.scenes_to_apng([s, s, s], 72, 1, 10)
    frames, loop = frames_of(tc.scenes_to_gif([s, s, s], 1.0, 1), "RGB")
    assert len(frames) == 3 and loop == 0  # infinite by default
    frames, loop = frames_of(tc.scenes_to_apng([s, s], 72, 1, 10), "RGB")
    assert len(frames) == 2 and loop == 0


# ---------------------------------------------------------------- APNG chunks

def test_apng_chunk_sequence():
    one = chunks(tc.scenes_to_apng([drawing(0)], 144, 1, 10))
    assert [k for k, _ in one] == ["IHDR", "pHYs", "acTL", "fcTL", "IDAT", "IEND"]
    assert struct.unpack(">II", one[2][1]) == (1, 0)
    assert struct.unpack(">IIB", one[1][1]) == (5669, 5669, 1)

    three = chunks(tc.scenes_to_apng([drawing(k) for k in range(3)], 72, 65535, 0, infinite=False))
    assert [k for k, _ in three] == ["IHDR", "pHYs", "acTL", "fcTL", "IDAT", "fcTL", "fdAT", "fcTL", "fdAT", "IEND"]
    assert struct.unpack(">II", three[2][1]) == (3, 1)
    sequence = [struct.unpack(">I", p[:4])[0] for k, p in three if k in ("fcTL", "fdAT")]
    assert sequence == [0, 1, 2, 3, 4]
    for kind, payload in three:
        if kind == "fcTL":
            assert struct.unpack(">IIIIIHHBB", payload)[1:] == (120, 80, 0, 0, 65535, 0, 0, 0)


# ---------------------------------------------------------------- GIF byte layout

def gif_structure(data):
    """(screen descriptor, global table, blocks) of a GIF file; blocks are
    ("ext", label, sub-blocks) and ("image", descriptor, local table, LZW
    minimum code size, sub-block lengths)."""
    assert data[:6] == b"GIF89a"
    screen = struct.unpack("<HHBBB", data[6:13])
    at = 13
    table_len = 3 * 2 ** ((screen[2] & 7) + 1) if screen[2] & 0x80 else 0
    global_table, at = data[at:at + table_len], at + table_len

    def sub_blocks(at):
        out = []
        while data[at]:
            out.append(data[at + 1:at + 1 + data[at]])
            at += 1 + data[at]
        return out, at + 1

    blocks = []
    while data[at] != 0x3B:
        if data[at] == 0x21:
            label = data[at + 1]
            subs, at = sub_blocks(at + 2)
            blocks.append(("ext", label, subs))
        else:
            assert data[at] == 0x2C
            descriptor = struct.unpack("<HHHHB", data[at + 1:at + 10])
            at += 10
            n = 3 * 2 ** ((descriptor[4] & 7) + 1) if descriptor[4] & 0x80 else 0
            table, at = data[at:at + n], at + n
            min_code = data[at]
            subs, at = sub_blocks(at + 1)
            blocks.append(("image", descriptor, table, min_code, [len(s) for s in subs]))
    assert at == len(data) - 1
    return screen, global_table, blocks


@pytest.mark.parametrize("infinite", [True, False])
@pytest.mark.parametrize("delay", [0, 65535])
def test_gif_layout(infinite, delay):
    data = tc.scenes_to_gif([drawing(0), drawing(1)], 1.0, delay, infinite)
    screen, global_table, blocks = gif_structure(data)
    assert screen == (120, 80, 0x80, 0, 0)
    assert global_table == bytes(6)
    if infinite:
        assert blocks[0] == ("ext", 0xFF, [b"NETSCAPE2.0", b"\x01\x00\x00"])
        blocks = blocks[1:]
    assert b"NETSCAPE" not in data[13:] or infinite
    assert [b[0] for b in blocks] == ["ext", "image", "ext", "image"]
    for control, image in zip(blocks[::2], blocks[1::2]):
        assert control[1] == 0xF9 and len(control[2]) == 1
        packed, got_delay, transparent = struct.unpack("<BHB", control[2][0])
        assert (packed, got_delay, transparent) == (1 << 2, delay, 0)
        descriptor, table, min_code, lengths = image[1:]
        assert descriptor[:4] == (0, 0, 120, 80)
        assert descriptor[4] & 0xF8 == 0x80  # local table, not interlaced, not sorted
        assert len(table) == 3 * 2 ** ((descriptor[4] & 7) + 1)
        assert 2 <= min_code <= 8
        assert all(n == 255 for n in lengths[:-1]) and 0 < lengths[-1] <= 255


def test_flat_frame():
    data = tc.scenes_to_gif([tc.Scene(30, 20)], 1.0, 4)
    _, _, blocks = gif_structure(data)
    image = blocks[-1]
    assert image[2] == bytes([255, 255, 255, 0, 0, 0])  # one entry, padded to two with black
    assert image[1][4] == 0x80
    assert image[3] == 2
    (pixels, _), = frames_of(data, "RGB")[0]
    assert (pixels == 255).all()


def distinct_colours(n, w, h, seed=0):
    """A w x h picture of n distinct colours in random order, each used at least once."""
    rng = np.random.default_rng(seed)
    colours = rng.choice(256 ** 3, n, replace=False)
    idx = np.concatenate([np.arange(n), rng.integers(0, n, w * h - n)])
    rng.shuffle(idx)
    c = colours[idx]
    return np.stack([c >> 16, (c >> 8) & 255, c & 255], -1).astype(np.uint8).reshape(h, w, 3)


@pytest.mark.parametrize("colours, min_code", [(2, 2), (3, 2), (5, 3), (17, 5), (129, 8)])
def test_noise_frames_round_trip(colours, min_code):
    # Random pixels fill the 4096-entry string table many times over, at every code size.
    rgb = distinct_colours(colours, 150, 100, seed=colours)
    data = tc.scenes_to_gif([picture(rgb)], 1.0, 4)
    _, _, blocks = gif_structure(data)
    assert blocks[-1][3] == min_code
    assert len(blocks[-1][2]) == 3 * max(2, 1 << (colours - 1).bit_length())
    (pixels, _), = frames_of(data, "RGB")[0]
    assert np.array_equal(pixels, rgb)


def test_256_colours_use_the_exact_sorted_palette_and_257_do_not():
    rgb = distinct_colours(256, 64, 48)
    data = tc.scenes_to_gif([picture(rgb)], 1.0, 4)
    _, _, blocks = gif_structure(data)
    table = np.frombuffer(blocks[-1][2], np.uint8).reshape(-1, 3)
    expected = np.unique(rgb.reshape(-1, 3), axis=0)  # ascending (r, g, b)
    assert np.array_equal(table, expected)
    assert blocks[-1][3] == 8
    # Random pixels fill the 4096-entry string table many times over.
    (pixels, _), = frames_of(data, "RGB")[0]
    assert np.array_equal(pixels, rgb)

    rgb = distinct_colours(257, 64, 48)
    data = tc.scenes_to_gif([picture(rgb)], 1.0, 4)
    _, _, blocks = gif_structure(data)
    table = np.frombuffer(blocks[-1][2], np.uint8).reshape(-1, 3)
    assert len(table) == 256
    assert not np.array_equal(np.unique(table, axis=0), np.unique(rgb.reshape(-1, 3), axis=0)[:256])
    frames_of(data, "RGB")  # decodes


def test_small_frame_with_300_colours():
    rgb = distinct_colours(300, 20, 20, seed=4)
    data = tc.scenes_to_gif([picture(rgb), picture(rgb[::-1])], 1.0, 4)
    frames, _ = frames_of(data, "RGB")
    assert len(frames) == 2
    for pixels, _ in frames:
        assert pixels.shape == (20, 20, 3)


# ---------------------------------------------------------------- errors

@pytest.mark.parametrize("call", [lambda s: tc.scenes_to_gif(s, 1.0, 5), lambda s: tc.scenes_to_apng(s, 72, 1, 10)])
def test_empty_sequence(call):
    for empty in ([], ()):
        with pytest.raises(ValueError, match="^animation needs at least one frame$"):
            call(empty)


def test_frame_size_mismatch():
    scenes = [tc.Scene(100, 50), tc.Scene(100, 60), tc.Scene(90, 50)]
    with pytest.raises(ValueError) as info:
        tc.scenes_to_apng(scenes, 72, 1, 10)
    assert str(info.value) == "every animation frame must be 100 x 50 px, got 100 x 60 at frame 1"
    with pytest.raises(ValueError) as info:
        tc.scenes_to_apng(scenes[::2], 72, 1, 10)
    assert str(info.value) == "every animation frame must be 100 x 50 px, got 90 x 50 at frame 1"
    # GIF: the lowest mismatching frame, without its index.
    with pytest.raises(ValueError) as info:
        tc.scenes_to_gif(scenes, 1.0, 10)
    assert str(info.value) == "every animation frame must be 100 x 50 px, got 100 x 60"


def test_render_errors_report_the_lowest_failing_frame():
    scenes = [tc.Scene(10, 10), tc.Scene(40000, 40000), tc.Scene(50000, 50000)]
    for call in (lambda: tc.scenes_to_gif(scenes, 1.0, 5), lambda: tc.scenes_to_apng(scenes, 72, 1, 10)):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == ("raster would be 40000 x 40000 px (6.4 GB, limit 4 GB); "
                                   "reduce the figure size or the dpi")


def test_gif_side_limit():
    with pytest.raises(ValueError) as info:
        tc.scenes_to_gif([tc.Scene(70000, 1)], 1.0, 5)
    assert str(info.value) == (
        "a GIF frame can be at most 65535 x 65535 px; this animation is 70000 x 1. Reduce the figure size "
        "or the dpi, or save an APNG (`.png`), which has no such limit.")
    # Checked on frame 0 only: a later wider frame is a size mismatch.
    with pytest.raises(ValueError, match="^every animation frame must be 10 x 1 px, got 70000 x 1$"):
        tc.scenes_to_gif([tc.Scene(10, 1), tc.Scene(70000, 1)], 1.0, 5)


def test_argument_kinds():
    s = tc.Scene(10, 10)
    for bad in ([-1, 65536, 70000]):
        with pytest.raises(OverflowError, match="^out of range integral type conversion attempted$"):
            tc.scenes_to_gif([s], 1.0, bad)
        with pytest.raises(OverflowError):
            tc.scenes_to_apng([s], 72, bad, 10)
        with pytest.raises(OverflowError):
            tc.scenes_to_apng([s], 72, 1, bad)
    with pytest.raises(TypeError, match="^argument 'scenes': 'int' object is not an instance of 'Scene'$"):
        tc.scenes_to_gif([s, 3], 1.0, 5)
    with pytest.raises(TypeError, match="^argument 'scenes': Can't extract `str` to `Vec`$"):
        tc.scenes_to_apng("scenes", 72, 1, 10)
    with pytest.raises(TypeError, match="^argument 'infinite': 'int' object is not an instance of 'bool'$"):
        tc.scenes_to_gif([s], 1.0, 5, 1)
    assert tc.scenes_to_gif(scenes=(s,), scale=2, delay_cs=5, infinite=np.bool_(False))[:6] == b"GIF89a"


def test_scene_built_on_by_another_thread_ends_the_call():
    free, busy = tc.Scene(10, 10), tc.Scene(10, 10)
    entered, release = threading.Event(), threading.Event()

    class Slow:
        def __float__(self):
            entered.set()
            release.wait(10)
            return 1.0

    builder = threading.Thread(target=lambda: busy.add_path([(0, 0), (9, 9)], stroke_width=Slow()))
    builder.start()
    try:
        assert entered.wait(10)
        for call in (lambda: tc.scenes_to_gif([free, busy], 1.0, 5),
                     lambda: tc.scenes_to_apng([free, busy], 72, 1, 10)):
            with pytest.raises(BaseException) as info:
                call()
            assert not isinstance(info.value, Exception)
            assert str(info.value).startswith("Already mutably borrowed")
            free.add_path([])  # the borrow taken on the first scene was released
    finally:
        release.set()
        builder.join()
    busy.add_path([])
    assert tc.scenes_to_gif([free, busy], 1.0, 5)[:6] == b"GIF89a"
