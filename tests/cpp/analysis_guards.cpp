// The allocation guard's boundary, which Python cannot reach without really
// allocating 4 GB.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/guards.hpp"

using namespace tessivor_analysis;
using tessivor_core::ErrorKind;

// 8 bytes a cell over 50000 × 10000 cells is 4e9 bytes, exactly the 4 GB limit, and is allowed, as
// is allocating nothing.
TEST(CheckAlloc, AcceptsExactlyTheLimit) {
    EXPECT_TRUE(check_alloc("hist2d", "50000 x 10000 bins", 50000.0 * 10000.0 * 8.0).has_value());
    EXPECT_TRUE(check_alloc("x", "y", 0.0).has_value());
}

TEST(CheckAlloc, RefusesAnythingAbove) {
    // The smallest double above 4e9 is refused, though the message rounds it to 4.0 GB.
    const auto r = check_alloc("hist2d", "1 x 1 bins", std::nextafter(4e9, 5e9));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, ErrorKind::Memory);
    EXPECT_EQ(r.error().message,
              "hist2d would allocate 1 x 1 bins (4.0 GB, limit 4 GB); reduce the resolution or the bin count");
}

TEST(CheckGrid, ReturnsTheCellCount) {
    // The count is the product of the last two sizes (3 × 2 = 6); below, 2^33 × 2^31 = 2^64 does
    // not fit a 64-bit size_t.
    EXPECT_EQ(check_grid(7, 3, 2, "f").value(), 6u);
    EXPECT_EQ(check_grid(0, 0, 5, "f").value(), 0u);
    const auto r = check_grid(0, size_t(1) << 33, size_t(1) << 31, "f");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, ErrorKind::Value);
    EXPECT_EQ(r.error().message, "f: grid shape 8589934592x2147483648 overflows");
}
