// The scene's data builders: lines, bands, marker sets and colour-mapped images.
#include <gtest/gtest.h>

#include <cmath>

#include "base/error.hpp"
#include "plot/colormapped_image.hpp"
#include "plot/line_band.hpp"
#include "plot/markers.hpp"

using namespace tessivor_core;

namespace {

using Pts = std::vector<Point>;
using V = std::vector<double>;  // a data array

// Maps a point to itself but drops it when a coordinate is not finite, so the tests see exactly
// which inputs the builders skip.
std::optional<Point> identity(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return Point{x, y};
}

}  // namespace

TEST(Simplify, Cases) {
    struct Case {
        Pts in, out;
    };
    // All cases run with threshold 0.1. Collinear runs shrink to their ends and a right-angle
    // corner is kept. Small offsets of 0.04 or 0.06 to one side are dropped, while +0.06 followed
    // by −0.06 is kept.
    const Case cases[] = {
        {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{0, 0}, {3, 0}}},
        {{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}, {{0, 0}, {2, 0}, {2, 2}}},
        {{{0, 0}, {1, 0}, {2, 0.04}, {3, 0}, {4, 0}}, {{0, 0}, {4, 0}}},
        {{{0, 0}, {1, 0}, {2, 0.06}, {3, 0.06}, {4, 0}}, {{0, 0}, {4, 0}}},
        {{{0, 0}, {1, 0}, {2, 0.06}, {3, -0.06}, {4, 0}}, {{0, 0}, {2, 0.06}, {3, -0.06}, {4, 0}}},
        // Doubling back: the turn is kept, unless it lies within the threshold of the end.
        {{{0, 0}, {2, 0}, {1, 0}}, {{0, 0}, {2, 0}, {1, 0}}},
        {{{0, 0}, {2, 0}, {1.95, 0}}, {{0, 0}, {1.95, 0}}},
        {{{0, 0}, {2, 0}, {-1, 0}}, {{0, 0}, {2, 0}, {-1, 0}}},
        // A spike that sets the direction, followed by points across it.
        {{{0, 0}, {0, 5}, {0.05, 0}, {1, 0}}, {{0, 0}, {0, 5}, {0.05, 0}, {1, 0}}},
        // Both ends of a stretch that runs back and forth are kept, in the order they came.
        {{{0, 0}, {1, 0}, {3, 0}, {-2, 0}, {0.5, 0}, {0.5, 1}}, {{0, 0}, {3, 0}, {-2, 0}, {0.5, 0}, {0.5, 1}}},
        {{{0, 0}, {1, 0}, {-2, 0}, {3, 0}, {0.5, 0}, {0.5, 1}}, {{0, 0}, {-2, 0}, {3, 0}, {0.5, 0}, {0.5, 1}}},
        {{{0, 0}, {0.05, 0}, {0.08, 0}, {1, 0}, {2, 0}}, {{0, 0}, {2, 0}}},
    };
    // Output must match point for point, order included.
    for (const auto& c : cases) EXPECT_EQ(simplify_run(c.in, 0.1), c.out);
}

TEST(Simplify, NaNThresholdKeepsOnlyTheExtremesAlongTheFirstDirection) {
    EXPECT_EQ(simplify_run({{0, 0}, {1, 5}, {3, 9}, {3, 0}}, NAN), (Pts{{0, 0}, {3, 9}, {3, 0}}));
    EXPECT_EQ(simplify_run({{0, 0}, {1, 5}, {2, -5}, {3, 0}}, NAN), (Pts{{0, 0}, {1, 5}, {2, -5}, {3, 0}}));
    // Along the x direction the extremes 2 and −2 stay; −1 lies between them and is dropped.
    EXPECT_EQ(simplify_run({{0, 0}, {2, 0}, {-1, 0}, {-2, 0}}, NAN), (Pts{{0, 0}, {2, 0}, {-2, 0}}));
}

TEST(LinePath, RunsBreakAtUndrawablePoints) {
    // x holds five values and y six; the extra y is ignored. The NaN ends one run, and the next
    // starts with a fresh MoveTo.
    Path p = line_path(V{0, 1, NAN, 3, 4}, V{0, 1, 2, 3, 4, 99}, identity, true, 0.1);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(std::get<MoveTo>(p[0]).p, (Point{0, 0}));
    EXPECT_EQ(std::get<LineTo>(p[1]).p, (Point{1, 1}));
    EXPECT_EQ(std::get<MoveTo>(p[2]).p, (Point{3, 3}));
    EXPECT_EQ(std::get<LineTo>(p[3]).p, (Point{4, 4}));

    // A run of one point still yields its MoveTo.
    Path lone = line_path(V{NAN, 5, NAN}, V{0, 5, 0}, identity, true, 0.1);
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_EQ(std::get<MoveTo>(lone[0]).p, (Point{5, 5}));

    std::vector<double> xs = {0, 1, 2, 3}, ys = {0, 0, 0, 0};
    // Four collinear points reduce to a move and one line.
    EXPECT_EQ(line_path(xs, ys, identity, true, 0.1).size(), 2u);
    EXPECT_EQ(line_path(xs, ys, identity, true, 0.0).size(), 4u);   // zero disables
    EXPECT_EQ(line_path(xs, ys, identity, true, -1.0).size(), 4u);  // so does a negative threshold
    EXPECT_EQ(line_path(xs, ys, identity, true, NAN).size(), 2u);   // NaN does not
    // With simplification off, every point is kept.
    EXPECT_EQ(line_path(xs, ys, identity, false, 0.1).size(), 4u);
    EXPECT_TRUE(line_path(V{}, V{}, identity, true, 0.1).empty());
}

TEST(BandPath, PolygonOrderAndDegenerateBands) {
    // A single column makes no band.
    EXPECT_FALSE(band_path(V{0}, V{0}, V{1}, false, identity));
    // The polygon runs forward along the first bound, back along the second, then closes.
    auto quad = band_path(V{0, 1}, V{10, 11}, V{20, 21}, false, identity);
    ASSERT_TRUE(quad);
    ASSERT_EQ(quad->size(), 5u);
    EXPECT_EQ(std::get<MoveTo>((*quad)[0]).p, (Point{0, 10}));
    EXPECT_EQ(std::get<LineTo>((*quad)[1]).p, (Point{1, 11}));
    EXPECT_EQ(std::get<LineTo>((*quad)[2]).p, (Point{1, 21}));
    EXPECT_EQ(std::get<LineTo>((*quad)[3]).p, (Point{0, 20}));
    EXPECT_TRUE(std::holds_alternative<ClosePath>((*quad)[4]));
    auto swapped = band_path(V{0, 1}, V{10, 11}, V{20, 21}, true, identity);
    // The swap flag exchanges x and y of every vertex.
    EXPECT_EQ(std::get<MoveTo>((*swapped)[0]).p, (Point{10, 0}));
    // With every point of one bound dropped, no band is made.
    EXPECT_FALSE(band_path(V{0, 1}, V{10, 11}, V{NAN, NAN}, false, identity));
    auto gap = band_path(V{0, 1, 2}, V{10, NAN, 12}, V{20, 21, 22}, false, identity);
    // Two points of the first bound plus three of the second, then the close.
    EXPECT_EQ(gap->size(), 6u);  // the NaN point is dropped, the polygon stays whole
}

TEST(Markers, Templates) {
    Path tri;
    append_marker(tri, "^", 5);
    ASSERT_EQ(tri.size(), 4u);
    // The apex sits at −size; the base lies at y 4 with half-width 4.75.
    EXPECT_EQ(std::get<MoveTo>(tri[0]).p, (Point{0, -5}));
    EXPECT_EQ(std::get<LineTo>(tri[1]).p, (Point{4.75, 4}));
    EXPECT_EQ(std::get<LineTo>(tri[2]).p, (Point{-4.75, 4}));
    // Unknown names, the empty name and a doubled name all fall back to the circle.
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
    // Two separate strokes: the second begins with its own MoveTo.
    EXPECT_TRUE(std::holds_alternative<MoveTo>(plus[2]));
    Path nan_circle;
    append_marker(nan_circle, "o", NAN);
    // A NaN size yields only two elements.
    ASSERT_EQ(nan_circle.size(), 2u);
    Path huge;
    append_marker(huge, "o", INFINITY);
    // An infinite size still gives a bounded path of 1026 elements.
    EXPECT_EQ(huge.size(), 1024u + 2);
}

namespace {

// at() throws on a missing node, so a builder that appended nothing fails the test instead of
// reading past the end.
const MarkersNode& markers(const SceneBuilder& b, size_t i = 0) { return std::get<MarkersNode>(b.scene.nodes.at(i).kind); }
const Color RED{255, 0, 0, 255}, GREEN{0, 255, 0, 255}, BLUE{0, 0, 255, 255}, EDGE{1, 2, 3, 4};

}  // namespace

TEST(MarkerSets, OpenMarkersAreStrokedAtLeastOnePointWide) {
    SceneBuilder b;
    // An open marker with no edge colour is stroked in the face colour, unfilled, and its width of
    // 0.5 is raised to 1.
    add_markers_xform(b, V{0, 1}, V{0, 1}, 1, 0, 1, 0, "+", 4, RED, std::nullopt, 0.5, "linear", "linear");
    const auto& m = markers(b);
    EXPECT_FALSE(m.fill);
    EXPECT_EQ(m.stroke->color, RED);
    EXPECT_EQ(m.stroke->width, 1.0);
    EXPECT_EQ(m.stroke->cap, LineCap::Round);
    // An edge colour replaces the face colour, and a NaN width also becomes 1.
    add_markers_xform(b, V{0}, V{0}, 1, 0, 1, 0, "x", 4, RED, EDGE, NAN, "linear", "linear");
    EXPECT_EQ(markers(b, 1).stroke->color, EDGE);
    EXPECT_EQ(markers(b, 1).stroke->width, 1.0);
    add_markers_xform(b, V{0}, V{0}, 1, 0, 1, 0, "s", 4, RED, EDGE, 0.25, "linear", "linear");
    EXPECT_EQ(*markers(b, 2).fill, RED);
    // The one-point floor applies only to open markers: a filled square keeps 0.25.
    EXPECT_EQ(markers(b, 2).stroke->width, 0.25);
    add_markers_xform(b, V{0}, V{0}, 1, 0, 1, 0, "s", 4, RED, std::nullopt, 3, "linear", "linear");
    // A filled marker without an edge colour gets no stroke.
    EXPECT_FALSE(markers(b, 3).stroke);
}

TEST(MarkerSets, MappingThroughScalesDropsPoints) {
    SceneBuilder b;
    // x −1 has no logarithm and NaN is dropped. 10 maps to 1 × 2 + 1 = 3 with y 2, and 100 to 2 ×
    // 2 + 1 = 5 with y 3. The fifth y has no x.
    add_markers_xform(b, V{-1, 10, 100, NAN}, V{1, 2, 3, 4, 5}, 2, 1, 1, 0, "o", 2, RED, std::nullopt, 1, "log",
                      "linear");
    EXPECT_EQ(markers(b).offsets, (std::vector<Point>{{3, 2}, {5, 3}}));
    // A plain marker set carries no per-point colours.
    EXPECT_FALSE(markers(b).colors);
}

TEST(MarkerSets, ColoredKeepsColoursInStep) {
    SceneBuilder b;
    // Colours pair with points by index. The NaN point drops its colour, and points 3 and 4 have
    // no colour, so they are dropped too; the fill is the first colour given.
    add_markers_xform_colored(b, V{0, NAN, 2, 3, 4}, V{0, 1, 2, 3, 4}, 1, 0, 1, 0, "o", 2, {RED, GREEN, BLUE},
                              std::nullopt, 1, "linear", "linear");
    const auto& m = markers(b);
    EXPECT_EQ(m.offsets, (std::vector<Point>{{0, 0}, {2, 2}}));
    EXPECT_EQ(*m.colors, (std::vector<Color>{RED, BLUE}));
    EXPECT_EQ(*m.fill, RED);
    EXPECT_FALSE(m.stroke);

    // With every point dropped the node is still appended, unfilled, stroked at the given 0.5.
    add_markers_xform_colored(b, V{NAN}, V{0}, 1, 0, 1, 0, "o", 2, {RED}, EDGE, 0.5, "linear", "linear");
    EXPECT_TRUE(markers(b, 1).offsets.empty());
    EXPECT_TRUE(markers(b, 1).colors->empty());
    EXPECT_FALSE(markers(b, 1).fill);
    EXPECT_EQ(markers(b, 1).stroke->width, 0.5);

    // Open coloured markers stroke in the first colour at the one-point floor.
    add_markers_xform_colored(b, V{0, 1}, V{0, 1}, 1, 0, 1, 0, "+", 2, {GREEN, BLUE}, std::nullopt, 0.5, "linear",
                              "linear");
    const auto& open = markers(b, 2);
    EXPECT_FALSE(open.fill);
    EXPECT_EQ(open.stroke->color, GREEN);
    EXPECT_EQ(open.stroke->width, 1.0);
    EXPECT_EQ(*open.colors, (std::vector<Color>{GREEN, BLUE}));
}

TEST(LineAndBand, NodesCarryTheirStyle) {
    SceneBuilder b;
    // log x gives 0, 1, 2, and the simplify flag is off, so all three points stay. Cap names match
    // case-sensitively, and "Round" falls back to Butt. A one-entry dash yields no dash.
    add_line_xform(b, V{1, 10, 100}, V{0, 0, 0}, 1, 0, 1, 0, RED, 2, std::vector<float>{3}, "Round", "bevel", false,
                   0.1, "log", "linear");
    const auto& line = std::get<PathNode>(b.scene.nodes[0].kind);
    ASSERT_EQ(line.path.size(), 3u);
    EXPECT_EQ(std::get<LineTo>(line.path[2]).p, (Point{2, 0}));
    EXPECT_FALSE(line.stroke->dash);
    EXPECT_EQ(line.stroke->cap, LineCap::Butt);
    EXPECT_EQ(line.stroke->join, LineJoin::Bevel);
    EXPECT_FALSE(line.fill);

    // Empty data still appends a node with an empty path, and empty scale names are accepted.
    add_line_xform(b, V{}, V{}, 1, 0, 1, 0, RED, 1, std::nullopt, "round", "round", true, 0.1, "", "");
    EXPECT_TRUE(std::get<PathNode>(b.scene.nodes[1].kind).path.empty());

    add_band_xform(b, V{0}, V{0}, V{1}, 1, 0, 1, 0, BLUE, false, "linear", "linear");
    // A one-column band appends no node.
    EXPECT_EQ(b.scene.nodes.size(), 2u);
    add_band_xform(b, V{0, 1}, V{0, 0}, V{1, 1}, 1, 0, 1, 0, BLUE, false, "linear", "linear");
    const auto& band = std::get<PathNode>(b.scene.nodes[2].kind);
    EXPECT_EQ(*band.fill, BLUE);
    EXPECT_FALSE(band.stroke);
}

TEST(ColormappedImage, FlipsFieldAndTable) {
    std::vector<uint8_t> lut(1024);
    for (int i = 0; i < 256; ++i) lut[i * 4] = uint8_t(i), lut[i * 4 + 3] = 255;
    SceneBuilder b;
    // The node's horizontal extent comes out ordered, from −90 to 10.
    add_colormapped_image(b, V{1, 2, 3, 4}, 2, 2, 1, 4, lut, false, 10, 0, -100, 5, "linear", false);
    const auto& n = std::get<ImageNode>(b.scene.nodes[0].kind);
    // Data row 1 (3, 4) on top; value 3 -> (3-1)/3 -> index 170.
    EXPECT_EQ((*n.image.rgba)[0], 170);
    // Value 4 maps to 255 and the lower row's value 1 to 0.
    EXPECT_EQ((*n.image.rgba)[4], 255);
    EXPECT_EQ((*n.image.rgba)[8], 0);
    EXPECT_FLOAT_EQ((*n.image.field)[0], float(2.0 / 3.0));
    EXPECT_EQ(n.image.lut->size(), 1024u);
    EXPECT_EQ(n.x0, -90);
    EXPECT_EQ(n.x1, 10);

    // The last flag mirrors the image horizontally.
    add_colormapped_image(b, V{1, 2, 3, 4}, 2, 2, 1, 4, lut, false, 0, 0, 1, 1, "linear", true);
    const auto& f = std::get<ImageNode>(b.scene.nodes[1].kind);
    EXPECT_EQ((*f.image.rgba)[0], 255);  // value 4 first: the columns swap too
    EXPECT_EQ((*f.image.rgba)[12], 0);

    // With log and vmin 0 no value can be placed: every pixel is zero bytes and every field value
    // NaN.
    add_colormapped_image(b, V{NAN, INFINITY, 0, -1}, 2, 2, 0, 1, lut, true, 0, 0, 1, 1, "log", false);
    const auto& g = std::get<ImageNode>(b.scene.nodes[2].kind);
    EXPECT_EQ(*g.image.rgba, std::vector<uint8_t>(16, 0));
    for (float v : *g.image.field) EXPECT_TRUE(std::isnan(v));

    // Equal bounds give a span of one: 5 maps to 0, 6 to 255.
    add_colormapped_image(b, V{5, 6}, 2, 1, 5, 5, lut, true, 0, 0, 1, 1, "linear", false);
    const auto& same = std::get<ImageNode>(b.scene.nodes[3].kind);
    EXPECT_EQ((*same.image.rgba)[0], 0);
    EXPECT_EQ((*same.image.rgba)[4], 255);

    // Zero width gives no pixels.
    add_colormapped_image(b, V{}, 0, 3, 0, 1, lut, true, 0, 0, 1, 1, "linear", false);
    EXPECT_TRUE(std::get<ImageNode>(b.scene.nodes[4].kind).image.rgba->empty());
}

// Renderers resample in value space only with a table of exactly 256
// entries: with any other table the image keeps no field, and draws the same.
TEST(ColormappedImage, KeepsTheFieldOnlyWithAWholeTable) {
    SceneBuilder b;
    // 1024 bytes is 256 entries of four; 1028 and 8 are not. Each finite value reads 200 bytes,
    // and the NaN pixel reads zero either way.
    for (size_t bytes : {1024u, 1028u, 8u}) {
        std::vector<uint8_t> lut(bytes, 200);
        add_colormapped_image(b, V{0, 0, 0, NAN}, 2, 2, 0, 1, lut, true, 0, 0, 1, 1, "linear", false);
        const auto& n = std::get<ImageNode>(b.scene.nodes.back().kind);
        EXPECT_EQ(bool(n.image.field), bytes == 1024) << bytes;
        EXPECT_EQ(bool(n.image.lut), bytes == 1024) << bytes;
        EXPECT_EQ(*n.image.rgba, (std::vector<uint8_t>{200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200,
                                                       0, 0, 0, 0}));
    }
}

TEST(ColormappedImage, ShortInputsFailBeforeAllocatingAndAppendNothing) {
    std::vector<uint8_t> lut(1024, 255);
    SceneBuilder b;
    auto message = [&](std::vector<double> values, uint32_t w, uint32_t h, bool upper, bool flip,
                       std::vector<uint8_t> table) {
        try {
            add_colormapped_image(b, values, w, h, 0, 1, table, upper, 0, 0, 1, 1, "linear", flip);
        } catch (const InternalError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // The first index read decides the message. With the first bound false, the upper data row is
    // read first, so index 2, then 3; flipping starts that row at 3; with the first bound true and
    // flipped the walk goes 1, 0, 3.
    EXPECT_EQ(message({1, 2, 3}, 2, 2, false, false, lut), "index out of bounds: the len is 3 but the index is 3");
    EXPECT_EQ(message({1, 2, 3}, 2, 2, true, true, lut), "index out of bounds: the len is 3 but the index is 3");
    EXPECT_EQ(message({1, 2}, 2, 2, false, true, lut), "index out of bounds: the len is 2 but the index is 3");
    EXPECT_EQ(message({1}, 2, 2, false, false, lut), "index out of bounds: the len is 1 but the index is 2");
    // A table error earlier in the walk wins over the missing value.
    EXPECT_EQ(message({0.5, 0.5, 0.5}, 2, 2, true, false, std::vector<uint8_t>(8)),
              "index out of bounds: the len is 8 but the index is 512");
    // A huge grid with few values fails without allocating width * height pixels.
    EXPECT_EQ(message({1}, 100000, 100000, true, false, lut), "index out of bounds: the len is 1 but the index is 1");
    // A failed call leaves the scene untouched.
    EXPECT_TRUE(b.scene.nodes.empty());
}
