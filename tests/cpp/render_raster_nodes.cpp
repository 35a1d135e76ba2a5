// Conversions of the node drawing: image sizing, premultiplication, rasteriser
// paths and strokes, glyph outlines.
#include <stdexcept>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "base/error.hpp"
#include "render-raster/draw.hpp"
#include "render-raster/glyphs.hpp"
#include "render-raster/path.hpp"
#include "render-raster/rasterize.hpp"
#include "render-raster/render.hpp"

using namespace tessivor_core;
using namespace tessivor_render_raster;

namespace {

// Builds an image node whose pixels are all 255, so only the native size (w, h) and the drawn
// extent (x1 = rw, y1 = rh) affect the tests; the size_t cast keeps w * h * 4 from wrapping in 32
// bits.
ImageNode image_node(uint32_t w, uint32_t h, double rw, double rh) {
    ImageNode n;
    n.image.width = w;
    n.image.height = h;
    n.image.rgba = share(std::vector<uint8_t>(size_t(w) * h * 4, 255));
    n.x1 = rw;
    n.y1 = rh;
    return n;
}

// Reads the whole fixture font as face 0; a file that cannot be opened yields no bytes, so the
// empty check reports a missing fixture by name instead of failing later inside the font parser.
FontData font_file(const char* name) {
    std::ifstream in(std::string(TESSIVOR_FONT_DIR) + name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) throw std::runtime_error(std::string("missing fixture font ") + name);
    return FontData{share(std::move(bytes)), 0};
}

}  // namespace

// Each row gives native pixels, drawn extent and expected device pixels under the identity
// transform; the rows show each axis decided on its own, e.g. 600 x 1000 keeps 600 across but
// falls back to the native 100 down, and 5000 x 5000 is cut to 4000.
TEST(DeviceImageSize, Table) {
    const Transform id;
    using P = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(device_image_size(image_node(100, 100, 600, 700), id), (P{600, 700}));
    EXPECT_EQ(device_image_size(image_node(100, 100, 900, 90), id), (P{100, 90}));
    EXPECT_EQ(device_image_size(image_node(100, 100, 600, 1000), id), (P{600, 100}));
    EXPECT_EQ(device_image_size(image_node(1000, 1000, 5000, 5000), id), (P{4000, 4000}));
    // A zero drawn width gives the native size on both axes, even though the drawn height of 50 is
    // valid.
    EXPECT_EQ(device_image_size(image_node(100, 100, 0, 50), id), (P{100, 100}));     // zero width: native
    EXPECT_EQ(device_image_size(image_node(0, 10, 50, 50), id), (P{0, 10}));
    EXPECT_EQ(device_image_size(image_node(10, 10, NAN, 50), id), (P{10, 10}));
    // A drawn extent below one pixel (0.3 x 0.2) is raised to 1 x 1, never 0.
    EXPECT_EQ(device_image_size(image_node(10, 10, 0.3, 0.2), id), (P{1, 1}));        // at least 1
    // a rotated transform measures the device extent along each image axis
    const Transform rot{0, 2, -2, 0, 0, 0};
    // The transform maps image x onto device y with scale 2, so 30 across becomes 60 device pixels
    // and 40 down becomes 80.
    EXPECT_EQ(device_image_size(image_node(100, 100, 30, 40), rot), (P{60, 80}));
}

TEST(ImagePixmap, PremultipliesAndRejectsMalformedBuffers) {
    ImageData img;
    img.width = 2;
    img.height = 1;
    img.rgba = share(std::vector<uint8_t>{200, 100, 50, 128, 255, 255, 255, 0});
    const auto r = image_pixmap(img, 2, 1);
    ASSERT_TRUE(r);
    // Colour is scaled by alpha / 255: 200 * 128 / 255 = 100.4 gives 100, 100 gives 50.2 so 50,
    // and 50 gives 25.1 so 25; alpha 0 zeroes the whole pixel.
    EXPECT_EQ(r->pixels, (std::vector<uint8_t>{100, 50, 25, 128, 0, 0, 0, 0}));
    img.rgba = share(std::vector<uint8_t>(7, 1));
    // Seven bytes cannot hold a 2 x 1 RGBA image, which needs 8, so the buffer is refused rather
    // than read short.
    EXPECT_FALSE(image_pixmap(img, 2, 1));
    EXPECT_FALSE(image_pixmap(img, 0, 1));
}

TEST(FloatPath, BuilderRules) {
    EXPECT_FALSE(to_float_path({}));
    EXPECT_FALSE(to_float_path({MoveTo{{1, 2}}}));
    EXPECT_FALSE(to_float_path({MoveTo{{1, 2}}, LineTo{{NAN, 2}}}));
    // 1e39 is above the largest 32-bit float, so the converted coordinate is infinite and the
    // whole path is refused, like NaN.
    EXPECT_FALSE(to_float_path({MoveTo{{1, 2}}, LineTo{{1e39, 2}}}));  // infinite as a 32-bit float
    // a move after a move replaces it; a trailing move is dropped
    auto p = to_float_path({MoveTo{{1, 2}}, MoveTo{{3, 4}}, LineTo{{5, 6}}, MoveTo{{7, 8}}});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->verbs, (std::vector<Verb>{Verb::Move, Verb::Line}));
    // The first point is 3 and not 1 because the second move replaced the first.
    EXPECT_EQ(p->points[0].x, 3.0f);
    // a line after a close starts a subpath at the closed one's start; a second close is ignored
    p = to_float_path({MoveTo{{1, 1}}, LineTo{{5, 1}}, ClosePath{}, ClosePath{}, LineTo{{5, 5}}});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->verbs, (std::vector<Verb>{Verb::Move, Verb::Line, Verb::Close, Verb::Move, Verb::Line}));
    // points[2] is the implied move back to (1, 1); a close adds a verb but no point.
    EXPECT_EQ(p->points[2].x, 1.0f);
    // coordinates are rounded to 32-bit floats
    p = to_float_path({MoveTo{{0.1, 0}}, LineTo{{1, 1}}});
    EXPECT_EQ(p->points[0].x, 0.1f);
}

TEST(RasterStroke, PenAndDashPattern) {
    Stroke s;
    s.width = 2.5;
    s.join = LineJoin::Miter;
    s.dash = std::vector<float>{3, 2, 1};
    const Path line{MoveTo{{0, 0}}, LineTo{{100, 0}}};
    const RasterStroke r = to_raster_stroke(s, line);
    EXPECT_EQ(r.width, 2.5f);
    // The miter limit was never set on the pen, yet the raster stroke carries 4.
    EXPECT_EQ(r.miter_limit, 4.0f);
    EXPECT_EQ(r.dash, (std::vector<float>{3, 2, 1, 3, 2, 1}));  // the drawing rules' pattern
    EXPECT_TRUE(to_raster_stroke(s).dash.empty());                // the pen alone
}

TEST(Glyphs, OutlinesOfTrueTypeAndCffFaces) {
    for (const char* name : {"LiberationSans-Regular.ttf", "FiraMath-Regular.otf"}) {
        const GlyphOutlines outlines(font_file(name));
        GlyphPen pen;
        pen.origin_x = 10;
        pen.origin_y = 100;
        outlines.draw(36, 20, pen);  // some letter
        auto path = pen.builder.finish();
        ASSERT_TRUE(path) << name;
        float top = 1e9, bottom = -1e9;
        for (const PointF& p : path->points) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        // With y pointing down on the page, the glyph's top lies above the origin at 100, and the
        // next check keeps it within the 20 units of the font size.
        EXPECT_LT(top, 100) << name;  // y up in the font, down on the page
        EXPECT_GT(top, 100 - 20) << name;
        GlyphBox box;
        ASSERT_TRUE(outlines.box(36, 20, box));
        // box.y1 is the glyph's top in the font's y-up space, so on the page it sits at origin_y -
        // y1; the tolerance absorbs float rounding of the outline points.
        EXPECT_NEAR(100 - box.y1, top, 0.05) << name;
    }
}

TEST(Glyphs, UnreadableFontBytesAreAnInternalError) {
    FontData junk{share(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}), 0};
    try {
        GlyphOutlines outlines(junk);
        // Reached only if the constructor did not throw.
        FAIL();
    } catch (const InternalError& e) {
        // rfind with position 0 matches only at the start, so this checks that the message begins
        // with the phrase.
        EXPECT_EQ(std::string(e.what()).rfind("invalid font data", 0), 0u);
    }
}

TEST(Glyphs, YOffsetMovesTheGlyphUp) {
    // a glyph at y = -5 in a node whose baseline is y = 100 has its origin at 95
    auto top_row = [](float gy) {
        Scene scene;
        scene.width = scene.height = 200;
        TextNode text;
        text.x = 20;
        text.y = 100;
        text.color = Color{0, 0, 0, 255};
        GlyphRun run;
        run.font = font_file("LiberationSans-Regular.ttf");
        run.size = 50;
        run.glyphs.push_back(PositionedGlyph{0, gy, 30, 0, 43});  // "H"
        text.runs.push_back(run);
        scene.nodes.push_back(Node{text});
        // Returns the first row whose alpha passes 128, or -1 when nothing was drawn; at scale 1.0
        // a row is one unit.
        const Raster r = *render_pixmap(scene, 1.0, true);
        for (uint32_t y = 0; y < r.height; ++y)
            for (uint32_t x = 0; x < r.width; ++x)
                if (r.pixels[(size_t(y) * r.width + x) * 4 + 3] > 128) return int(y);
        return -1;
    };
    const int base = top_row(0);
    // The glyph must be drawn and must not start on row 0, otherwise a shift of 5 rows upward
    // could not be seen.
    ASSERT_GT(base, 0);
    EXPECT_EQ(top_row(-5), base - 5);
}
