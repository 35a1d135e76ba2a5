// The GIF encoder: frames reduced to at most 256 colours (an exact palette
// when the frame has that few, NeuQuant otherwise), LZW-compressed image data
// and the GIF89a framing of an animation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace tessivor_codec {

// The widest and tallest frame GIF can describe.
inline constexpr uint32_t GIF_MAX_SIDE = 65535;

// One frame of an animation: a palette of 1 to 256 RGB entries and one
// palette index per pixel, drawn at (0, 0) and left in place for the next.
struct GifFrame {
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> palette;  // RGB triples
    std::vector<uint8_t> indices;  // row-major, width x height
    std::optional<uint8_t> transparent;
    uint16_t delay_cs = 0;  // hundredths of a second
};

// Reduces RGBA8 pixels (width x height x 4 bytes, colour as is; taken over
// and overwritten) to a frame.
// Alpha is all or nothing: nonzero becomes opaque; every fully transparent
// pixel takes the colour of the first one. Up to 256 distinct colours give
// the exact palette in ascending (r, g, b, a) order; more are quantised by a
// 256-entry NeuQuant network with sample factor 10.
GifFrame quantize_frame(std::vector<uint8_t> rgba, uint16_t width, uint16_t height, uint16_t delay_cs);

// The image data of a frame: the LZW minimum code size (the bits of the
// largest index, at least 2), the variable-length-code stream of the indices
// in sub-blocks of at most 255 bytes, and the block terminator.
std::vector<uint8_t> lzw_image_data(std::span<const uint8_t> indices);

// A whole GIF89a file: a width x height screen with a two-entry global colour
// table, the looping extension when `infinite`, and every frame with its own
// colour table. Frames are compressed in parallel.
tessivor_core::Result<std::vector<uint8_t>> encode_gif(uint16_t width, uint16_t height,
                                                       std::span<const GifFrame> frames, bool infinite);

}  // namespace tessivor_codec
