// APNG framing: every frame's zlib stream made in parallel, then the chunks
// of an animated PNG whose default image is the first frame.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tessivor_codec {

// An animated PNG of equally sized RGBA8 frames (width x height x 4 bytes
// each, at least one), each shown for delay_num / delay_den seconds, looping
// forever when `infinite`, else played once.
std::vector<uint8_t> encode_apng(std::span<const std::span<const uint8_t>> frames, uint32_t width, uint32_t height,
                                 uint32_t pixels_per_metre, uint16_t delay_num, uint16_t delay_den, bool infinite);

}  // namespace tessivor_codec
