// RGBA8 image content of an image node, with the optional value field and
// lookup table of colormapped images, and the area (box) resampler.
#pragma once

#include <cstdint>
#include <vector>

#include "base/buffer.hpp"

namespace tessivor_core {

// The width x height pixels from column x and row y on.
struct PixelWindow {
    uint64_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
};

struct ImageData {
    SharedBytes rgba;      // row-major RGBA, straight alpha; expected width*height*4 bytes
    SharedFloats field;    // one value per pixel in 0..1, NaN for no data; set with lut
    SharedBytes lut;       // 256 RGBA entries (1024 bytes); set with field
    uint32_t width = 0;
    uint32_t height = 0;

    ImageData with_field(FieldValues values, std::vector<uint8_t> table) &&;
    // True when rgba holds exactly width*height*4 bytes (a product that fits).
    bool holds_pixels() const;
    ImageData resampled_to(uint32_t w, uint32_t h) const;
    // The bytes of resampled_to(w, h) with every colour byte premultiplied by
    // alpha, (c * a + 127) / 255, made in the same pass and without a field.
    std::vector<uint8_t> premultiplied_at(uint32_t w, uint32_t h) const;
    // The pixels `window` of this image resampled to full_w x full_h (whole
    // numbers, possibly far beyond any buffer), each as resampled_to would
    // make it, without a field: the native pixels themselves at the native
    // size. Empty (no rgba) when the image does not hold its pixels.
    ImageData window_of(double full_w, double full_h, const PixelWindow& window) const;
};

namespace resample {

struct Tap {
    uint32_t index;
    float weight;
};

// Per-axis box-filter weights: the taps of destination pixel i are
// taps[starts[i] .. starts[i+1]).
struct AxisTaps {
    std::vector<uint32_t> starts;
    std::vector<Tap> taps;

    static AxisTaps box_filter(uint32_t src, uint32_t dst);
    // The taps of destination pixels first .. first + count - 1 of a row of
    // `dst` pixels (a whole number, possibly beyond 32 bits), each as
    // box_filter gives it.
    static AxisTaps box_window(uint32_t src, double dst, uint64_t first, uint32_t count);
};

}  // namespace resample
}  // namespace tessivor_core
