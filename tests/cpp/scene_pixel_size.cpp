// Whole-pixel target sizes under the pixel cap, with and without a bound on
// the long side of a very elongated target.
#include <gtest/gtest.h>

#include "base/limits.hpp"
#include "scene/raster_size.hpp"

using tessivor_core::LongSide;
using tessivor_core::PixelSize;
using tessivor_core::whole_pixel_size;

TEST(WholePixelSize, RoundsCapsAndBoundsTheLongSide) {
    struct Case {
        double w, h;
        PixelSize bound, keep;
    };
    const Case cases[] = {
        {600.4, 699.6, {600, 700}, {600, 700}},
        {0.3, 0.2, {1, 1}, {1, 1}},                    // at least one pixel each way
        {8000, 8000, {4000, 4000}, {4000, 4000}},      // 64M pixels down to the cap, square stays square
        {1e9, 0.5, {16'000'000, 1}, {126'491'106, 1}},  // one row: only the bound holds the cap
        {2, 1e12, {1, 16'000'000}, {1, 2'828'427'125}},  // the short side rounds up to 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(whole_pixel_size(c.w, c.h, LongSide::Bound), c.bound) << c.w << " x " << c.h;
        EXPECT_EQ(whole_pixel_size(c.w, c.h, LongSide::Keep), c.keep) << c.w << " x " << c.h;
    }
}
