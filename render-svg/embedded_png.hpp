// The PNG files embedded in SVG documents as data URIs.
#pragma once

#include <cstdint>
#include <vector>

namespace tessivor_render_svg {

// RGBA8 with straight alpha (exactly width * height * 4 bytes, both sides at
// least 1) as a PNG of chunks IHDR, IDAT, IEND: adaptive per-row filters and
// one zlib stream at level 6, on the calling thread.
std::vector<uint8_t> embedded_png(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);

}  // namespace tessivor_render_svg
