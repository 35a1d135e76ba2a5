// Banded renders must give exactly the pixels of the unbanded render: each
// scene here is drawn both ways and compared byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include "render-raster/render.hpp"
#include "scene/scene.hpp"

using namespace tessivor_core;
using namespace tessivor_render_raster;

namespace {

// Device pixels per point; the row length used in the failure message below is lround(width *
// SCALE), so the 400 x 300 pt page gives rows of 800 pixels.
constexpr double SCALE = 2.0;

// Both ways go through render_pixmap_banded: the unbanded one asks for h rows per band, so a
// single band holds every row, and passes no cache; the banded one first builds a RenderCache over
// the whole device rectangle, then draws with the row count banding_for(h) chooses.
std::vector<uint8_t> render(const Scene& scene, bool banded) {
    const auto [w, h] = raster_size(scene.width, scene.height, SCALE);
    // Four bytes per pixel, with the size widened to size_t before it is multiplied.
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    const Transform base{SCALE, 0, 0, SCALE, 0, 0};
    if (banded) {
        RenderCache cache;
        build_render_cache(scene.nodes, base, {0, 0, double(w), double(h)}, cache);
        render_pixmap_banded(scene, pixels, w, h, false, base, banding_for(h).rows_per_band, &cache);
    } else {
        render_pixmap_banded(scene, pixels, w, h, false, base, h, nullptr);
    }
    return pixels;
}

void expect_bands_match(const Scene& scene) {
    const auto whole = render(scene, false);
    const auto banded = render(scene, true);
    ASSERT_EQ(whole.size(), banded.size());
    // `first` is set only when the post-increment sees 0, so it keeps the byte index of the first
    // difference while `differing` counts every differing byte.
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < whole.size(); ++i)
        if (whole[i] != banded[i] && differing++ == 0) first = i;
    // A byte index over 4 gives the pixel, and that over the row length gives its row: byte 6404
    // is pixel 1601, row 2 at 800 pixels a row.
    EXPECT_EQ(differing, 0u) << "first difference at pixel " << first / 4 << " (row "
                             << first / 4 / size_t(std::lround(scene.width * SCALE)) << ")";
    // and the picture is not empty
    size_t drawn = 0;
    // Counts bytes other than 255, so both renders agreeing on a blank image cannot pass.
    for (uint8_t v : whole) drawn += v != 255;
    EXPECT_GT(drawn, 1000u);
}

// A random walk of n points over a 400 x 300 pt page: a dense line whose
// segments cross band borders everywhere.
std::vector<std::array<double, 2>> walk(size_t n, uint32_t seed) {
    // A fixed seed gives the same points for the same n and seed; each step moves up to 6 pt
    // across and 10.2 pt (6 * 1.7) down, clamped to 20 pt beyond each page edge so the line also
    // leaves the page.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> step(-6, 6);
    std::vector<std::array<double, 2>> pts;
    double x = 200, y = 150;
    for (size_t i = 0; i < n; ++i) {
        x = std::clamp(x + step(rng), -20.0, 420.0);
        y = std::clamp(y + step(rng) * 1.7, -20.0, 320.0);
        pts.push_back({x, y});
    }
    return pts;
}

SceneBuilder page() {
    SceneBuilder b;
    b.scene.width = 400;
    b.scene.height = 300;
    return b;
}

}  // namespace

// 1000 rows give 32 bands of 32 rows; 33 rows give 2 bands of 17 rows, the second one holding 16;
// 32 rows stay one band.
TEST(Bands, BandingSplitsRowsIntoAtMost32) {
    EXPECT_EQ(banding_for(1000).bands, 32u);
    EXPECT_EQ(banding_for(1000).rows_per_band, 32u);
    EXPECT_EQ(banding_for(33).bands, 2u);
    EXPECT_EQ(banding_for(33).rows_per_band, 17u);
    EXPECT_EQ(banding_for(32).bands, 1u);
}

// Round k pairs cap k with join k, a width of 1.5 + k and walk seed k + 1.
TEST(Bands, DenseStrokeWithEveryJoinAndCap) {
    const char* joins[] = {"miter", "round", "bevel"};
    const char* caps[] = {"butt", "round", "square"};
    for (int k = 0; k < 3; ++k) {
        SceneBuilder b = page();
        b.add_path(walk(20000, k + 1), Color{20, 60, 200, 255}, 1.5 + k, std::nullopt, false, std::nullopt,
                   caps[k], joins[k], "nonzero");
        // 400,000 is the work at which is_banded starts banding a 1000 x 1000 px frame, so the
        // assertion keeps each scene heavy enough to matter.
        ASSERT_GE(scene_work(b.scene.nodes, Transform{SCALE, 0, 0, SCALE, 0, 0}), 400'000u);
        SCOPED_TRACE(joins[k]);
        expect_bands_match(b.scene);
    }
}

// Dashes must restart in each band at the phase the unbanded stroke reaches there, including the
// round caps of the 7, 3, 1, 3 pattern.
TEST(Bands, DenseDashedStrokeKeepsTheDashPhase) {
    SceneBuilder b = page();
    b.add_path(walk(20000, 7), Color{200, 30, 30, 200}, 2.0, std::nullopt, true, std::vector<float>{7, 3, 1, 3},
               "round", "miter", "nonzero");
    b.add_path(walk(3000, 8), Color{0, 0, 0, 255}, 0.7, std::nullopt, false, std::vector<float>{2.5f, 0.5f}, "butt",
               "round", "nonzero");
    expect_bands_match(b.scene);
}

// The walk's even-odd fill crosses itself thousands of times.
TEST(Bands, FilledPolygonsWithLongEdges) {
    SceneBuilder b = page();
    b.add_path(walk(5000, 11), std::nullopt, 1.0, Color{40, 160, 40, 160}, true, std::nullopt, "butt", "round",
               "evenodd");
    std::vector<std::array<double, 2>> star;
    for (int i = 0; i < 41; ++i) {
        // Stepping 17/41 of a turn, with 17 and 41 sharing no factor, visits all 41 vertices once:
        // a star whose long edges span most of the page's rows.
        const double a = i * 2 * M_PI * 17 / 41;
        star.push_back({200 + 190 * std::cos(a), 150 + 145 * std::sin(a)});
    }
    b.add_path(star, Color{0, 0, 0, 255}, 0.8, Color{250, 200, 0, 120}, true, std::nullopt, "butt", "miter",
               "nonzero");
    expect_bands_match(b.scene);
}

TEST(Bands, ClippedTranslucentNestedGroups) {
    SceneBuilder b = page();
    // A rotated, scaled group at a fractional offset and 0.6 opacity holds a translucent fill and
    // a second group.
    b.begin_group(0.9, 0.3, -0.3, 0.9, 101.37, 33.71, std::nullopt, 0.6f, std::array<double, 3>{110, 110, 100});
    b.add_path(walk(8000, 3), Color{0, 90, 0, 255}, 1.2, Color{255, 0, 0, 90}, false, std::nullopt, "round", "round",
               "nonzero");
    // Clip edges at fractional points fall inside device pixels, so partial coverage at the clip
    // is compared across bands too.
    b.begin_group(1, 0, 0, 1, 13.3, 7.9, std::array<double, 4>{10.25, 20.5, 150.3, 90.7}, 0.5f, std::nullopt);
    b.add_path(walk(8000, 4), Color{0, 0, 200, 255}, 3, std::nullopt, false, std::vector<float>{5, 5}, "butt", "miter",
               "nonzero");
    b.end_group();
    b.end_group();
    expect_bands_match(b.scene);
}

TEST(Bands, ImagesScaledAndRotated) {
    SceneBuilder b = page();
    std::vector<uint8_t> rgba;
    // A 53 x 37 gradient whose alpha runs from 128 to 236 down the rows, drawn once on the page
    // and once in a rotated, clipped, translucent group.
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 53; ++x)
            rgba.insert(rgba.end(), {uint8_t(x * 4), uint8_t(y * 6), uint8_t(255 - x * 4), uint8_t(128 + y * 3)});
    b.add_image(rgba, 53, 37, 10.3, 12.7, 250.1, 180.9, false, true);
    b.begin_group(0.8, -0.5, 0.5, 0.8, 150.5, 140.25, std::array<double, 4>{0, 0, 120, 70}, 0.75f, std::nullopt);
    b.add_image(rgba, 53, 37, 0, 0, 160, 100, true, false);
    b.end_group();
    b.add_path(walk(20000, 5), Color{0, 0, 0, 255}, 0.5, std::nullopt, false, std::nullopt, "butt", "round",
               "nonzero");
    expect_bands_match(b.scene);
}

TEST(Bands, WorkEstimateDecidesTheBanding) {
    const Transform s2{2, 0, 0, 2, 0, 0};
    // a path: device height times element count
    SceneBuilder b = page();
    // The points span y 10 to 60, 50 pt or 100 px at scale 2, times 3 elements: 300.
    b.add_path({{0, 10}, {50, 60}, {100, 30}}, Color{0, 0, 0, 255}, 1, std::nullopt, false, std::nullopt, "butt",
               "round", "nonzero");
    EXPECT_EQ(scene_work(b.scene.nodes, s2), 100u * 3);
    // an empty path counts a height of 1 per element (none here)
    b.scene.nodes.clear();
    b.add_path({}, Color{0, 0, 0, 255}, 1, std::nullopt, false, std::nullopt, "butt", "round", "nonzero");
    EXPECT_EQ(scene_work(b.scene.nodes, s2), 0u);
    // an image: device area
    b.scene.nodes.clear();
    b.add_image(std::vector<uint8_t>(16, 255), 2, 2, 0, 0, 40, 40, false, false);
    // 40 x 40 pt at scale 2 is 80 x 80 px.
    EXPECT_EQ(scene_work(b.scene.nodes, s2), 80u * 80);
    // a group composes its matrix
    b.scene.nodes.clear();
    b.begin_group(3, 0, 0, 3, 0, 0, std::nullopt, 0.5f, std::nullopt);
    b.add_image(std::vector<uint8_t>(16, 255), 2, 2, 0, 0, 40, 40, false, false);
    b.end_group();
    // The group's scale of 3 times the base 2 gives 6: 240 x 240 px.
    EXPECT_EQ(scene_work(b.scene.nodes, s2), 240u * 240);
    // markers: template area (at least 1 x 1) times count
    MarkersNode m;
    m.template_path = {MoveTo{{-2, -1}}, LineTo{{2, 1}}};
    m.offsets.resize(10);
    // The template spans 4 x 2 pt, 8 x 4 px at scale 2, times 10 offsets: 320.
    EXPECT_EQ(scene_work({Node{m}}, s2), 8u * 4 * 10);
    // text: |d| x size per glyph
    TextNode t;
    GlyphRun run;
    run.size = 12;
    run.glyphs.resize(5);
    t.runs.push_back(run);
    // Size 12 times 2 is 24 per glyph, times 5 glyphs: 120.
    EXPECT_EQ(scene_work({Node{t}}, s2), 24u * 5);
    // a small path on a 1000 x 1000 px page stays far below the banding threshold
    b.scene.nodes.clear();
    b.add_path(walk(100, 1), Color{0, 0, 0, 255}, 1, std::nullopt, false, std::nullopt, "butt", "round", "nonzero");
    // At scale 2.5 the page is 1000 x 1000 px, the size the 400,000 threshold is checked against
    // below.
    EXPECT_LT(scene_work(b.scene.nodes, Transform{2.5, 0, 0, 2.5, 0, 0}), 400'000u);
}

TEST(Bands, ManySmallPathsAndMarkersAcrossBandBorders) {
    SceneBuilder b = page();
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> ux(-10, 410), uy(-10, 310), size(0.5, 12);
    for (int i = 0; i < 8000; ++i) {
        const double x = ux(rng), y = uy(rng), s = size(rng);
        // 8000 triangles of 0.5 to 12 pt, stroked and filled, joins alternating between miter and
        // round, scattered past every page edge.
        b.add_path({{x, y}, {x + s, y + s * 0.2}, {x + s * 0.3, y + s}}, Color{0, 0, 0, 255}, s * 0.4,
                   Color{uint8_t(i % 256), 100, 200, 150}, true, std::nullopt, "butt", i % 2 ? "miter" : "round",
                   "nonzero");
    }
    MarkersNode m;
    m.template_path = circle_path(0, 0, 3, 0.05);
    for (int i = 0; i < 500; ++i) m.offsets.push_back({ux(rng), uy(rng)});
    m.fill = Color{255, 0, 0, 120};
    m.stroke = Stroke{std::nullopt, 1.5, Color{0, 0, 0, 255}, LineCap::Butt, LineJoin::Miter};
    b.scene.nodes.push_back(Node{m});
    ASSERT_GE(scene_work(b.scene.nodes, Transform{SCALE, 0, 0, SCALE, 0, 0}), 400'000u);
    expect_bands_match(b.scene);
}

TEST(Frame, SizeLimitsAndScaleFallback) {
    // 50,000 x 20,000 px at 4 bytes is exactly 4e9 bytes and is allowed; 31,623 squared at 4 bytes
    // passes it.
    EXPECT_FALSE(raster_size_error(50'000, 20'000));  // exactly 4e9 bytes
    EXPECT_FALSE(raster_size_error(31'622, 31'622));
    EXPECT_EQ(*raster_size_error(31'623, 31'623),
              "raster would be 31623 x 31623 px (4.0 GB, limit 4 GB); reduce the figure size or the dpi");
    // This single row is refused with its own message though its bytes stay under 4e9, while a row
    // of 536,870,911 px is accepted.
    EXPECT_EQ(*raster_size_error(600'000'000, 1), "cannot allocate a 600000000 x 1 px raster");
    EXPECT_FALSE(raster_size_error(536'870'911, 1));
    // Zero, negative and non-finite scales still render, at the scene's own 7 x 5 size.
    for (double scale : {0.0, -1.0, double(NAN), double(INFINITY)}) {
        Scene scene;
        scene.width = 7;
        scene.height = 5;
        const auto r = render_pixmap(scene, scale, false);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->width, 7u);
        EXPECT_EQ(r->height, 5u);
    }
    // One band of 32 rows is never banded, however great the work; a frame under 250,000 pixels is
    // not banded either.
    EXPECT_FALSE(is_banded(100'000, 32, UINT64_MAX));   // 32 rows: one band
    EXPECT_TRUE(is_banded(1000, 1000, 400'000));
    EXPECT_FALSE(is_banded(1000, 1000, 399'999));
    EXPECT_FALSE(is_banded(499, 500, UINT64_MAX));      // under 250,000 pixels
}

TEST(Bands, GlyphRunsAcrossBandBorders) {
    std::ifstream in(TESSIVOR_FONT_DIR "LiberationSans-Regular.ttf", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Stops the test if the font is missing, instead of comparing two renders without text.
    ASSERT_FALSE(bytes.empty());
    const FontData font{share(std::move(bytes)), 0};
    SceneBuilder b = page();
    std::mt19937 rng(4);
    for (int line = 0; line < 40; ++line) {
        TextNode text;
        text.x = 5;
        text.y = 8 + line * 7.3;
        text.color = Color{uint8_t(line * 6), 0, 80, 255};
        GlyphRun run;
        run.font = font;
        run.size = 6 + float(line % 5) * 3;
        for (int i = 0; i < 60; ++i)
            run.glyphs.push_back(PositionedGlyph{float(i) * run.size * 0.55f, float(int(rng() % 7) - 3), 0, 0,
                                                 uint16_t(36 + rng() % 60)});
        text.runs.push_back(run);
        b.push_node(Node{text});
    }
    b.begin_group(0.8, 0.6, -0.6, 0.8, 150, 20, std::nullopt, 0.7f, std::nullopt);
    TextNode big;
    big.x = 10;
    big.y = 120;
    big.color = Color{0, 0, 0, 255};
    GlyphRun run;
    run.font = font;
    // Large glyphs in a rotated, translucent group.
    run.size = 90;
    for (int i = 0; i < 3; ++i) run.glyphs.push_back(PositionedGlyph{float(i) * 55, 0, 0, 0, uint16_t(43 + i)});
    big.runs.push_back(run);
    b.push_node(Node{big});
    b.end_group();
    expect_bands_match(b.scene);
}

TEST(Bands, ManySmallTranslucentGroupsAcrossBandBorders) {
    std::ifstream in(TESSIVOR_FONT_DIR "LiberationSans-Bold.ttf", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const FontData font{share(std::move(bytes)), 0};
    SceneBuilder b = page();
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> ux(-10, 410), uy(-10, 310), unit(0, 1);
    for (int i = 0; i < 600; ++i) {
        const double x = ux(rng), y = uy(rng);
        std::optional<std::array<double, 4>> clip;
        // Clips repeat every 3 groups and contents every 4, so over 12 groups each kind of content
        // appears both clipped and unclipped.
        if (i % 3 == 0) clip = std::array<double, 4>{-3, -3, 9, 9};
        // Each group sits at a random spot, partly off the page, with an opacity from 0.3 to 0.9.
        b.begin_group(1, 0, 0, 1, x, y, clip, float(0.3 + 0.6 * unit(rng)), std::nullopt);
        switch (i % 4) {
        case 0:
            b.add_path({{0, 0}, {8, 1}, {1, 6}}, Color{0, 0, 0, 255}, 1 + 3 * unit(rng), std::nullopt, false,
                       std::nullopt, "square", "miter", "nonzero");
            break;
        case 1: {
            TextNode text;
            text.color = Color{120, 0, 0, 255};
            GlyphRun run;
            run.font = font;
            run.size = 14;
            run.glyphs.push_back(PositionedGlyph{0, 0, 0, 0, uint16_t(36 + i % 50)});
            text.runs.push_back(run);
            b.push_node(Node{text});
            break;
        }
        case 2:
            b.add_image(std::vector<uint8_t>(4 * 9, 200), 3, 3, 0, 0, 6, 6, false, false);
            break;
        default: {
            MarkersNode m;
            m.template_path = circle_path(0, 0, 2, 0.05);
            m.offsets = {{0, 0}, {5, 3}, {-4, 6}};
            m.fill = Color{0, 0, 255, 255};
            m.stroke = Stroke{std::nullopt, 1, Color{0, 0, 0, 255}, LineCap::Butt, LineJoin::Miter};
            b.push_node(Node{m});
        }
        }
        b.end_group();
    }
    expect_bands_match(b.scene);
}
