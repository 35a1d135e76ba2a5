// The area resampler: tap construction and both resampling modes.
#include <gtest/gtest.h>

#include <cmath>

#include "base/error.hpp"
#include "scene/image.hpp"

using namespace tessivor_core;
using resample::AxisTaps;

namespace {

// Output pixel i owns taps[starts[i]] up to but not including taps[starts[i + 1]], so starts holds
// one entry more than there are outputs; box_filter(4, 2) gives {0, 2, 4}.
std::vector<std::pair<uint32_t, float>> taps_of(const AxisTaps& t, size_t i) {
    std::vector<std::pair<uint32_t, float>> out;
    for (uint32_t k = t.starts[i]; k < t.starts[i + 1]; ++k) out.emplace_back(t.taps[k].index, t.taps[k].weight);
    return out;
}

using TapList = std::vector<std::pair<uint32_t, float>>;

// Builds an image from RGBA bytes alone, with the two braced members left empty, so resampled_to
// runs in plain RGBA mode.
ImageData rgba(std::vector<uint8_t> px, uint32_t w, uint32_t h) { return ImageData{share(std::move(px)), {}, {}, w, h}; }

// 256 entries of four bytes: red equals the entry's index, green 10, blue 20, alpha 255, so the
// red byte of a mapped pixel reads back the index chosen.
std::vector<uint8_t> opaque_ramp_lut() {
    std::vector<uint8_t> lut(1024);
    for (int i = 0; i < 256; ++i) lut[i * 4] = uint8_t(i), lut[i * 4 + 1] = 10, lut[i * 4 + 2] = 20, lut[i * 4 + 3] = 255;
    return lut;
}

}  // namespace

// Shrinking 4 to 2 averages source pairs; growing 2 to 3 puts the middle output half over each
// source; equal sizes map each pixel to itself; zero outputs leave starts at {0} and no taps.
TEST(BoxFilter, Cases) {
    auto down = AxisTaps::box_filter(4, 2);
    EXPECT_EQ(down.starts, (std::vector<uint32_t>{0, 2, 4}));
    EXPECT_EQ(taps_of(down, 0), (TapList{{0, 0.5f}, {1, 0.5f}}));
    EXPECT_EQ(taps_of(down, 1), (TapList{{2, 0.5f}, {3, 0.5f}}));

    auto up = AxisTaps::box_filter(2, 3);
    EXPECT_EQ(taps_of(up, 0), (TapList{{0, 1.0f}}));
    EXPECT_EQ(taps_of(up, 1), (TapList{{0, 0.5f}, {1, 0.5f}}));
    EXPECT_EQ(taps_of(up, 2), (TapList{{1, 1.0f}}));

    auto same = AxisTaps::box_filter(3, 3);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(taps_of(same, i), (TapList{{uint32_t(i), 1.0f}}));

    auto none = AxisTaps::box_filter(5, 0);
    EXPECT_EQ(none.starts, (std::vector<uint32_t>{0}));
    EXPECT_TRUE(none.taps.empty());
}

// An empty source axis is refused from inside box_filter, and the message text is checked exactly.
TEST(BoxFilter, EmptySourceIsAnInternalError) {
    try {
        AxisTaps::box_filter(0, 1);
        FAIL();
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "min > max. min = 1, max = 0");
    }
}

// Colour is averaged by alpha, so the transparent green pixel adds nothing to it: red stays 255
// and alpha is (255 + 0) / 2, rounded to 128. Sources with no alpha at all give 3 x 2 x 4 = 24
// zero bytes.
TEST(ResampleRgba, AlphaWeightedAndTransparentStaysBlack) {
    auto out = rgba({255, 0, 0, 255, 0, 255, 0, 0}, 2, 1).resampled_to(1, 1);
    EXPECT_EQ(*out.rgba, (std::vector<uint8_t>{255, 0, 0, 128}));
    EXPECT_FALSE(out.field);
    auto clear = rgba({9, 9, 9, 0, 200, 100, 50, 0}, 2, 1).resampled_to(3, 2);
    EXPECT_EQ(*clear.rgba, std::vector<uint8_t>(24, 0));
}

// The top-left output pixel of a 2x upsample lies over source pixel 0 alone, so it copies it.
TEST(ResampleRgba, IdentityAndUpsampleKeepOpaquePixels) {
    std::vector<uint8_t> px = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255};
    EXPECT_EQ(*rgba(px, 2, 2).resampled_to(2, 2).rgba, px);
    auto up = rgba(px, 2, 2).resampled_to(4, 4);
    EXPECT_EQ(std::vector<uint8_t>(up.rgba->begin(), up.rgba->begin() + 4), (std::vector<uint8_t>{10, 20, 30, 255}));
}

// The NaN sample is no-data: the average of the valid sample, 0.0, picks table entry 0 (0, 10,
// 20), and alpha falls to 128 because half the window holds data.
TEST(ResampleField, NaNIsNoDataAndColoursComeFromTheTable) {
    ImageData img = rgba({0, 0, 0, 0, 0, 0, 0, 0}, 2, 1).with_field({0.0f, NAN}, opaque_ramp_lut());
    auto out = img.resampled_to(1, 1);
    EXPECT_EQ(*out.rgba, (std::vector<uint8_t>{0, 10, 20, 128}));
    ASSERT_TRUE(out.field);
    EXPECT_EQ(*out.field, (FieldValues{0.0f}));
    EXPECT_EQ(out.lut->size(), 1024u);

    ImageData blend = rgba({}, 2, 1).with_field({0.0f, 1.0f}, opaque_ramp_lut());
    auto mid = blend.resampled_to(1, 1);  // value 0.5 -> index round(127.5) = 128
    EXPECT_EQ((*mid.rgba)[0], 128);
    EXPECT_EQ((*mid.rgba)[3], 255);

    // With no valid sample every output byte is 0 and every field value stays NaN.
    ImageData all_nan = rgba({}, 2, 2).with_field({NAN, NAN, NAN, NAN}, opaque_ramp_lut());
    auto empty = all_nan.resampled_to(3, 1);
    EXPECT_EQ(*empty.rgba, std::vector<uint8_t>(12, 0));
    for (float v : *empty.field) EXPECT_TRUE(std::isnan(v));
}

// A buffer that is not width x height x 4 bytes, a zero target or an empty source keeps its bytes
// unchanged; only the stated size changes to the target.
TEST(Resample, FallbacksCopyTheBytes) {
    std::vector<uint8_t> px = {1, 2, 3, 4, 5, 6, 7};  // wrong length
    auto odd = rgba(px, 2, 1).resampled_to(5, 6);
    EXPECT_EQ(*odd.rgba, px);
    EXPECT_EQ(odd.width, 5u);
    EXPECT_EQ(odd.height, 6u);
    auto zero = rgba({1, 2, 3, 4}, 1, 1).resampled_to(0, 3);
    EXPECT_EQ(*zero.rgba, (std::vector<uint8_t>{1, 2, 3, 4}));
    auto empty_src = rgba({}, 0, 0).resampled_to(2, 2);
    EXPECT_TRUE(empty_src.rgba->empty());

    // A field of the wrong length falls back to RGBA mode on the stored pixels.
    ImageData short_field = rgba({255, 0, 0, 255, 0, 0, 255, 255}, 2, 1).with_field({0.5f}, opaque_ramp_lut());
    // The one-value field does not match the two pixels, so the red and blue pixels are averaged
    // as RGBA: (128, 0, 128, 255).
    auto out = short_field.resampled_to(1, 1);
    EXPECT_FALSE(out.field);
    EXPECT_EQ(*out.rgba, (std::vector<uint8_t>{128, 0, 128, 255}));
}

// premultiplied_at is resampled_to with every colour byte then scaled by its
// alpha, (c * a + 127) / 255, in every mode and pass order.
TEST(ResamplePremultiplied, IsTheResampledBytesPremultiplied) {
    // Every fifth pixel is fully transparent and every seventh field value is NaN, so both modes
    // meet empty and partial windows.
    std::vector<uint8_t> px;
    FieldValues values;
    for (uint32_t i = 0; i < 37 * 23; ++i) {
        px.insert(px.end(), {uint8_t(i * 7), uint8_t(i * 13), uint8_t(i * 29), uint8_t(i % 5 == 0 ? 0 : i * 17)});
        values.push_back(i % 7 == 0 ? NAN : float(i % 101) / 100.0f);
    }
    std::vector<uint8_t> lut = opaque_ramp_lut();
    // The table's alpha now falls from 255 to 0, so mapped pixels carry varying alpha to
    // premultiply.
    for (int i = 0; i < 256; ++i) lut[i * 4 + 3] = uint8_t(255 - i);
    const ImageData plain = rgba(px, 37, 23);
    const ImageData mapped = rgba(px, 37, 23).with_field(values, lut);
    // Sixteen bytes stated as a 0 x 0 image take the copy fallback.
    const ImageData wrong = rgba({9, 8, 7, 100, 6, 5, 4, 255, 1, 2, 3, 0, 200, 100, 50, 128}, 0, 0);
    struct Case {
        const ImageData* image;
        uint32_t w, h;
    };
    for (const Case& c : {Case{&plain, 11, 7}, Case{&plain, 80, 9}, Case{&mapped, 11, 7}, Case{&mapped, 5, 60},
                          Case{&wrong, 2, 2}, Case{&wrong, 3, 1}}) {
        // Premultiplying rounds to nearest: colour 200 at alpha 128 gives (25600 + 127) / 255 =
        // 100.
        std::vector<uint8_t> want = *c.image->resampled_to(c.w, c.h).rgba;
        for (size_t i = 0; i + 4 <= want.size(); i += 4)
            for (size_t k = 0; k < 3; ++k) want[i + k] = uint8_t((want[i + k] * want[i + 3] + 127) / 255);
        EXPECT_EQ(c.image->premultiplied_at(c.w, c.h), want) << c.w << " x " << c.h;
    }
}

// A window of a resampled image holds exactly the pixels of the whole
// resampled image there, in both modes, down and up, and the native size
// gives a cut of the source pixels.
TEST(ResampleWindow, IsThePartOfTheWholeResampledImage) {
    const uint32_t sw = 37, sh = 23;
    std::vector<uint8_t> px(size_t(sw) * sh * 4);
    // Multiplying by a large odd constant and shifting scatters the byte values, so misplaced
    // pixels show.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i * 2654435761u) >> 7);
    FieldValues field(size_t(sw) * sh);
    for (size_t i = 0; i < field.size(); ++i) field[i] = i % 11 == 0 ? NAN : float(i % 97) / 96.0f;
    const ImageData plain = rgba(px, sw, sh);
    const ImageData mapped = rgba(px, sw, sh).with_field(field, opaque_ramp_lut());
    for (const ImageData* image : {&plain, &mapped}) {
        for (const auto& [w, h] : {std::pair{sw, sh}, {11u, 7u}, {90u, 61u}, {500u, 3u}}) {
            // At the native size the image itself is the reference, since window_of then cuts the
            // source pixels.
            const ImageData whole = w == sw && h == sh ? *image : image->resampled_to(w, h);
            // The whole image, one inset by 1 and 2 on each side, and a one-row strip from the
            // middle.
            for (const PixelWindow& window : {PixelWindow{0, 0, w, h}, PixelWindow{1, 2, w - 2, h - 2},
                                             PixelWindow{w / 2, h / 3, w - w / 2, 1}}) {
                const ImageData part = image->window_of(w, h, window);
                ASSERT_TRUE(part.holds_pixels());
                EXPECT_FALSE(part.field);
                ASSERT_EQ(part.width, window.width);
                ASSERT_EQ(part.height, window.height);
                for (uint32_t y = 0; y < window.height; ++y)
                    for (uint32_t x = 0; x < window.width; ++x)
                        for (int c = 0; c < 4; ++c)
                            ASSERT_EQ((*part.rgba)[(size_t(y) * window.width + x) * 4 + c],
                                      (*whole.rgba)[((window.y + y) * w + window.x + x) * 4 + c])
                                << w << "x" << h << " at " << x << "," << y;
            }
        }
    }
    // Beyond 32 bits: the taps of a far pixel are those of its place.
    const AxisTaps far = AxisTaps::box_window(64, 0x1p40, (uint64_t(1) << 39) + 3, 2);
    EXPECT_EQ(taps_of(far, 0), (TapList{{32, 1.0f}}));
    EXPECT_EQ(taps_of(far, 1), (TapList{{32, 1.0f}}));
}
