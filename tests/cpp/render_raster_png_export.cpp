// What the PNG export adds to the encoder: straight alpha and the physical size.
#include <gtest/gtest.h>

#include <vector>

#include "render-raster/png_export.hpp"

using namespace tessivor_render_raster;

TEST(PngExport, UnpremultiplyAndPixelsPerMetre) {
    std::vector<uint8_t> px = {128, 0, 0, 128, 64, 32, 0, 128, 1, 0, 0, 2, 0, 0, 0, 0, 10, 20, 30, 255};
    unpremultiply(px);
    EXPECT_EQ(px, (std::vector<uint8_t>{255, 0, 0, 128, 128, 64, 0, 128, 128, 0, 0, 2, 0, 0, 0, 0, 10, 20, 30, 255}));
    EXPECT_EQ(pixels_per_metre(200), 7874u);
    EXPECT_EQ(pixels_per_metre(72), 2835u);
    EXPECT_EQ(pixels_per_metre(1e300), 4294967295u);
}
