#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

#include "scene/drawing_rules.hpp"

using namespace tessivor_core;

namespace {

const Path LINE{MoveTo{{0, 0}}, LineTo{{100, 0}}};

Stroke dashed(std::vector<float> dash) {
    Stroke s;
    s.dash = std::move(dash);
    return s;
}

ImageNode image(uint32_t w, uint32_t h, size_t bytes, double x0, double y0, double x1, double y1) {
    ImageNode node;
    node.image.rgba = std::make_shared<const std::vector<uint8_t>>(bytes, 255);
    node.image.width = w, node.image.height = h;
    node.x0 = x0, node.y0 = y0, node.x1 = x1, node.y1 = y1;
    return node;
}

}  // namespace

TEST(DrawingRules, DashPatterns) {
    struct Case {
        std::vector<float> given, pattern;  // empty pattern: solid
        float phase = 0;
    };
    const Case cases[] = {
        {{4, 2}, {4, 2}},
        {{4, 0}, {}},                        // all on: solid
        {{3, 0, 2, 1}, {5, 1}},              // dashes with no gap between them are one
        {{1, 2, 3, 4}, {1, 2, 3, 4}},
        {{3, 1, 1}, {3, 1, 1, 3, 1, 1}},     // odd: repeated, on and off swap on the second pass
        {{2}, {2, 2}},                       // one entry: equal dashes and gaps
        {{5, -1}, {}},                       // a negative entry
        {{0, 0}, {}},                        // nothing to advance by
        {{NAN, 1}, {}},
        {{INFINITY, 1}, {}},
        {{3e38f, 3e38f}, {}},                // the 32-bit sum overflows
        {{3e38f}, {}},                       // ... also once the odd list is doubled
        {{1e-5f, 1e-5f}, {}},                // 5 million dashes along 100 points: solid
        {{1e-4f, 1e-4f}, {1e-4f, 1e-4f}},    // half a million
        // The end of the list meets its start: the path begins 2 into the joined dash.
        {{3, 1, 2, 0}, {5, 1}, 2},
        {{2, 0, 1, 3, 1, 0}, {4, 3}, 1},
        // A dash of length 0 is nothing with butt caps: its gaps are one.
        {{0, 4, 6, 4}, {6, 8}, 10},
        {{0, 6}, {0, 6}},                    // no dash left: {0, the period}
        // Entries longer than the path (100) are cut to 128, the phase with them.
        {{3e38f, 1}, {128, 1}},
        {{1, 3e38f}, {1, 128}},
        {{3e38f, 1, 2, 0}, {128, 1}, 0},     // 3e38 left of the joined dash: the path sees only it
        {{1, 200, 3, 0}, {4, 128}, 3},
        // Entries below the period's 32-bit resolution are 0.
        {{1e-40f, 2}, {0, 2}},               // a dash of 0 with butt caps: nothing
        {{2, 1e-30f}, {}},                   // a gap of 0: solid
        {{1e-30f, 1e-30f, 5, 5}, {5, 5}},
        {{1e-4f, 1e-4f}, {1e-4f, 1e-4f}},    // (not a fine pattern)
    };
    for (const Case& c : cases) {
        const DashPattern d = dash_pattern(dashed(c.given), LINE);
        EXPECT_EQ(d.entries, c.pattern) << c.given.size() << " " << c.given[0];
        EXPECT_EQ(d.phase, c.phase) << c.given.size() << " " << c.given[0];
    }
    Stroke solid;
    EXPECT_TRUE(dash_pattern(solid, LINE).entries.empty());
    EXPECT_TRUE(dash_pattern(dashed({}), LINE).entries.empty());
}

TEST(DrawingRules, DashesShorterThanAHairAreAHairLongWhereTheirCapsShow) {
    struct Case {
        LineCap cap;
        std::vector<float> given, pattern;
    };
    const Case cases[] = {
        {LineCap::Round, {0, 6}, {1e-3f, 6 - 1e-3f}},
        {LineCap::Square, {0, 6, 2, 3}, {1e-3f, 6 - 1e-3f, 2, 3}},
        {LineCap::Butt, {0, 6}, {0, 6}},              // shows nothing, hair or not
        {LineCap::Square, {0, 0.0015f}, {}},          // caps 0.0015 apart: solid
        {LineCap::Round, {0, 0.0015f, 4, 3}, {4.0015f, 3}},
        {LineCap::Butt, {0, 0, 5, 5}, {5, 5}},
        {LineCap::Round, {0, 6, 0, 0}, {1e-3f, 6 - 1e-3f}},  // the last dash is the first
        {LineCap::Round, {1e-40f, 2}, {1e-3f, 2 - 1e-3f}},
        {LineCap::Square, {5, 1e-4f, 1, 3}, {6.0001f, 3}},  // a gap shorter than a hair joins its dashes
        {LineCap::Butt, {5, 1e-4f, 1, 3}, {5, 1e-4f, 1, 3}},  // not without caps
    };
    for (const Case& c : cases) {
        Stroke s = dashed(c.given);
        s.cap = c.cap;
        EXPECT_EQ(dash_pattern(s, LINE).entries, c.pattern) << int(c.cap) << " " << c.given.size();
    }
    EXPECT_FALSE(dashes_show({{0, 6}}, LineCap::Butt));
    EXPECT_TRUE(dashes_show({{0, 6, 1, 2}}, LineCap::Butt));
    EXPECT_TRUE(dashes_show({{1e-3f, 5}}, LineCap::Round));
    EXPECT_TRUE(dashes_show({}, LineCap::Butt));
}

TEST(DrawingRules, DashFinenessCountsCurvesByTheirControlPolygon) {
    // Control polygon 0,0 -> 0,100 -> 100,100 -> 100,0: 300 points long,
    // though the curve itself is shorter.
    const Path curve{MoveTo{{0, 0}}, CurveTo{{0, 100}, {100, 100}, {100, 0}}};
    const Path closed{MoveTo{{0, 0}}, LineTo{{100, 0}}, LineTo{{100, 100}}, ClosePath{}};  // 341.4
    const Stroke s = dashed({1e-4f, 1e-4f});  // 2e-4 per dash: 1e6 dashes over 200 points
    EXPECT_EQ(dash_pattern(s, Path{MoveTo{{0, 0}}, LineTo{{199, 0}}}).entries.size(), 2u);
    EXPECT_TRUE(dash_pattern(s, curve).entries.empty());
    EXPECT_TRUE(dash_pattern(s, closed).entries.empty());
    EXPECT_EQ(dash_pattern(s, Path{MoveTo{{0, 0}}, LineTo{{50, 0}}, ClosePath{}}).entries.size(), 2u);  // 100 there and back
}

TEST(DrawingRules, DashesAreCountedWhereTheyAreDrawn) {
    // Ten million points out and back from a page of 100 x 100: five million
    // dashes of [1, 1] along the whole path, about a hundred on the page.
    const Path out_and_back{MoveTo{{0, 50}}, LineTo{{1e7, 50}}, LineTo{{50, 50}}};
    const Stroke s = dashed({1, 1});
    EXPECT_TRUE(dash_pattern(s, out_and_back).entries.empty());
    const DashRegion page = dash_region(Transform{}, 100, 100, 0.5);
    EXPECT_TRUE(page.usable());
    const Dashing there = dashing(s, out_and_back, page);
    EXPECT_EQ(there.pattern.entries, (std::vector<float>{1, 1}));
    EXPECT_TRUE(there.within_region);  // drawn only there: the path is cut to it
    // ... and where the page lies: under a map that shrinks the path by
    // 100,000, all of it is on the page.
    const Dashing shrunk = dashing(s, out_and_back, dash_region(Transform{1e-5, 0, 0, 1e-5, 0, 0}, 100, 100, 0.5));
    EXPECT_TRUE(shrunk.pattern.entries.empty());
    EXPECT_FALSE(shrunk.within_region);
    // A region that cannot be formed counts the whole path.
    EXPECT_FALSE(dash_region(Transform{0, 0, 0, 0, 0, 0}, 100, 100, 0.5).usable());
    const Dashing unformed = dashing(s, out_and_back, dash_region(Transform{0, 0, 0, 0, 0, 0}, 100, 100, 0.5));
    EXPECT_TRUE(unformed.pattern.entries.empty());
    EXPECT_FALSE(unformed.within_region);
    // A pattern coarse enough for the whole path is drawn along all of it.
    const Dashing coarse = dashing(dashed({1e6f, 1e6f}), out_and_back, page);
    EXPECT_EQ(coarse.pattern, dash_pattern(dashed({1e6f, 1e6f}), out_and_back));
    EXPECT_FALSE(coarse.within_region);
    EXPECT_FALSE(dashing(Stroke{}, out_and_back, page).within_region);  // solid
}

TEST(DrawingRules, SubpathsOfLengthZeroAreStrokedAsAHairAlongX) {
    const Point p{10, 20}, q{30, 40}, hair{10 + double(SUBPATH_HAIR), 20};
    struct Case {
        Path given;
        LineCap cap;
        std::optional<Path> stroked;  // none: the path itself
    };
    const Case cases[] = {
        {{MoveTo{p}, LineTo{p}}, LineCap::Round, Path{MoveTo{p}, LineTo{hair}}},
        {{MoveTo{p}, LineTo{p}, CurveTo{p, p, p}, ClosePath{}}, LineCap::Square, Path{MoveTo{p}, LineTo{hair}}},
        {{MoveTo{p}, ClosePath{}}, LineCap::Round, Path{MoveTo{p}, LineTo{hair}}},
        {{MoveTo{p}, LineTo{p}}, LineCap::Butt, Path{MoveTo{p}}},  // nothing to stroke
        {{MoveTo{p}}, LineCap::Round, std::nullopt},                // a lone move draws nothing, as it was
        {{MoveTo{p}, LineTo{q}}, LineCap::Round, std::nullopt},
        {{MoveTo{p}, CurveTo{p, q, p}}, LineCap::Round, std::nullopt},  // a loop out and back
        // among others; a subpath after a close begins at the start of the one before
        {{MoveTo{q}, LineTo{p}, MoveTo{p}, LineTo{p}, ClosePath{}, LineTo{q}}, LineCap::Square,
         Path{MoveTo{q}, LineTo{p}, MoveTo{p}, LineTo{hair}, MoveTo{p}, LineTo{q}}},
        {{MoveTo{q}, LineTo{p}, ClosePath{}, ClosePath{}}, LineCap::Round, std::nullopt},  // a second close is nothing
    };
    for (const Case& c : cases) {
        const std::optional<Path> got = stroked_path(c.given, c.cap, SUBPATH_HAIR);
        ASSERT_EQ(got.has_value(), c.stroked.has_value()) << c.given.size() << " " << int(c.cap);
        if (!got) continue;
        ASSERT_EQ(got->size(), c.stroked->size()) << c.given.size();
        for (size_t i = 0; i < got->size(); ++i) {
            std::vector<Point> a, b;
            for_each_point(Path{(*got)[i]}, [&](const Point& x) { a.push_back(x); });
            for_each_point(Path{(*c.stroked)[i]}, [&](const Point& x) { b.push_back(x); });
            EXPECT_EQ((*got)[i].index(), (*c.stroked)[i].index()) << i;
            ASSERT_EQ(a.size(), b.size());
            for (size_t k = 0; k < a.size(); ++k) EXPECT_TRUE(a[k].x == b[k].x && a[k].y == b[k].y) << i;
        }
    }
    // Far out, the hair is the next 32-bit float: readers still see a length.
    const std::optional<Path> far = stroked_path({MoveTo{{3e9, 1}}, LineTo{{3e9, 1}}}, LineCap::Round, SUBPATH_HAIR);
    const Point end = std::get<LineTo>(far->back()).p;
    EXPECT_EQ(float(end.x), std::nextafter(3e9f, INFINITY));
    // The hair is as long on the page under any group: its length along the
    // path's x axis, in points or in device pixels.
    EXPECT_DOUBLE_EQ(subpath_hair(Transform{1e3, 0, 0, 1e3, 5, 5}), double(SUBPATH_HAIR) / 1e3);
    EXPECT_DOUBLE_EQ(subpath_hair(Transform{0, 1e-3, -1e-3, 0, 0, 0}), double(SUBPATH_HAIR) * 1e3);
    EXPECT_DOUBLE_EQ(subpath_hair(Transform{3, 4, 0, 1, 0, 0}, 2), double(SUBPATH_HAIR) * 2 / 5);
    EXPECT_DOUBLE_EQ(subpath_hair(Transform{0, 0, 0, 1, 0, 0}), double(SUBPATH_HAIR));
}

TEST(DrawingRules, StrokeWidthAndReach) {
    struct Case {
        double width;
        bool draws;
    };
    for (const Case c : {Case{1, true}, Case{1e-30, true}, Case{0, false}, Case{-2, false}, Case{NAN, false},
                         Case{INFINITY, false}, Case{1e39, false} /* infinite as a 32-bit float */,
                         Case{1e-50, false} /* zero as a 32-bit float */}) {
        Stroke s;
        s.width = c.width;
        EXPECT_EQ(stroke_draws(s), c.draws) << c.width;
    }
    struct Reach {
        LineCap cap;
        LineJoin join;
        double reach;  // for width 2
    };
    for (const Reach r : {Reach{LineCap::Round, LineJoin::Round, 1}, Reach{LineCap::Butt, LineJoin::Bevel, 1},
                          Reach{LineCap::Square, LineJoin::Round, std::sqrt(2.0)},
                          Reach{LineCap::Butt, LineJoin::Miter, MITER_LIMIT},
                          Reach{LineCap::Square, LineJoin::Miter, MITER_LIMIT}}) {
        Stroke s;
        s.width = 2;
        s.cap = r.cap, s.join = r.join;
        EXPECT_DOUBLE_EQ(stroke_reach(s), r.reach);
        s.width = -2;  // never drawn, but a reach is still a distance
        EXPECT_DOUBLE_EQ(stroke_reach(s), r.reach);
    }
    EXPECT_FALSE(zero_length_draws(LineCap::Butt));
    EXPECT_TRUE(zero_length_draws(LineCap::Round));
    EXPECT_TRUE(zero_length_draws(LineCap::Square));
}

TEST(DrawingRules, MarkersBeyondTheColourListAreNotDrawn) {
    MarkersNode node;
    node.offsets = {{1, 1}, {2, 2}, {3, 3}};
    EXPECT_EQ(markers_drawn(node), 3u);
    node.colors = std::vector<Color>{{255, 0, 0, 255}};
    EXPECT_EQ(markers_drawn(node), 1u);
    node.colors->resize(5);
    EXPECT_EQ(markers_drawn(node), 3u);
    node.colors->clear();
    EXPECT_EQ(markers_drawn(node), 0u);
    // colours paint the stroke only on a set stroked and not filled
    node.stroke = Stroke{};
    EXPECT_TRUE(colors_on_stroke(node));
    node.fill = Color{};
    EXPECT_FALSE(colors_on_stroke(node));
}

TEST(DrawingRules, DrawableImages) {
    EXPECT_TRUE(image_draws(image(2, 2, 16, 0, 0, 10, 10)));
    EXPECT_FALSE(image_draws(image(2, 2, 15, 0, 0, 10, 10)));  // a short buffer
    EXPECT_FALSE(image_draws(image(2, 2, 17, 0, 0, 10, 10)));  // a long one
    EXPECT_FALSE(image_draws(image(0, 2, 0, 0, 0, 10, 10)));
    EXPECT_FALSE(image_draws(image(2, 2, 16, 5, 0, 5, 10)));   // no width
    EXPECT_FALSE(image_draws(image(2, 2, 16, 0, 0, 10, 1e-50)));  // a height of 0 in 32 bits
    EXPECT_FALSE(image_draws(image(2, 2, 16, NAN, 0, NAN, 10)));
    EXPECT_FALSE(image_draws(image(2, 2, 16, 0, 0, INFINITY, 10)));
    EXPECT_FALSE(image_draws(image(2, 2, 16, 0, 0, 1e39, 10)));  // beyond the 32-bit range
    EXPECT_TRUE(image_draws(image(2, 2, 16, -1e30, 0, 1e30, 10)));
}

TEST(DrawingRules, GroupsThatDrawNothing) {
    struct Case {
        Transform m;
        float opacity, shown;  // shown: the composited opacity, 0 for a group left out
    };
    const Case cases[] = {
        {{}, 1.0f, 1.0f},
        {{}, 1.5f, 1.0f},
        {{}, NAN, 1.0f},
        {{}, 0.25f, 0.25f},
        {{}, 0.0f, 0.0f},
        {{}, -0.5f, 0.0f},
        {{2, 0, 0, 3, 10, 10}, 1.0f, 1.0f},
        {{0, 1, -1, 0, 0, 0}, 1.0f, 1.0f},     // a rotation
        {{1, 2, 2, 4, 0, 0}, 1.0f, 0.0f},      // singular: onto a line
        {{0, 0, 0, 0, 5, 5}, 1.0f, 0.0f},      // onto a point
        {{1, 0, 0, 1, NAN, 0}, 1.0f, 0.0f},
        {{1, 0, 0, 1, 1e39, 0}, 1.0f, 0.0f},   // infinite in 32 bits
        {{1e-30, 0, 0, 1e-30, 0, 0}, 1.0f, 1.0f},
        {{1e-50, 0, 0, 1, 0, 0}, 1.0f, 0.0f},  // zero in 32 bits
    };
    for (const Case& c : cases) {
        Group g;
        g.transform = c.m;
        g.opacity = c.opacity;
        EXPECT_EQ(group_draws(g), c.shown > 0) << c.m.a << " " << c.m.e << " " << c.opacity;
        if (c.shown > 0) {
            EXPECT_EQ(group_opacity(g), c.shown);
        }
    }
}

TEST(DrawingRules, AClipThatDrawsNothingDoesNotClip) {
    Group g;
    EXPECT_FALSE(group_clip(g));
    g.clip = ClipPath{{}, FillRule::NonZero};
    EXPECT_FALSE(group_clip(g));
    g.clip = ClipPath{{MoveTo{{1, 1}}}, FillRule::NonZero};
    EXPECT_FALSE(group_clip(g));
    g.clip = ClipPath{{MoveTo{{1, 1}}, LineTo{{NAN, 2}}, LineTo{{3, 3}}}, FillRule::NonZero};
    EXPECT_FALSE(group_clip(g));
    g.clip = ClipPath{{MoveTo{{1, 1}}, LineTo{{5, 1}}, LineTo{{5, 5}}, ClosePath{}}, FillRule::EvenOdd};
    ASSERT_TRUE(group_clip(g));
    EXPECT_EQ(group_clip(g)->points.size(), 3u);
    // a clip of no area is a clip: it hides everything
    g.clip = ClipPath{{MoveTo{{1, 1}}, LineTo{{5, 1}}}, FillRule::NonZero};
    EXPECT_TRUE(group_clip(g));
}
