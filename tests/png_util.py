"""Reading PNG files back without the module: chunks, the zlib stream and un-filtering."""
import io
import struct
import zlib

import numpy as np
from PIL import Image

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunks(data):
    """[(type, payload)] of a PNG file, checking every CRC."""
    assert data[:8] == SIGNATURE
    out, at = [], 8
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        payload = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert crc == zlib.crc32(kind + payload)
        out.append((kind.decode("ascii"), payload))
        at += 12 + length
    return out


def pixels(data):
    """The RGBA pixels decoded by Pillow, as an (h, w, 4) uint8 array."""
    img = Image.open(io.BytesIO(data))
    assert img.mode == "RGBA"
    return np.asarray(img)


def unfilter(filtered, width, height):
    """Reverses PNG filtering of RGBA8 rows; returns (pixels, filter bytes)."""
    stride = width * 4
    rows = np.zeros((height, stride), np.int32)
    kinds = []
    prev = np.zeros(stride, np.int32)
    for r in range(height):
        line = filtered[r * (stride + 1):(r + 1) * (stride + 1)]
        kind, raw = line[0], list(line[1:])
        kinds.append(kind)
        cur = [0] * stride
        for i in range(stride):
            a = cur[i - 4] if i >= 4 else 0
            b = int(prev[i])
            c = int(prev[i - 4]) if i >= 4 else 0
            if kind == 0:
                p = 0
            elif kind == 1:
                p = a
            elif kind == 2:
                p = b
            elif kind == 3:
                p = (a + b) // 2
            else:
                q = a + b - c
                pa, pb, pc = abs(q - a), abs(q - b), abs(q - c)
                p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            cur[i] = (raw[i] + p) & 0xFF
        rows[r] = cur
        prev = rows[r]
    return rows.astype(np.uint8).reshape(height, width, 4), kinds
