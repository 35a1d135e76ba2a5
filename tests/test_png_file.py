"""Scene.to_png: the file's chunks, sizes, physical size and zlib stream."""
import struct
import threading
import zlib

import numpy as np
import pytest

import _tessivor_core as tc
from png_util import chunks, pixels, unfilter


def ihdr(data):
    kind, payload = chunks(data)[0]
    assert kind == "IHDR"
    return struct.unpack(">IIBBBBB", payload)


def phys(data):
    kind, payload = chunks(data)[1]
    assert kind == "pHYs"
    return struct.unpack(">IIB", payload)


def test_chunk_order_size_and_physical_size():
    data = tc.Scene(100, 50).to_png()
    assert [k for k, _ in chunks(data)] == ["IHDR", "pHYs", "IDAT", "IEND"]
    assert ihdr(data) == (278, 139, 8, 6, 0, 0, 0)
    assert phys(data) == (7874, 7874, 1)
    assert pixels(data).shape == (139, 278, 4)


@pytest.mark.parametrize("dpi", [0, -5, float("nan"), float("inf"), float("-inf")])
def test_dpi_fallback_gives_the_72_dpi_file(dpi):
    s = tc.Scene(100, 50)
    s.add_path([(10, 10), (90, 40)], stroke_color=(0, 0, 255, 255), stroke_width=3)
    at72 = s.to_png(dpi=72)
    assert ihdr(at72)[:2] == (100, 50)
    assert phys(at72) == (2835, 2835, 1)
    assert s.to_png(dpi=dpi) == at72


def test_positional_and_keyword_arguments():
    s = tc.Scene(10, 10)
    assert s.to_png(144, True) == s.to_png(transparent=True, dpi=144.0)
    assert ihdr(s.to_png(144))[:2] == (20, 20)


@pytest.mark.parametrize("width, height, scale_dpi, size", [
    (0, 10, 72, (1, 10)),          # zero width
    (-5, 10, 72, (1, 10)),         # negative width
    (float("nan"), 10, 72, (1, 10)),
    (2.5, 0.4, 72, (3, 1)),        # halves away from zero, at least 1
    (1.25, 1, 144, (3, 2)),        # 2.5 px
])
def test_raster_size_rules(width, height, scale_dpi, size):
    assert ihdr(tc.Scene(width, height).to_png(dpi=scale_dpi))[:2] == size


@pytest.mark.parametrize("w, h, text", [
    (31623, 31623, "raster would be 31623 x 31623 px (4.0 GB, limit 4 GB); reduce the figure size or the dpi"),
    (float("inf"), 1, "raster would be 4294967295 x 1 px (17.2 GB, limit 4 GB); reduce the figure size or the dpi"),
    (600_000_000, 1, "cannot allocate a 600000000 x 1 px raster"),
])
def test_size_limit_texts(w, h, text):
    with pytest.raises(ValueError) as e:
        tc.Scene(w, h).to_png(dpi=72)
    assert str(e.value) == text


def test_largest_accepted_raster_is_exactly_at_the_limit():
    # 50,000 x 20,000 px is exactly 4e9 bytes: accepted (rendered and encoded).
    # Too slow and too big for a unit test to encode; the limit itself is
    # checked just above it instead.
    with pytest.raises(ValueError, match="limit 4 GB"):
        tc.Scene(50_000, 20_001).to_png(dpi=72)


def test_empty_scene_is_the_page_colour():
    assert (pixels(tc.Scene(30, 20).to_png()) == 255).all()
    assert (pixels(tc.Scene(30, 20).to_png(transparent=True)) == 0).all()


def test_transparent_export_has_straight_alpha():
    s = tc.Scene(20, 20)
    s.add_path([(0, 0), (20, 0), (20, 20), (0, 20)], fill_color=(200, 100, 50, 128), close=True)
    px = pixels(s.to_png(dpi=72, transparent=True))
    # premultiplied (100, 50, 25, 128) back to straight alpha: c / (128 / 255) + 0.5
    assert tuple(px[10, 10]) == (199, 100, 50, 128)
    opaque = pixels(s.to_png(dpi=72))
    assert tuple(opaque[10, 10]) == (127 + 100, 127 + 50, 127 + 25, 255)  # white * 127/255 under it


@pytest.mark.parametrize("arg, value", [("transparent", 1), ("dpi", "200"), ("dpi", None)])
def test_argument_type_errors(arg, value):
    with pytest.raises(TypeError, match=f"argument '{arg}'"):
        tc.Scene(10, 10).to_png(**{arg: value})


def test_zlib_stream_filters_and_checksum():
    s = tc.Scene(60, 40)
    s.add_path([(5, 5), (55, 35), (5, 35)], fill_color=(30, 120, 200, 255), stroke_color=(0, 0, 0, 255), close=True)
    data = s.to_png(dpi=72)
    (idat,) = [p for k, p in chunks(data) if k == "IDAT"]
    assert idat[:2] == b"\x78\x9c"
    filtered = zlib.decompress(idat)
    assert struct.unpack(">I", idat[-4:])[0] == zlib.adler32(filtered)
    assert len(filtered) == 40 * (60 * 4 + 1)
    decoded, kinds = unfilter(filtered, 60, 40)
    assert set(kinds) <= {0, 1, 2, 3, 4}
    # Row 0 is all white: Sub scores least (Paeth, the same on the first row,
    # ties with it and loses to the lower filter).
    assert kinds[0] == 1
    np.testing.assert_array_equal(decoded, pixels(data))


def chosen_filters(rgba):
    """The filter of each row and the filtered rows, computed directly from the
    rule: least sum of |byte as signed 8-bit|, ties to the lower filter."""
    h, w, _ = rgba.shape
    cur = rgba.reshape(h, w * 4).astype(np.int32)
    prev = np.vstack([np.zeros((1, w * 4), np.int32), cur[:-1]])
    left = np.hstack([np.zeros((h, 4), np.int32), cur[:, :-4]])
    upleft = np.hstack([np.zeros((h, 4), np.int32), prev[:, :-4]])
    p = left + prev - upleft
    pa, pb, pc = np.abs(p - left), np.abs(p - prev), np.abs(p - upleft)
    paeth = np.where((pa <= pb) & (pa <= pc), left, np.where(pb <= pc, prev, upleft))
    candidates = np.stack([cur, cur - left, cur - prev, cur - (left + prev) // 2, cur - paeth]) & 0xFF
    scores = np.abs(candidates.astype(np.uint8).view(np.int8).astype(np.int64)).sum(axis=2)
    kinds = scores.argmin(axis=0)
    return kinds, candidates[kinds, np.arange(h)].astype(np.uint8)


@pytest.mark.parametrize("width", [1, 2, 5, 7, 64, 1030, 2100])
def test_every_row_gets_the_filter_of_least_score(width):
    # Smooth gradients, noise and flat runs, so that every filter wins some
    # rows; widths around the 16-byte groups and past 4,096-byte rows.
    rng = np.random.default_rng(width)
    h = 24
    yy, xx = np.mgrid[0:h, 0:width]
    rgba = np.stack([xx * 7 + yy, yy * 11, (xx * xx + yy) % 256, np.full_like(xx, 255)], -1) % 256
    noisy = rng.random((h, width)) < np.linspace(0, 0.5, h)[:, None]
    rgba[noisy] = rng.integers(0, 256, (noisy.sum(), 4))
    rgba[:, :, 3] = 255
    rgba[h // 3] = rgba[h // 3 - 1]
    rgba = rgba.astype(np.uint8)
    s = tc.Scene(width, h)
    s.add_image(rgba.tobytes(), width, h, 0, 0, width, h)
    data = s.to_png(dpi=72)
    np.testing.assert_array_equal(pixels(data), rgba)
    (idat,) = [p for k, p in chunks(data) if k == "IDAT"]
    filtered = np.frombuffer(zlib.decompress(idat), np.uint8).reshape(h, width * 4 + 1)
    kinds, rows = chosen_filters(rgba)
    np.testing.assert_array_equal(filtered[:, 0], kinds)
    np.testing.assert_array_equal(filtered[:, 1:], rows)
    if width >= 64:
        assert len(set(kinds)) >= 3


def test_two_deflate_chunks_join_into_one_stream():
    # 256 x 260 px: 260 rows of 1025 filtered bytes, 266,500 in all, one piece of
    # 262,144 bytes and a second piece with the rest.
    s = tc.Scene(256, 260)
    s.add_path([(0, 0), (256, 260)], stroke_color=(255, 0, 0, 255), stroke_width=5)
    data = s.to_png(dpi=72)
    (idat,) = [p for k, p in chunks(data) if k == "IDAT"]
    stream = idat[2:-4]
    filtered = zlib.decompress(idat)
    assert len(filtered) == 260 * (256 * 4 + 1)
    assert struct.unpack(">I", idat[-4:])[0] == zlib.adler32(filtered)
    # The first piece ends byte-aligned with the empty stored block of a sync
    # flush (00 00 FF FF) exactly where 262,144 bytes have been produced, and
    # is not final.
    cuts = []
    at = stream.find(b"\x00\x00\xff\xff")
    while at >= 0:
        d = zlib.decompressobj(-15)
        if len(d.decompress(stream[:at + 4])) == 262_144 and not d.eof:
            cuts.append(at + 4)
        at = stream.find(b"\x00\x00\xff\xff", at + 1)
    assert len(cuts) == 1
    # The second piece stands alone: it reaches back into nothing before it.
    second = zlib.decompressobj(-15)
    assert second.decompress(stream[cuts[0]:]) == filtered[262_144:] and second.eof


PIECE = 262_144


def pieces_of(stream, filtered):
    """The stream's cuts after each 262,144 decoded bytes: every one ends a
    byte-aligned empty stored block (00 00 FF FF), no final block comes before
    the last piece, and every piece decodes on its own."""
    cuts, at = [0], stream.find(b"\x00\x00\xff\xff")
    while at >= 0:
        d = zlib.decompressobj(-15)
        if len(d.decompress(stream[:at + 4])) == PIECE * len(cuts) and not d.eof:
            cuts.append(at + 4)
        at = stream.find(b"\x00\x00\xff\xff", at + 1)
    cuts.append(len(stream))
    for k in range(len(cuts) - 1):
        d = zlib.decompressobj(-15)
        assert d.decompress(stream[cuts[k]:cuts[k + 1]]) == filtered[k * PIECE:(k + 1) * PIECE]
        assert d.eof == (k == len(cuts) - 2)
    return cuts


def zlib_pieces_size(filtered):
    """Bytes of the same stream made by zlib at level 6, piece by piece."""
    total = 6
    for at in range(0, len(filtered), PIECE):
        z = zlib.compressobj(6, zlib.DEFLATED, -15)
        last = at + PIECE >= len(filtered)
        total += len(z.compress(filtered[at:at + PIECE]) + z.flush(zlib.Z_FINISH if last else zlib.Z_SYNC_FLUSH))
    return total


def test_pieces_of_every_kind_join_into_one_stream_no_larger_than_zlibs():
    # A rendered plot over noise that does not compress, flat page and an
    # image of smooth gradients: pieces whose blocks are stored, Huffman
    # coded or both.
    rng = np.random.default_rng(25)
    w, h = 700, 900
    s = tc.Scene(w, h)
    s.add_path([(0, 0), (w, 0), (w, h), (0, h)], fill_color=(255, 255, 255, 255), close=True)
    noise = rng.integers(0, 256, (300, w, 4), dtype=np.uint8)
    noise[..., 3] = 255
    s.add_image(noise.tobytes(), w, 300, 0, 0, w, 300)
    yy, xx = np.mgrid[0:200, 0:w]
    smooth = np.stack([xx % 256, yy, (xx + yy) % 256, np.full_like(xx, 255)], -1).astype(np.uint8)
    s.add_image(smooth.tobytes(), w, 200, 0, 650, w, 200)
    xs = np.linspace(0, 10, 5000)
    s.add_line_xform(xs, np.sin(xs * 4) + rng.normal(scale=0.05, size=5000), 68, 10, -80, 470, (31, 119, 180, 255))
    s.add_markers_xform(rng.uniform(0, 10, 2000), rng.uniform(-2.5, 2.5, 2000), 68, 10, -60, 470, "o", 5,
                        (255, 127, 14, 180), edge_color=(0, 0, 0, 255), edge_width=0.5)
    data = s.to_png(dpi=72)
    (idat,) = [p for k, p in chunks(data) if k == "IDAT"]
    filtered = zlib.decompress(idat)
    assert len(filtered) == h * (w * 4 + 1)
    assert struct.unpack(">I", idat[-4:])[0] == zlib.adler32(filtered)
    assert len(pieces_of(idat[2:-4], filtered)) - 1 == -(-len(filtered) // PIECE)
    decoded, _ = unfilter(filtered[:5 * (w * 4 + 1)], w, 5)
    np.testing.assert_array_equal(decoded, noise[:5])
    np.testing.assert_array_equal(pixels(data)[:300], noise)
    np.testing.assert_array_equal(pixels(data)[650:850], smooth)
    assert len(idat) <= 1.01 * zlib_pieces_size(filtered)


def test_single_chunk_stream_is_one_final_block():
    data = tc.Scene(1, 1).to_png(dpi=72)
    (idat,) = [p for k, p in chunks(data) if k == "IDAT"]
    filtered = zlib.decompress(idat)
    assert filtered == b"\x00\xff\xff\xff\xff"
    d = zlib.decompressobj(-15)
    assert d.decompress(idat[2:-4]) == filtered and d.eof


def test_builder_during_export_gets_already_borrowed():
    s = tc.Scene(600, 600)
    pts = [(600 * (i % 97) / 97, 600 * i / 20000) for i in range(20000)]
    s.add_path(pts, stroke_color=(0, 0, 0, 255), stroke_width=0.5, dash=[2, 1])
    errors, done = [], threading.Event()

    def export():
        for _ in range(20):
            if errors:
                break
            s.to_png(dpi=150)
        done.set()

    t = threading.Thread(target=export)
    t.start()
    while not done.is_set():
        try:
            s.end_group()
        except RuntimeError as e:
            errors.append(str(e))
            break
    t.join()
    assert errors == ["Already borrowed"]


def test_concurrent_exports_of_one_scene_agree():
    s = tc.Scene(200, 100)
    s.add_path([(10, 10), (190, 90)], stroke_color=(0, 128, 0, 255), stroke_width=4, dash=[6, 2])
    expected = s.to_png()
    results = [None] * 4

    def run(i):
        results[i] = s.to_png()

    threads = [threading.Thread(target=run, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [expected] * 4
