// Pixel targets of the raster renderer: the premultiplied RGBA8 raster, the
// device transform, the band being drawn and its clip mask.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/transform.hpp"

namespace tessivor_render_raster {

// Premultiplied RGBA8 pixels, row-major, top row first; both sides >= 1 for
// every raster the renderer returns.
struct Raster {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

using tessivor_core::Transform;

// A box of device (or tile) coordinates, x0 <= x <= x1 and y0 <= y <= y1.
struct ClipBox {
    double x0, y0, x1, y1;
};

// v / 255 rounded half up, for products of two bytes.
inline uint32_t div255(uint32_t v) { return (v + 127) / 255; }

struct Painter;  // rasteriser state reused by every draw into one band

// The rows [y0, y0 + rows) of a raster `width` pixels wide, as one band
// draws them, and the tile being drawn. The raster is cut into fixed tiles
// (the rows of its bands, whether or not the render is banded), and geometry
// is rasterised in the coordinates and with the clip box of the tile,
// whichever band draws it: so a band holds exactly the pixels the unbanded
// render gives its rows, a long edge costs a band one tile of rows, not the
// raster, and coordinates stay within the rasteriser's fixed-point range
// however large the raster.
struct Target {
    uint8_t* pixels = nullptr;  // rows * width * 4 bytes, premultiplied
    uint32_t width = 0;
    uint32_t height = 0;  // of the whole raster
    uint32_t rows = 0;
    uint32_t y0 = 0;
    uint32_t tile_y0 = 0, tile_y1 = 0;  // the tile's rows: tile_y0 <= y0, y0 + rows <= tile_y1
    uint32_t tile_x0 = 0, tile_x1 = 0;  // the tile's columns; only these are written
    Painter* painter = nullptr;
    double pixels_per_point = 1;  // of the page

    size_t pixel_count() const { return size_t(width) * rows; }
    ClipBox raster_box() const { return {0, 0, double(width), double(height)}; }
};

// Columns per tile.
inline constexpr uint32_t TILE_COLUMNS = 1u << 21;

// Rows of margin around a band within which a prepared path keeps its
// segments, beyond a stroke's own reach.
inline constexpr double BAND_PAD = 1.0;
// Rows of margin around a band for the coarse tests made before any geometry
// is built (a whole path, a marker or a group, on unrounded
// coordinates): twice the margin of the segment test.
inline constexpr double NODE_PAD = 2 * BAND_PAD;

// One coverage byte per target pixel (0 clipped away, 255 fully visible).
using ClipMask = std::vector<uint8_t>;

// Source-over of a premultiplied pixel scaled by coverage k (0..255).
inline void blend_pixel(uint8_t* d, const uint8_t* s, uint32_t k) {
    uint32_t sa = s[3];
    if (k == 255 && sa == 255) {
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
        return;
    }
    uint32_t r = s[0], g = s[1], b = s[2];
    if (k != 255) r = div255(r * k), g = div255(g * k), b = div255(b * k), sa = div255(sa * k);
    if (sa == 0 && (r | g | b) == 0) return;
    const uint32_t inv = 255 - sa;
    const uint32_t a = sa + div255(d[3] * inv);
    d[0] = uint8_t(std::min(r + div255(d[0] * inv), a));
    d[1] = uint8_t(std::min(g + div255(d[1] * inv), a));
    d[2] = uint8_t(std::min(b + div255(d[2] * inv), a));
    d[3] = uint8_t(a);
}

}  // namespace tessivor_render_raster
