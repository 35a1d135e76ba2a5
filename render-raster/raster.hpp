// Pixel targets of the raster renderer: the premultiplied RGBA8 raster, the
// device transform, the band being drawn and its clip mask.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessivor_render_raster {

// Premultiplied RGBA8 pixels, row-major, top row first; both sides >= 1 for
// every raster the renderer returns.
struct Raster {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Maps (x, y) to (a x + c y + e, b x + d y + f), in device pixels, y down.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    bool finite() const;
    // The transform rounded to 32-bit floats, as the rasteriser receives it.
    Transform rounded() const;
};

// t then m: the point goes through m first (a child's transform under its parent).
Transform compose(const Transform& t, const Transform& m);

// v / 255 rounded half up, for products of two bytes.
inline uint32_t div255(uint32_t v) { return (v + 127) / 255; }

struct Painter;  // rasteriser state reused by every draw into one band

// The rows [y0, y0 + rows) of a raster `width` x `height`, as one band draws
// them. Geometry is rasterised in whole-raster device coordinates and only the
// band's rows are written, so a band holds exactly the pixels the unbanded
// render gives those rows.
struct Target {
    uint8_t* pixels = nullptr;  // rows * width * 4 bytes, premultiplied
    uint32_t width = 0;
    uint32_t rows = 0;
    uint32_t y0 = 0;
    uint32_t height = 0;  // of the whole raster
    Painter* painter = nullptr;

    size_t pixel_count() const { return size_t(width) * rows; }
};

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
