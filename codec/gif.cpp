// GIF89a framing of an animation.
#include "codec/gif.hpp"

#include <bit>
#include <string>

#include "base/pool.hpp"

namespace tessivor_codec {

namespace {

void put_u16le(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

constexpr uint8_t DISPOSE_LEAVE = 1;  // leave the frame in place for the next

// The graphic control extension, image descriptor, local colour table and
// image data of one frame.
tessivor_core::Result<std::vector<uint8_t>> frame_block(const GifFrame& f) {
    const size_t colours = f.palette.size() / 3;
    if (colours == 0 || colours > 256 || f.palette.size() % 3 != 0)
        return tessivor_core::fail("GIF frame write failed: a palette needs 1 to 256 RGB entries");
    if (f.indices.size() != size_t(f.width) * f.height)
        return tessivor_core::fail("GIF frame write failed: " + std::to_string(f.indices.size()) +
                                   " indices for a " + std::to_string(f.width) + " x " + std::to_string(f.height) +
                                   " frame");
    std::vector<uint8_t> image = lzw_image_data(f.indices);
    // A local table of 2^(k+1) entries: the smallest power of two that holds the palette, at least 2.
    const uint32_t k = std::max<uint32_t>(uint32_t(std::bit_width(colours - 1)), 1) - 1;
    const size_t table = size_t(2) << k;

    std::vector<uint8_t> out;
    out.reserve(8 + 10 + table * 3 + image.size());
    out.insert(out.end(), {0x21, 0xF9, 0x04, uint8_t(DISPOSE_LEAVE << 2 | (f.transparent ? 1 : 0))});
    put_u16le(out, f.delay_cs);
    out.push_back(f.transparent.value_or(0));
    out.push_back(0x00);
    out.push_back(0x2C);
    put_u16le(out, 0);
    put_u16le(out, 0);
    put_u16le(out, f.width);
    put_u16le(out, f.height);
    out.push_back(uint8_t(0x80 | k));
    out.insert(out.end(), f.palette.begin(), f.palette.end());
    out.resize(out.size() + (table - colours) * 3, 0);
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

}  // namespace

tessivor_core::Result<std::vector<uint8_t>> encode_gif(uint16_t width, uint16_t height,
                                                       std::span<const GifFrame> frames, bool infinite) {
    auto blocks = tessivor_core::pool::map_ordered<std::vector<uint8_t>>(
        frames.size(), [&](size_t i) { return frame_block(frames[i]); });
    if (!blocks) return std::unexpected(blocks.error());
    size_t total = 64;
    for (const auto& b : *blocks) total += b.size();

    std::vector<uint8_t> out;
    out.reserve(total);
    for (char c : std::string_view("GIF89a")) out.push_back(uint8_t(c));
    // Logical screen: a global table of two black entries, which no frame uses.
    put_u16le(out, width);
    put_u16le(out, height);
    out.insert(out.end(), {0x80, 0, 0});
    out.insert(out.end(), 6, 0);
    if (infinite) {
        out.insert(out.end(), {0x21, 0xFF, 0x0B});
        for (char c : std::string_view("NETSCAPE2.0")) out.push_back(uint8_t(c));
        out.insert(out.end(), {0x03, 0x01, 0x00, 0x00, 0x00});  // loop count 0: forever
    }
    for (const auto& b : *blocks) out.insert(out.end(), b.begin(), b.end());
    out.push_back(0x3B);
    return out;
}

}  // namespace tessivor_codec
