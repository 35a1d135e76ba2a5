#include <gtest/gtest.h>

#include <cmath>

#include "base/bounds.hpp"

using tessivor_core::Bounds;

TEST(Bounds, GrowsFromEmptyAndIgnoresNaN) {
    Bounds<double> b;
    EXPECT_TRUE(b.empty());
    b.add(2, -1);
    EXPECT_FALSE(b.empty());  // a single point is a box of no area, not an empty one
    EXPECT_EQ(b.x0, 2);
    EXPECT_EQ(b.x1, 2);
    b.add(-3, 5);
    b.add(NAN, 7);  // y counts, x does not
    b.add(1, NAN);
    EXPECT_EQ(b.x0, -3);
    EXPECT_EQ(b.y0, -1);
    EXPECT_EQ(b.x1, 2);
    EXPECT_EQ(b.y1, 7);

    Bounds<float> nan_only;
    nan_only.add(NAN, NAN);
    EXPECT_TRUE(nan_only.empty());
}

TEST(Bounds, UnionSkipsEmptyBoxes) {
    Bounds<float> a, b, none;
    a.add(0, 0);
    b.add(4, -2);
    a.add(none);
    EXPECT_EQ(a.x1, 0);
    a.add(b);
    EXPECT_EQ(a.x1, 4);
    EXPECT_EQ(a.y0, -2);
    none.add(Bounds<float>{});
    EXPECT_TRUE(none.empty());
}
