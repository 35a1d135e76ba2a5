// Transparent pixels in GIF frames: animation frames are rendered on an opaque
// page, so Python never reaches this path.
#include <gtest/gtest.h>

#include "codec/gif.hpp"

using namespace tessivor_codec;

namespace {

// Flattens RGBA quadruples, in order, into the four-bytes-per-pixel buffer that quantize_frame
// reads.
std::vector<uint8_t> pixels(std::initializer_list<std::array<uint8_t, 4>> px) {
    std::vector<uint8_t> out;
    for (const auto& p : px) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(GifQuantize, TransparentPixelsTakeTheFirstTransparentColour) {
    // Alpha 0 twice with different colours; alpha 10 counts as opaque.
    const GifFrame f = quantize_frame(pixels({{9, 9, 9, 0}, {50, 60, 70, 10}, {1, 2, 3, 0}, {50, 60, 70, 255}}), 2,
                                      2, 7);
    // Quadruples (9, 9, 9, 0) and (50, 60, 70, 255), sorted.
    EXPECT_EQ(f.palette, (std::vector<uint8_t>{9, 9, 9, 50, 60, 70}));
    // Both alpha-0 pixels get index 0 even though their colours differ. The alpha-10 and alpha-255
    // pixels share index 1.
    EXPECT_EQ(f.indices, (std::vector<uint8_t>{0, 1, 0, 1}));
    ASSERT_TRUE(f.transparent.has_value());
    EXPECT_EQ(*f.transparent, 0);
    EXPECT_EQ(f.delay_cs, 7);
}

TEST(GifQuantize, OpaqueFrameHasNoTransparentIndex) {
    const GifFrame f = quantize_frame(pixels({{5, 5, 5, 255}}), 1, 1, 0);
    EXPECT_FALSE(f.transparent.has_value());
    EXPECT_EQ(f.palette, (std::vector<uint8_t>{5, 5, 5}));
}

TEST(GifQuantize, NeuQuantFrameWithTransparencyGetsAnIndex) {
    std::vector<uint8_t> px;
    for (int i = 0; i < 1000; ++i) px.insert(px.end(), {uint8_t(i), uint8_t(i * 7), uint8_t(i / 4), 255});
    px.insert(px.end(), {0, 0, 0, 0});
    // A thousand opaque colours plus one alpha-0 pixel are more colours than a table holds, so the
    // palette comes back at its full 256 entries. The last pixel must still land on the
    // transparent index.
    const GifFrame f = quantize_frame(px, 1001, 1, 0);
    EXPECT_EQ(f.palette.size(), 3u * 256);
    ASSERT_TRUE(f.transparent.has_value());
    EXPECT_EQ(f.indices.back(), *f.transparent);
}

TEST(GifEncode, TransparentIndexIsFlaggedInTheControlExtension) {
    const GifFrame f = quantize_frame(pixels({{1, 2, 3, 255}, {4, 5, 6, 0}}), 2, 1, 3);
    const auto gif = encode_gif(2, 1, std::span(&f, 1), false);
    ASSERT_TRUE(gif.has_value());
    const std::vector<uint8_t>& d = *gif;
    // Header 6, screen 7, global table 6, then the control extension.
    ASSERT_GT(d.size(), 27u);
    // The offsets follow from the two-colour table. Header, screen descriptor and table fill bytes
    // 0 to 18, so the extension starts at 19. The packed byte is at 22, the little-endian delay at
    // 23 and 24, and the index at 25.
    EXPECT_EQ(d[19], 0x21);
    EXPECT_EQ(d[20], 0xF9);
    // This is disposal method 1 in bits 2 to 4 plus the transparent-colour flag in bit 0.
    EXPECT_EQ(d[22], (1 << 2) | 1);
    EXPECT_EQ(d[23] | d[24] << 8, 3);
    EXPECT_EQ(d[25], *f.transparent);
}

TEST(GifEncode, MalformedFrameIsReported) {
    GifFrame f;
    f.width = 2, f.height = 2;
    f.palette = {0, 0, 0};
    f.indices = {0, 0, 0};
    // Three indices for a 2 x 2 frame must come back as an error value naming both the count and
    // the size, not as a written file.
    const auto gif = encode_gif(2, 2, std::span(&f, 1), true);
    ASSERT_FALSE(gif.has_value());
    EXPECT_EQ(gif.error().message, "GIF frame write failed: 3 indices for a 2 x 2 frame");
}
