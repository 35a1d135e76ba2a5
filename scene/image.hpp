// RGBA8 image content of an image node, with the optional value field and
// lookup table of colormapped images, and the area (box) resampler.
#pragma once

#include <cstdint>
#include <vector>

#include "base/buffer.hpp"

namespace tessivor_core {

struct ImageData {
    SharedBytes rgba;      // row-major RGBA, straight alpha; expected width*height*4 bytes
    SharedFloats field;    // one value per pixel in 0..1, NaN for no data; set with lut
    SharedBytes lut;       // 256 RGBA entries (1024 bytes); set with field
    uint32_t width = 0;
    uint32_t height = 0;

    ImageData with_field(std::vector<float> values, std::vector<uint8_t> table) &&;
    // True when rgba holds exactly width*height*4 bytes (a product that fits).
    bool holds_pixels() const;
    ImageData resampled_to(uint32_t w, uint32_t h) const;
    // The bytes of resampled_to(w, h) with every colour byte premultiplied by
    // alpha, (c * a + 127) / 255, made in the same pass and without a field.
    std::vector<uint8_t> premultiplied_at(uint32_t w, uint32_t h) const;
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
};

}  // namespace resample
}  // namespace tessivor_core
