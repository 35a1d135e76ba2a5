// Geometry of the data fast paths.
#include <gtest/gtest.h>

#include <cmath>

#include "core/fastpath.hpp"

using namespace tessivor_core;

namespace {

using Pts = std::vector<Point>;

// Projection used by the tests: a non-finite coordinate makes the point undrawable, which is how
// NaN inputs cut a line into runs.
std::optional<Point> identity(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return Point{x, y};
}

}  // namespace

TEST(Simplify, Cases) {
    struct Case {
        Pts in, out;
    };
    // Expectations at threshold 0.1: collinear interior points go; a corner stays; wobbles of 0.04
    // or of 0.06 on one side go, while 0.06 swinging to both sides stays; a step back along the
    // line keeps only its end, one past the start keeps the turning point; tiny steps are merged.
    const Case cases[] = {
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0, 0}, {3, 0}}},
        {{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}, {{0, 0}, {2, 0}, {2, 2}}},
        {{{0, 0}, {1, 0}, {2, 0.04}, {3, 0}, {4, 0}}, {{0, 0}, {4, 0}}},
        {{{0, 0}, {1, 0}, {2, 0.06}, {3, 0.06}, {4, 0}}, {{0, 0}, {4, 0}}},
        {{{0, 0}, {1, 0}, {2, 0.06}, {3, -0.06}, {4, 0}}, {{0, 0}, {2, 0.06}, {3, -0.06}, {4, 0}}},
        {{{0, 0}, {2, 0}, {1, 0}}, {{0, 0}, {1, 0}}},
        {{{0, 0}, {2, 0}, {-1, 0}}, {{0, 0}, {2, 0}, {-1, 0}}},
        {{{0, 0}, {0.05, 0}, {0.08, 0}, {1, 0}, {2, 0}}, {{0, 0}, {2, 0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(simplify_run(c.in, 0.1), c.out);
}

// Each expected output keeps the run's end points; in the third case the x reversal at 2 survives
// while -1, which continues the new direction toward -2, is dropped.
TEST(Simplify, NaNThresholdKeepsOnlyReversals) {
    EXPECT_EQ(simplify_run({{0, 0}, {1, 5}, {3, 9}, {3, 0}}, NAN), (Pts{{0, 0}, {3, 0}}));
    EXPECT_EQ(simplify_run({{0, 0}, {1, 5}, {2, -5}, {3, 0}}, NAN), (Pts{{0, 0}, {1, 5}, {3, 0}}));
    EXPECT_EQ(simplify_run({{0, 0}, {2, 0}, {-1, 0}, {-2, 0}}, NAN), (Pts{{0, 0}, {2, 0}, {-2, 0}}));
}

TEST(LinePath, RunsBreakAtUndrawablePoints) {
    // ys has one more entry than xs; only five points come out, so the extra y of 99 is not used.
    // The NaN x at index 2 ends one run, and the next drawable point opens a new one with a
    // MoveTo.
    Path p = line_path({0, 1, NAN, 3, 4}, {0, 1, 2, 3, 4, 99}, identity, true, 0.1);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(std::get<MoveTo>(p[0]).p, (Point{0, 0}));
    EXPECT_EQ(std::get<LineTo>(p[1]).p, (Point{1, 1}));
    EXPECT_EQ(std::get<MoveTo>(p[2]).p, (Point{3, 3}));
    EXPECT_EQ(std::get<LineTo>(p[3]).p, (Point{4, 4}));

    // A run of one drawable point still yields its MoveTo, with no LineTo.
    Path lone = line_path({NAN, 5, NAN}, {0, 5, 0}, identity, true, 0.1);
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_EQ(std::get<MoveTo>(lone[0]).p, (Point{5, 5}));

    std::vector<double> xs = {0, 1, 2, 3}, ys = {0, 0, 0, 0};
    // Four collinear points shrink to their two ends at 0.1; the fourth argument set to false
    // keeps all four whatever the threshold.
    EXPECT_EQ(line_path(xs, ys, identity, true, 0.1).size(), 2u);
    EXPECT_EQ(line_path(xs, ys, identity, true, 0.0).size(), 4u);   // zero disables
    EXPECT_EQ(line_path(xs, ys, identity, true, -1.0).size(), 4u);  // so does a negative threshold
    EXPECT_EQ(line_path(xs, ys, identity, true, NAN).size(), 2u);   // NaN does not
    EXPECT_EQ(line_path(xs, ys, identity, false, 0.1).size(), 4u);
    EXPECT_TRUE(line_path({}, {}, identity, true, 0.1).empty());
}

TEST(BandPath, PolygonOrderAndDegenerateBands) {
    // A single sample cannot make a band, so no path comes back.
    EXPECT_FALSE(band_path({0}, {0}, {1}, false, identity));
    // The polygon runs along the first y series forward, back along the second in reverse, then
    // closes: 2 + 2 points plus ClosePath is 5 elements.
    auto quad = band_path({0, 1}, {10, 11}, {20, 21}, false, identity);
    ASSERT_TRUE(quad);
    ASSERT_EQ(quad->size(), 5u);
    EXPECT_EQ(std::get<MoveTo>((*quad)[0]).p, (Point{0, 10}));
    EXPECT_EQ(std::get<LineTo>((*quad)[1]).p, (Point{1, 11}));
    EXPECT_EQ(std::get<LineTo>((*quad)[2]).p, (Point{1, 21}));
    EXPECT_EQ(std::get<LineTo>((*quad)[3]).p, (Point{0, 20}));
    EXPECT_TRUE(std::holds_alternative<ClosePath>((*quad)[4]));
    // The swap flag exchanges the coordinates, so the first point (0, 10) becomes (10, 0).
    auto swapped = band_path({0, 1}, {10, 11}, {20, 21}, true, identity);
    EXPECT_EQ(std::get<MoveTo>((*swapped)[0]).p, (Point{10, 0}));
    EXPECT_FALSE(band_path({0, 1}, {10, 11}, {NAN, NAN}, false, identity));
    // Three points on the upper edge minus the NaN one, three on the lower edge, and the close
    // give 6.
    auto gap = band_path({0, 1, 2}, {10, NAN, 12}, {20, 21, 22}, false, identity);
    EXPECT_EQ(gap->size(), 6u);  // the NaN point is dropped, the polygon stays whole
}

TEST(Markers, Templates) {
    Path tri;
    // The triangle at size 5 has its apex at y = -5 and its base at y = 4.
    append_marker(tri, "^", 5);
    ASSERT_EQ(tri.size(), 4u);
    EXPECT_EQ(std::get<MoveTo>(tri[0]).p, (Point{0, -5}));
    EXPECT_EQ(std::get<LineTo>(tri[1]).p, (Point{4.75, 4}));
    EXPECT_EQ(std::get<LineTo>(tri[2]).p, (Point{-4.75, 4}));
    // Unknown names, the empty name and "^^" all give the same six-element circle as "o".
    for (const char* name : {"o", "", "circle", "^^"}) {
        Path c;
        append_marker(c, name, 5);
        ASSERT_EQ(c.size(), 6u) << name;
        EXPECT_NEAR(std::get<CurveTo>(c[1]).control1.y, 2.75957512247, 1e-12);
        EXPECT_EQ(std::get<CurveTo>(c[1]).control1.x, 5);
    }
    Path plus;
    append_marker(plus, "+", 2);
    ASSERT_EQ(plus.size(), 4u);
    // The second element of index 2 is a MoveTo, so the plus is drawn as two separate strokes.
    EXPECT_TRUE(std::holds_alternative<MoveTo>(plus[2]));
    Path nan_circle;
    // A NaN size yields only two elements rather than the full circle.
    append_marker(nan_circle, "o", NAN);
    ASSERT_EQ(nan_circle.size(), 2u);
    Path huge;
    append_marker(huge, "o", INFINITY);
    // An infinite size still produces a bounded path of 1026 elements.
    EXPECT_EQ(huge.size(), 1024u + 2);
}
