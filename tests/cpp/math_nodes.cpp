// A math box turned into scene nodes: one per drawable, in order, moved to
// the label's origin, coloured by the label unless the drawable has its own.
#include <gtest/gtest.h>

#include "math/nodes.hpp"

using namespace tessivor_math;
using tessivor_core::Color;
using tessivor_core::Node;
using tessivor_core::PathNode;
using tessivor_core::Point;
using tessivor_core::TextNode;

namespace {

// Returns the end point of any path element that has a member p, checked per alternative at
// compile time; an element without one, such as ClosePath, gives NaN coordinates, so comparing it
// fails instead of matching by chance.
Point end_point(const tessivor_core::PathElement& e) {
    return std::visit(
        [](const auto& el) -> Point {
            if constexpr (requires { el.p; }) return el.p;
            else return Point{NAN, NAN};
        },
        e);
}

}  // namespace

TEST(MathNodes, OneNodePerDrawableInOrder) {
    const Color label{1, 2, 3, 255}, red{255, 0, 0, 255};
    MathBox box;
    tessivor_core::GlyphRun run;
    run.text = "x";
    run.size = 10;
    // The last field is the glyph id, which must come through unchanged as 42 in the text node's
    // run.
    run.glyphs.push_back({0, 0, 5, 0, 42});
    // No colour of its own, so the node must take the label colour.
    box.draws.emplace_back(Draw::Glyph{run, 0.2f, -3.5f}, std::nullopt);
    box.draws.emplace_back(Draw::Fill{rect_path(0, -1, 4, 0)}, red);
    tessivor_core::Path line{tessivor_core::MoveTo{{0, 0}}, tessivor_core::QuadTo{{1, -1}, {2, 0}}};
    box.draws.emplace_back(Draw::Stroke{line, 0.7f}, std::nullopt);

    // Chosen so that 0.2f + x rounded in float differs from the same sum taken in double, which
    // the inequality below depends on.
    const float x = 0.1f, y = 20.3f;
    std::vector<Node> nodes = to_nodes(std::move(box), x, y, label);
    ASSERT_EQ(nodes.size(), 3u);

    const auto& text = std::get<TextNode>(nodes[0].kind);
    // The origin is the 32-bit sum, widened: not the sum of the widened values.
    EXPECT_EQ(text.x, double(0.2f + x));
    EXPECT_NE(text.x, double(0.2f) + double(x));
    EXPECT_EQ(text.y, double(-3.5f + y));
    EXPECT_EQ(text.color, label);
    ASSERT_EQ(text.runs.size(), 1u);
    EXPECT_EQ(text.runs[0].glyphs[0].glyph_id, 42);
    EXPECT_EQ(text.runs[0].text, "x");

    const auto& fill = std::get<PathNode>(nodes[1].kind);
    EXPECT_EQ(fill.fill, red);
    EXPECT_FALSE(fill.stroke);
    EXPECT_EQ(fill.fill_rule, tessivor_core::FillRule::NonZero);
    // Unlike the text origin, path points are offset in double: element 2 ends at the rectangle
    // corner (4, 0) plus the widened origin.
    ASSERT_EQ(fill.path.size(), 5u);
    EXPECT_EQ(end_point(fill.path[2]).x, double(4.0f) + double(x));
    EXPECT_EQ(end_point(fill.path[2]).y, double(0.0f) + double(y));
    EXPECT_TRUE(std::holds_alternative<tessivor_core::ClosePath>(fill.path[4]));

    const auto& stroke = std::get<PathNode>(nodes[2].kind);
    EXPECT_FALSE(stroke.fill);
    ASSERT_TRUE(stroke.stroke);
    // The width is the widened float 0.7f, not the double 0.7.
    EXPECT_EQ(stroke.stroke->width, double(0.7f));
    EXPECT_EQ(stroke.stroke->color, label);
    EXPECT_EQ(stroke.stroke->cap, tessivor_core::LineCap::Round);
    EXPECT_EQ(stroke.stroke->join, tessivor_core::LineJoin::Round);
    EXPECT_FALSE(stroke.stroke->dash);
    const auto& quad = std::get<tessivor_core::QuadTo>(stroke.path[1]);
    // Control points are moved by the origin as well as end points.
    EXPECT_EQ(quad.control.x, 1.0 + double(x));
    EXPECT_EQ(quad.control.y, -1.0 + double(y));
}

TEST(MathNodes, AnEmptyBoxGivesNoNodes) { EXPECT_TRUE(to_nodes(MathBox{}, 3, 4, Color{}).empty()); }
