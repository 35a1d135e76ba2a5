// Marker stamps: the tiles, where a marker's tile goes, and the blit's
// arithmetic (which the rendered PNG can only show in part).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plot/markers.hpp"
#include "render-raster/render.hpp"
#include "render-raster/stamps.hpp"

using namespace tessivor_core;
using namespace tessivor_render_raster;

namespace {

FlatPath template_of(std::string_view marker, double radius, const Transform& t) {
    Path p;
    append_marker(p, marker, radius);
    return flatten(*to_float_path(p), t);
}

Raster tile_of(uint32_t w, uint32_t h, std::initializer_list<uint8_t> px) {
    Raster r{w, h, std::vector<uint8_t>(px)};
    EXPECT_EQ(r.pixels.size(), size_t(w) * h * 4);
    return r;
}

// The ink centroid (alpha-weighted, pixel centres) of a tile.
std::pair<double, double> centroid(const Raster& r) {
    double sum = 0, sx = 0, sy = 0;
    for (uint32_t y = 0; y < r.height; ++y)
        for (uint32_t x = 0; x < r.width; ++x) {
            const double a = r.pixels[(size_t(y) * r.width + x) * 4 + 3];
            sum += a, sx += a * (x + 0.5), sy += a * (y + 0.5);
        }
    return {sx / sum, sy / sum};
}

bool border_is_clear(const Raster& r) {
    for (uint32_t y = 0; y < r.height; ++y)
        for (uint32_t x = 0; x < r.width; ++x)
            if ((x == 0 || y == 0 || x + 1 == r.width || y + 1 == r.height) &&
                r.pixels[(size_t(y) * r.width + x) * 4 + 3] != 0)
                return false;
    return true;
}

const Paint BLUE = Paint::of(Color{0, 0, 255, 255});

}  // namespace

TEST(StampTiles, SixtyFourOffsetsOfOneShape) {
    const Transform t{2, 0, 0, 2, 0, 0};
    const auto tiles = build_stamp_tiles(template_of("o", 5, t), BLUE, std::nullopt, FillRule::NonZero,
                                         StampTint::None, t);
    ASSERT_TRUE(tiles);
    ASSERT_EQ(tiles->fill.size(), 64u);
    EXPECT_TRUE(tiles->stroke.empty());
    // a circle of radius 10 px, padded by 1.5 px: from floor(-11.5) to ceil(11.5)
    EXPECT_EQ(tiles->width, 24u);
    EXPECT_EQ(tiles->height, 24u);
    EXPECT_EQ(tiles->origin_x, 12.0f);
    EXPECT_EQ(tiles->origin_y, 12.0f);
    // tile sy * 8 + sx holds the marker moved by (sx / 8, sy / 8)
    const auto [x0, y0] = centroid(tiles->fill[0]);
    EXPECT_NEAR(x0, 12.0, 4e-3);
    EXPECT_NEAR(y0, 12.0, 4e-3);
    for (int sy = 0; sy < 8; ++sy)
        for (int sx = 0; sx < 8; ++sx) {
            const auto [x, y] = centroid(tiles->fill[size_t(sy) * 8 + sx]);
            EXPECT_NEAR(x - x0, sx / 8.0, 4e-3) << sx << "," << sy;
            EXPECT_NEAR(y - y0, sy / 8.0, 4e-3) << sx << "," << sy;
        }
    // the fill's own colour, opaque inside
    const auto& px = tiles->fill[0].pixels;
    const size_t centre = (12 * 24 + 12) * 4;
    EXPECT_EQ((std::array<uint8_t, 4>{px[centre], px[centre + 1], px[centre + 2], px[centre + 3]}),
              (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

TEST(StampTiles, ThickStrokesStayInsideTheTile) {
    const Transform t{1, 0, 0, 1, 0, 0};
    for (auto join : {LineJoin::Round, LineJoin::Miter, LineJoin::Bevel}) {
        for (const char* marker : {"o", "s", "^", "+"}) {
            RasterStroke s;
            s.width = 7;
            s.join = join;
            s.cap = LineCap::Square;
            const auto tiles = build_stamp_tiles(template_of(marker, 6, t), BLUE,
                                                 StampStroke{s, Paint::of(Color{0, 0, 0, 255})}, FillRule::NonZero,
                                                 StampTint::None, t);
            ASSERT_TRUE(tiles) << marker;
            for (const Raster& tile : tiles->fill) EXPECT_TRUE(border_is_clear(tile)) << marker;
        }
    }
}

TEST(StampTiles, StretchedStrokesStayInsideTheTile) {
    // the pen is stretched with the template: 3 x 0.5 reaches 3 times as far across x
    const Transform t{3, 0, 0, 0.5, 0, 0};
    RasterStroke s;
    s.width = 4;
    const auto tiles = build_stamp_tiles(template_of("s", 4, t), std::nullopt,
                                         StampStroke{s, Paint::of(Color{0, 0, 0, 255})}, FillRule::NonZero,
                                         StampTint::None, t);
    ASSERT_TRUE(tiles);
    for (const Raster& tile : tiles->fill) EXPECT_TRUE(border_is_clear(tile));
}

TEST(StampTiles, TileSidesAreLimited) {
    const Transform t{1, 0, 0, 1, 0, 0};
    auto side = [&](double radius, float stroke_width) -> std::optional<uint32_t> {
        std::optional<StampStroke> stroke;
        if (stroke_width > 0) {
            RasterStroke s;
            s.width = stroke_width;
            stroke = StampStroke{s, Paint::of(Color{0, 0, 0, 255})};
        }
        auto tiles = build_stamp_tiles(template_of("s", radius, t), BLUE, stroke, FillRule::NonZero,
                                       StampTint::None, t);
        if (!tiles) return std::nullopt;
        return tiles->width;
    };
    EXPECT_EQ(side(46.5, 0), 96u);       // 93 px and the padding: the largest tile
    EXPECT_EQ(side(47, 0), std::nullopt);  // 100 px markers are drawn one by one
    EXPECT_EQ(side(50, 0), std::nullopt);
    EXPECT_EQ(side(45, 2), 96u);          // 90 px, 1.5 px of stroke reach and 1.5 px of padding
    EXPECT_EQ(side(45, 4), std::nullopt);
    EXPECT_EQ(side(1e30, 0), std::nullopt);
    EXPECT_EQ(side(0, 0), 4u);            // a point: from floor(-1.5) to ceil(1.5)
    // a transform the rasteriser cannot use
    EXPECT_FALSE(build_stamp_tiles(template_of("o", 3, t), BLUE, std::nullopt, FillRule::NonZero, StampTint::None,
                                   Transform{INFINITY, 0, 0, 1, 0, 0}));
}

TEST(StampTiles, TintedTilesHoldCoverageInWhite) {
    const Transform t{1, 0, 0, 1, 0, 0};
    RasterStroke s;
    s.width = 2;
    const Paint red = Paint::of(Color{255, 0, 0, 255});
    const auto fill_tinted = build_stamp_tiles(template_of("o", 6, t), BLUE, StampStroke{s, red},
                                               FillRule::NonZero, StampTint::Fill, t);
    ASSERT_TRUE(fill_tinted);
    ASSERT_EQ(fill_tinted->fill.size(), 64u);
    ASSERT_EQ(fill_tinted->stroke.size(), 64u);
    EXPECT_TRUE(fill_tinted->tint_fill);
    EXPECT_FALSE(fill_tinted->tint_stroke);
    const size_t centre = (size_t(fill_tinted->origin_y) * fill_tinted->width + size_t(fill_tinted->origin_x)) * 4;
    EXPECT_EQ(fill_tinted->fill[0].pixels[centre], 255);      // white, whatever the node's fill
    EXPECT_EQ(fill_tinted->fill[0].pixels[centre + 2], 255);
    EXPECT_EQ(fill_tinted->stroke[0].pixels[centre + 3], 0);  // the stroke apart, in its own colour
    bool red_stroke = false;
    for (size_t i = 0; i < fill_tinted->stroke[0].pixels.size(); i += 4)
        red_stroke |= fill_tinted->stroke[0].pixels[i] == 255 && fill_tinted->stroke[0].pixels[i + 3] == 255 &&
                      fill_tinted->stroke[0].pixels[i + 2] == 0;
    EXPECT_TRUE(red_stroke);

    // without a fill the stroke is tinted instead, and there are no fill tiles
    const auto stroke_tinted = build_stamp_tiles(template_of("+", 6, t), std::nullopt, StampStroke{s, red},
                                                 FillRule::NonZero, StampTint::Stroke, t);
    ASSERT_TRUE(stroke_tinted);
    EXPECT_TRUE(stroke_tinted->fill.empty());
    ASSERT_EQ(stroke_tinted->stroke.size(), 64u);
    EXPECT_TRUE(stroke_tinted->tint_stroke);
    const auto& px = stroke_tinted->stroke[0].pixels;
    EXPECT_EQ((std::array<uint8_t, 4>{px[centre], px[centre + 1], px[centre + 2], px[centre + 3]}),
              (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST(PlaceStamp, NearestEighthOfAPixel) {
    StampTiles tiles;
    tiles.origin_x = 5, tiles.origin_y = 7;
    auto at = [&](double x, double y) {
        const StampPlacement p = place_stamp(tiles, x, y);
        return std::array<int64_t, 3>{p.x, p.y, p.tile};
    };
    using A = std::array<int64_t, 3>;
    // 10.97: round(0.97 * 8) = 8 is the next whole pixel, offset 0: centred at 11.0
    EXPECT_EQ(at(10.97, 20.0), (A{11 - 5, 20 - 7, 0}));
    // 10.5: offset 4 (a half pixel) at pixel 10
    EXPECT_EQ(at(10.5, 20.0), (A{10 - 5, 20 - 7, 4}));
    EXPECT_EQ(at(10.0, 20.5), (A{10 - 5, 20 - 7, 32}));
    EXPECT_EQ(at(10.95, 20.05), (A{11 - 5, 20 - 7, 0}));
    EXPECT_EQ(at(10.9, 20.3), (A{10 - 5, 20 - 7, 2 * 8 + 7}));
    // below zero the fraction is taken from the floor: -0.3 is -1 + 0.7 (offset 6)
    EXPECT_EQ(at(-0.3, -7.9), (A{-1 - 5, -8 - 7, 1 * 8 + 6}));
    // NaN and huge positions saturate and fall outside any raster
    EXPECT_EQ(at(NAN, 0)[0], 0);
    EXPECT_EQ(at(1e12, 0)[0], std::numeric_limits<int32_t>::max());
    EXPECT_EQ(at(-1e12, 0)[0], std::numeric_limits<int32_t>::min());
    EXPECT_EQ(at(INFINITY, 0)[2], 0);
}

TEST(BlitTile, OpaqueCopyTintMaskAndSourceOver) {
    std::vector<uint8_t> target(3 * 4, 0);
    for (size_t i = 0; i < 3; ++i) target[i * 4] = 10, target[i * 4 + 3] = 255;  // opaque dark red
    const BlitWindow window{target.data(), nullptr, 3, 1, 3};
    // an opaque pixel, a half-covered one (premultiplied) and an empty one
    const Raster tile = tile_of(3, 1, {0, 0, 200, 255, 0, 100, 0, 128, 9, 9, 9, 0});
    blit_tile(window, tile, 0, 0, std::nullopt);
    EXPECT_EQ((std::vector<uint8_t>(target.begin(), target.begin() + 4)), (std::vector<uint8_t>{0, 0, 200, 255}));
    // 128 over opaque: inv 127, 10 * 127 / 255 = 4.98 -> 5
    EXPECT_EQ((std::vector<uint8_t>(target.begin() + 4, target.begin() + 8)),
              (std::vector<uint8_t>{5, 100, 0, 255}));
    EXPECT_EQ((std::vector<uint8_t>(target.begin() + 8, target.end())), (std::vector<uint8_t>{10, 0, 0, 255}));

    // tinted: the tile's alpha is the coverage; a colour of alpha 128 over a
    // fully covered pixel of a transparent target gives alpha 128
    std::vector<uint8_t> clear(4, 0);
    const Raster white = tile_of(1, 1, {255, 255, 255, 255});
    blit_tile(BlitWindow{clear.data(), nullptr, 1, 1, 1}, white, 0, 0, Color{255, 0, 100, 128});
    EXPECT_EQ(clear, (std::vector<uint8_t>{128, 0, 50, 128}));
    // the tint ignores the tile's own colour bytes
    std::vector<uint8_t> clear2(4, 0);
    blit_tile(BlitWindow{clear2.data(), nullptr, 1, 1, 1}, tile_of(1, 1, {0, 0, 0, 255}), 0, 0,
              Color{0, 255, 0, 255});
    EXPECT_EQ(clear2, (std::vector<uint8_t>{0, 255, 0, 255}));

    // a mask of 0 skips, 128 halves (also an opaque pixel, which is then blended)
    std::vector<uint8_t> masked(2 * 4, 0);
    const std::vector<uint8_t> mask{0, 128};
    blit_tile(BlitWindow{masked.data(), mask.data(), 2, 1, 2}, tile_of(2, 1, {0, 0, 200, 255, 0, 0, 200, 255}), 0, 0,
              std::nullopt);
    EXPECT_EQ(masked, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 100, 128}));
}

TEST(BlitTile, ClippedToTheWindow) {
    // a 4 x 4 window inside a 6-pixel-wide raster, stride 6: the columns beyond stay untouched
    std::vector<uint8_t> raster(6 * 4 * 4, 0);
    const BlitWindow window{raster.data() + 1 * 4, nullptr, 4, 4, 6};
    const Raster tile = tile_of(3, 3, std::initializer_list<uint8_t>{
        1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255,
        4, 4, 4, 255, 5, 5, 5, 255, 6, 6, 6, 255,
        7, 7, 7, 255, 8, 8, 8, 255, 9, 9, 9, 255});
    auto at = [&](int x, int y) { return raster[(size_t(y) * 6 + x) * 4]; };
    blit_tile(window, tile, -1, -2, std::nullopt);  // only the bottom row's right two pixels show
    EXPECT_EQ(at(1, 0), 8);
    EXPECT_EQ(at(2, 0), 9);
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(1, 1), 0);
    blit_tile(window, tile, 2, 2, std::nullopt);  // the top-left 2 x 2 of the tile
    EXPECT_EQ(at(3, 2), 1);
    EXPECT_EQ(at(4, 3), 5);
    EXPECT_EQ(at(5, 2), 0);  // beyond the window's columns
    // entirely outside, also at the extremes of the coordinate range
    const std::vector<uint8_t> before = raster;
    for (auto [x, y] : {std::pair<int64_t, int64_t>{4, 0}, {0, 4}, {-3, 0}, {0, -3},
                        {std::numeric_limits<int32_t>::max(), 0}, {std::numeric_limits<int32_t>::min(), 0}})
        blit_tile(window, tile, x, y, std::nullopt);
    EXPECT_EQ(raster, before);
}

// Nodes the builders never make: a colour list shorter than the offsets, and
// colours on a node without fill or stroke. Stamped (64) and one by one (63)
// agree with the other exporters: the listed markers are filled in their
// colours, the others are not drawn, whatever the node's own fill.
TEST(RenderMarkers, ColourListsShorterThanTheOffsets) {
    for (size_t count : {63, 64}) {
        for (bool with_fill : {false, true}) {
            MarkersNode node;
            append_marker(node.template_path, "s", 3);
            for (size_t i = 0; i < count; ++i) node.offsets.push_back({10.0 + 10.0 * double(i), 10.0});
            node.colors = std::vector<Color>{{255, 0, 0, 255}, {0, 255, 0, 255}};
            if (with_fill) node.fill = Color{0, 0, 255, 255};
            Scene scene;
            scene.width = 10.0 * double(count) + 20, scene.height = 20;
            scene.nodes.push_back(Node{std::move(node)});
            const auto raster = render_pixmap(scene, 1.0, false);
            ASSERT_TRUE(raster);
            auto at = [&](size_t i) {
                const uint8_t* p = raster->pixels.data() + (size_t(10) * raster->width + 10 + 10 * i) * 4;
                return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
            };
            using A = std::array<uint8_t, 4>;
            EXPECT_EQ(at(0), (A{255, 0, 0, 255})) << count;
            EXPECT_EQ(at(1), (A{0, 255, 0, 255})) << count;
            EXPECT_EQ(at(2), (A{255, 255, 255, 255})) << count << with_fill;
            EXPECT_EQ(at(count - 1), at(2)) << count << with_fill;
        }
    }
}
