// Node building of the scene: the nodes each builder makes, which Python sees
// only through the exports.
#include <gtest/gtest.h>

#include <cmath>

#include "base/format.hpp"
#include "scene/scene.hpp"

using namespace tessivor_core;

namespace {

// std::get throws std::bad_variant_access when the node holds another kind, so a test that expects
// a path or a group fails loudly instead of reading the wrong alternative.
const PathNode& path_node(const Node& n) { return std::get<PathNode>(n.kind); }
const Group& group_node(const Node& n) { return std::get<Group>(n.kind); }

// Builds a fresh builder holding one path and passes 1.0 and std::nullopt for the two arguments
// the tests never vary. The default cap, join and rule names are the same values the parsers fall
// back to.
SceneBuilder with_path(std::vector<std::array<double, 2>> pts, std::optional<Color> stroke, bool close,
                       std::optional<std::vector<float>> dash, std::string_view cap = "butt",
                       std::string_view join = "round", std::string_view rule = "nonzero") {
    SceneBuilder b;
    b.add_path(pts, stroke, 1.0, std::nullopt, close, dash, cap, join, rule);
    return b;
}

}  // namespace

// Three points with close set give one MoveTo, a LineTo for each further point, and a trailing
// ClosePath: four elements.
TEST(AddPath, PointsBecomeMoveLineClose) {
    auto b = with_path({{1, 2}, {3, 4}, {5, 6}}, Color{1, 2, 3, 4}, true, std::nullopt);
    const auto& p = path_node(b.scene.nodes.at(0)).path;
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(std::get<MoveTo>(p[0]).p, (Point{1, 2}));
    EXPECT_EQ(std::get<LineTo>(p[2]).p, (Point{5, 6}));
    EXPECT_TRUE(std::holds_alternative<ClosePath>(p[3]));
}

// An empty point list still adds a node, but its path is empty and no ClosePath is written. One
// point with close gives MoveTo then ClosePath.
TEST(AddPath, EmptyAndSinglePoint) {
    auto empty = with_path({}, std::nullopt, true, std::nullopt);
    ASSERT_EQ(empty.scene.nodes.size(), 1u);
    EXPECT_TRUE(path_node(empty.scene.nodes[0]).path.empty());
    auto one = with_path({{7, 8}}, std::nullopt, true, std::nullopt);
    const auto& p = path_node(one.scene.nodes[0]).path;
    ASSERT_EQ(p.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<MoveTo>(p[0]));
    EXPECT_TRUE(std::holds_alternative<ClosePath>(p[1]));
}

// A one-entry dash list is dropped here, while two or more entries are stored as given, even {0,
// -1}. Checking the values is left to dash_pattern. Without a stroke there is nothing to hold the
// dash, so it disappears.
TEST(AddPath, DashRules) {
    auto one = with_path({{0, 0}}, Color{0, 0, 0, 255}, false, std::vector<float>{5});
    EXPECT_FALSE(path_node(one.scene.nodes[0]).stroke->dash.has_value());
    auto two = with_path({{0, 0}}, Color{0, 0, 0, 255}, false, std::vector<float>{5, 3});
    EXPECT_EQ(*path_node(two.scene.nodes[0]).stroke->dash, (std::vector<float>{5, 3}));
    auto kept = with_path({{0, 0}}, Color{0, 0, 0, 255}, false, std::vector<float>{0, -1});
    EXPECT_EQ(path_node(kept.scene.nodes[0]).stroke->dash->size(), 2u);
    auto unstroked = with_path({{0, 0}}, std::nullopt, false, std::vector<float>{5, 3}, "square");
    EXPECT_FALSE(path_node(unstroked.scene.nodes[0]).stroke.has_value());
}

// Matching is exact and case-sensitive. An unknown cap becomes Butt, an unknown join becomes Round
// (even "MITER"), and an unknown rule becomes NonZero.
TEST(StyleNames, ExactCaseSensitiveWithFallbacks) {
    EXPECT_EQ(parse_cap("round"), LineCap::Round);
    EXPECT_EQ(parse_cap("Round"), LineCap::Butt);
    EXPECT_EQ(parse_cap("square"), LineCap::Square);
    EXPECT_EQ(parse_join("MITER"), LineJoin::Round);
    EXPECT_EQ(parse_join("bevel"), LineJoin::Bevel);
    EXPECT_EQ(parse_join("whatever"), LineJoin::Round);
    EXPECT_EQ(parse_fill_rule("evenOdd"), FillRule::NonZero);
    EXPECT_EQ(parse_fill_rule("evenodd"), FillRule::EvenOdd);
    auto b = with_path({{0, 0}}, Color{0, 0, 0, 255}, false, std::nullopt, "square", "zigzag", "evenodd");
    const auto& n = path_node(b.scene.nodes[0]);
    EXPECT_EQ(n.stroke->cap, LineCap::Square);
    EXPECT_EQ(n.stroke->join, LineJoin::Round);
    EXPECT_EQ(n.fill_rule, FillRule::EvenOdd);
}

// A 2x2 RGBA image needs 16 bytes. The last flag reverses the row order, so rows {1,2} and {3,4}
// swap. The rectangle starts at 10,20 with extent -10,5 and is stored ordered: x 0..10, y 20..25.
TEST(AddImage, FlipAndRectangle) {
    SceneBuilder b;
    std::vector<uint8_t> px = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
    b.add_image(px, 2, 2, 10, 20, -10, 5, false, true);
    const auto& n = std::get<ImageNode>(b.scene.nodes[0].kind);
    EXPECT_EQ(*n.image.rgba, (std::vector<uint8_t>{3, 3, 3, 3, 4, 4, 4, 4, 1, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(n.x0, 0);
    EXPECT_EQ(n.x1, 10);
    EXPECT_EQ(n.y0, 20);
    EXPECT_EQ(n.y1, 25);

    // The buffer no longer equals width*height*4, so the vertical flip is skipped.
    px.pop_back();  // 15 bytes: too short to mirror, stored as given
    b.add_image(px, 2, 2, 0, 0, 1, 1, true, true);
    EXPECT_EQ(*std::get<ImageNode>(b.scene.nodes[1].kind).image.rgba, px);

    // The second-to-last flag reverses the pixels within each row. It keeps only width*height*4
    // bytes, so 9 bytes become 8. With a NaN extent, both x bounds come out 0.
    std::vector<uint8_t> row = {1, 0, 0, 0, 2, 0, 0, 0, 9};  // extra byte dropped by the mirror
    b.add_image(row, 2, 1, 0, 0, std::nan(""), 1, true, false);
    const auto& m = std::get<ImageNode>(b.scene.nodes[2].kind);
    EXPECT_EQ(*m.image.rgba, (std::vector<uint8_t>{2, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(m.x0, 0);
    EXPECT_EQ(m.x1, 0);
}

TEST(Groups, NestingAndEndWithoutGroup) {
    SceneBuilder b;
    b.end_group();
    EXPECT_TRUE(b.scene.nodes.empty());
    b.begin_group(1, 0, 0, 1, 0, 0, std::nullopt, 1.0f, std::nullopt);
    b.begin_group(2, 0, 0, 2, 5, 6, std::array<double, 4>{1, 2, 3, 4}, 0.5f, std::nullopt);
    b.add_path({{0, 0}}, std::nullopt, 1.0, std::nullopt, false, std::nullopt, "", "", "");
    EXPECT_TRUE(b.scene.nodes.empty());
    b.end_group();
    EXPECT_TRUE(b.scene.nodes.empty());
    b.end_group();
    ASSERT_EQ(b.scene.nodes.size(), 1u);
    const Group& outer = group_node(b.scene.nodes[0]);
    ASSERT_EQ(outer.children.size(), 1u);
    const Group& inner = group_node(outer.children[0]);
    EXPECT_EQ(inner.transform.e, 5);
    EXPECT_EQ(inner.opacity, 0.5f);
    ASSERT_EQ(inner.children.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<PathNode>(inner.children[0].kind));
    const auto& clip = inner.clip->path;
    ASSERT_EQ(clip.size(), 5u);
    EXPECT_EQ(std::get<LineTo>(clip[2]).p, (Point{4, 6}));
}

// The circle is centre (100, 50), radius 10. Its first control point lies 5.519 above the start,
// that is 0.551915 radii.
TEST(Groups, CircleClip) {
    SceneBuilder b;
    b.begin_group(1, 0, 0, 1, 0, 0, std::array<double, 4>{0, 0, 1, 1}, 1.0f, std::array<double, 3>{100, 50, 10});
    const auto& clip = b.open_groups.back().clip->path;
    ASSERT_EQ(clip.size(), 6u);  // MoveTo, 4 CurveTo, ClosePath: the circle wins over the rectangle
    EXPECT_EQ(std::get<MoveTo>(clip[0]).p, (Point{110, 50}));
    const auto& first = std::get<CurveTo>(clip[1]);
    EXPECT_DOUBLE_EQ(first.control1.x, 110);
    EXPECT_NEAR(first.control1.y, 55.51915024494, 1e-12);
    EXPECT_EQ(std::get<CurveTo>(clip[4]).p, (Point{110, 50}));  // last segment ends exactly at the start
}

// At flatness 0.05, radii below 255 take four curves and radii from 255 take five. A negative
// radius counts by its size. A NaN radius gives only a move and one more element, and infinite or
// huge radii are capped at 1024 curves.
TEST(Circle, SegmentCountSwitchAndCap) {
    EXPECT_EQ(circle_path(0, 0, 254.99, 0.05).size(), 6u);
    EXPECT_EQ(circle_path(0, 0, 255.0, 0.05).size(), 7u);  // 5 segments
    EXPECT_EQ(circle_path(0, 0, 300, 0.05).size(), 7u);
    EXPECT_EQ(circle_path(0, 0, -300, 0.05).size(), 7u);
    // The handle factor for five quarter-of-a-fifth arcs is 4/3·tan(π/10), about 0.4332.
    const auto k5 = 4.0 / 3.0 * std::tan(M_PI / 2 / 5);
    EXPECT_NEAR(k5, 0.4332262616, 1e-10);
    const auto nan = circle_path(1, 2, std::nan(""), 0.05);
    ASSERT_EQ(nan.size(), 2u);
    EXPECT_TRUE(std::isnan(std::get<MoveTo>(nan[0]).p.x));
    EXPECT_EQ(std::get<MoveTo>(nan[0]).p.y, 2);
    EXPECT_EQ(circle_path(0, 0, INFINITY, 0.05).size(), 1024u + 2);
    EXPECT_EQ(circle_path(0, 0, 1e300, 0.05).size(), 1024u + 2);
}

// Prints the shortest digits that read back to the same double and never uses an exponent, so 1e22
// is written out in full and 1.5e-7 becomes 0.00000015.
TEST(Format, ShortestRoundTrip) {
    EXPECT_EQ(format_float(0.0), "0");
    EXPECT_EQ(format_float(1.0), "1");
    EXPECT_EQ(format_float(0.1), "0.1");
    EXPECT_EQ(format_float(-2.5), "-2.5");
    EXPECT_EQ(format_float(1e22), "10000000000000000000000");
    EXPECT_EQ(format_float(1.5e-7), "0.00000015");
    EXPECT_EQ(format_float(NAN), "NaN");
    EXPECT_EQ(format_float(-INFINITY), "-inf");
}

// A million nested groups each own the next one. Closing them all leaves one chain hanging from
// scene.nodes, and reset() then tears that chain down inside this test.
TEST(Groups, DeepNestingIsFreedWithoutRecursion) {
    auto b = std::make_unique<SceneBuilder>();
    for (int i = 0; i < 1000000; ++i) b->begin_group(1, 0, 0, 1, 0, 0, std::nullopt, 1.0f, std::nullopt);
    b->add_path({{0, 0}}, std::nullopt, 1.0, std::nullopt, false, std::nullopt, "", "", "");
    for (int i = 0; i < 1000000; ++i) b->end_group();
    ASSERT_EQ(b->scene.nodes.size(), 1u);
    b.reset();  // would overflow the stack with recursive destructors
}
