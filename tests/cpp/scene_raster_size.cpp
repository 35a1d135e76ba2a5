// The pixel size of images embedded in vector documents.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "scene/raster_size.hpp"

using tessivor_core::PixelSize;
using tessivor_core::raster_target_size;

namespace {

// A rectangle at the origin under a plain scale.
std::optional<PixelSize> size_for(uint32_t nw, uint32_t nh, double rw, double rh, double dpi = 200.0,
                                  double a = 1, double b = 0, double c = 0, double d = 1) {
    return raster_target_size(nw, nh, 0, 0, rw, rh, a, b, c, d, dpi);
}

}  // namespace

TEST(RasterTargetSize, WorkedValues) {
    EXPECT_EQ(size_for(1000, 500, 100, 50), (PixelSize{278, 139}));  // downsampled to the target
    EXPECT_EQ(size_for(150, 75, 100, 50), std::nullopt);             // 1.5 px per point: kept
    EXPECT_EQ(size_for(60, 30, 100, 50), (PixelSize{278, 139}));     // under 1 px per point: upsampled
    EXPECT_EQ(size_for(1, 1, 100, 50), std::nullopt);                // tiny sources are never upsampled
    EXPECT_EQ(size_for(10000, 10000, 100, 50, 2000), (PixelSize{2778, 1389}));
    EXPECT_EQ(size_for(20000, 20000, 3000, 3000, 300), (PixelSize{4000, 4000}));  // 12500 x 12500 capped
}

TEST(RasterTargetSize, UnusableDpiMeans200) {
    for (double dpi : {0.0, -0.0, -5.0, double(NAN), double(INFINITY), -double(INFINITY)}) {
        EXPECT_EQ(size_for(1000, 500, 100, 50, dpi), (PixelSize{278, 139})) << dpi;
        EXPECT_EQ(size_for(60, 30, 100, 50, dpi), (PixelSize{278, 139})) << dpi;
    }
    EXPECT_EQ(size_for(1000, 500, 100, 50, 5e-324), (PixelSize{1, 1}));  // a subnormal dpi is usable
}

TEST(RasterTargetSize, NativeSizeEqualToTargetIsKept) {
    EXPECT_EQ(size_for(278, 139, 100, 50), std::nullopt);
    EXPECT_EQ(size_for(278, 500, 100, 50), (PixelSize{278, 139}));  // one axis differs
}

TEST(RasterTargetSize, OnlyScalingOfTheTransformCounts) {
    EXPECT_EQ(size_for(1000, 1000, 100, 50, 200, 2, 0, 0, 2), (PixelSize{556, 278}));
    // A 90 degree rotation maps x onto y: the column lengths stay 1.
    EXPECT_EQ(size_for(1000, 1000, 100, 50, 200, 0, 1, -1, 0), (PixelSize{278, 139}));
    const double r = std::sqrt(0.5);
    EXPECT_EQ(size_for(1000, 1000, 100, 50, 200, r, r, -r, r), (PixelSize{278, 139}));
}

TEST(RasterTargetSize, DegenerateTargetsKeepTheNativePixels) {
    EXPECT_EQ(size_for(1000, 500, 0, 50), std::nullopt);                           // zero-width rectangle
    EXPECT_EQ(size_for(1000, 500, 100, 50, 200, 0, 0, 0, 1), std::nullopt);        // zero column
    EXPECT_EQ(size_for(1000, 500, INFINITY, 50), std::nullopt);                    // infinite extent
    EXPECT_EQ(size_for(0, 500, 100, 50), std::nullopt);                            // empty source
    EXPECT_EQ(size_for(1000, 0, 100, 50), std::nullopt);
    // One NaN coordinate gives a zero side; two give NaN; both keep.
    EXPECT_EQ(raster_target_size(1000, 500, NAN, 0, 100, 50, 1, 0, 0, 1, 200), std::nullopt);
    EXPECT_EQ(raster_target_size(1000, 500, NAN, 0, NAN, 50, 1, 0, 0, 1, 200), std::nullopt);
}

TEST(RasterTargetSize, SidesAreTakenFromEitherCorner) {
    EXPECT_EQ(raster_target_size(1000, 500, 100, 50, 0, 0, 1, 0, 0, 1, 200), (PixelSize{278, 139}));
}

TEST(RasterTargetSize, OnePixelWideSourceIsNeverUpsampledAlongThatAxis) {
    EXPECT_EQ(size_for(1, 30, 5000, 50), (PixelSize{1, 139}));
    EXPECT_EQ(size_for(1, 1, 5000, 5000), std::nullopt);
}

TEST(RasterTargetSize, CapKeepsTheAspectRatio) {
    // 100000 x 50000 pt at 72 dpi: targets 100000 x 50000 px.
    const auto s = size_for(200000, 100000, 100000, 50000, 72);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width, 5657u);
    EXPECT_EQ(s->height, 2828u);
    EXPECT_LE(uint64_t(s->width) * s->height, 16'000'000u);
}

TEST(RasterTargetSize, ElongatedTargetsStayWithinTheCap) {
    // 1e9 x 0.3 points at 72 dpi: the short side falls to the 1-pixel floor
    // after the cap's scaling, the long one is bounded by the cap.
    const auto s = size_for(4'000'000'000u, 4, 1e9, 0.3, 72);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->height, 1u);
    EXPECT_EQ(s->width, 16'000'000u);
    // A single-pixel side that survives the cap's scaling: 1 x 20,000,000
    // would scale to 1 x 17,888,544.
    EXPECT_EQ(size_for(1, 30'000'000, 10, 20'000'000, 72), (PixelSize{1, 16'000'000}));
    const auto t = size_for(1, 4'000'000'000u, 1e6, 1e12, 72);  // 1-px source, huge height
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width, 1u);
    EXPECT_EQ(t->height, 16'000'000u);
}
