// Shaping against HarfBuzz's own hb-shape, and the segmenting of fallback
// shaping, on the built-in faces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/error.hpp"
#include "text/builtin_fonts.hpp"
#include "text/shape.hpp"

using namespace tessivor_text;
using tessivor_core::GlyphRun;

namespace {

// One glyph as hb-shape prints it: glyph id, cluster, x and y offsets and x advance, in font
// units; the y advance is read but not kept.
struct HbGlyph {
    int g, cl, dx, dy, ax;
};

std::string temp_file(std::span<const uint8_t> bytes) {
    // mkstemp fills in the XXXXXX; the caller removes the file afterwards.
    char name[] = "/tmp/tessivor-shape-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    return name;
}

// hb-shape's glyphs for the text, left to right, or nothing without hb-shape.
std::optional<std::vector<HbGlyph>> hb_shape(BuiltinFont font, const std::string& text) {
    // A nonzero exit status means hb-shape cannot be run, and the caller skips the test.
    if (std::system("hb-shape --version >/dev/null 2>&1") != 0) return std::nullopt;
    std::string font_path = temp_file(builtin_font_bytes(font));
    std::string text_path = temp_file({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    // Clusters as UTF-8 byte offsets, numeric glyph ids and a forced left-to-right direction match
    // how shape_text reports its runs.
    std::string cmd = "hb-shape --utf8-clusters --no-glyph-names --direction=ltr --output-format=json --text-file=" + text_path +
                      " " + font_path;
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    pclose(pipe);
    unlink(font_path.c_str());
    unlink(text_path.c_str());
    // One {"g":..,"cl":..,"dx":..,"dy":..,"ax":..,"ay":..} object per glyph.
    std::vector<HbGlyph> glyphs;
    // Finds each glyph object in the JSON; one that does not fill all six fields is left out,
    // which then shows as a count mismatch.
    for (size_t at = out.find("{\"g\":"); at != std::string::npos; at = out.find("{\"g\":", at + 1)) {
        HbGlyph g;
        int ay;
        if (std::sscanf(out.c_str() + at, "{\"g\":%d,\"cl\":%d,\"dx\":%d,\"dy\":%d,\"ax\":%d,\"ay\":%d}", &g.g, &g.cl,
                        &g.dx, &g.dy, &g.ax, &ay) == 6)
            glyphs.push_back(g);
    }
    return glyphs;
}

void expect_matches_hb_shape(BuiltinFont which, const std::string& text, float size, float upem) {
    std::optional<std::vector<HbGlyph>> expected = hb_shape(which, text);
    if (!expected) GTEST_SKIP() << "hb-shape is not installed";
    GlyphRun run = shape_text(builtin_face(which), text, size);
    ASSERT_EQ(run.glyphs.size(), expected->size()) << text;
    // Font units become size units by size / upem. x is the pen, summed from this run's own
    // advances, plus the scaled dx; y is the scaled dy negated, because positive dy raises a
    // glyph.
    float scale = size / upem, pen = 0;
    for (size_t i = 0; i < expected->size(); ++i) {
        const HbGlyph& e = (*expected)[i];
        const tessivor_core::PositionedGlyph& g = run.glyphs[i];
        EXPECT_EQ(g.glyph_id, e.g) << text << " glyph " << i;
        EXPECT_EQ(g.cluster, uint32_t(e.cl)) << text << " glyph " << i;
        EXPECT_EQ(g.advance, float(e.ax) * scale) << text << " glyph " << i;
        EXPECT_EQ(g.x, pen + float(e.dx) * scale) << text << " glyph " << i;
        EXPECT_EQ(g.y, -(0.0f + float(e.dy) * scale)) << text << " glyph " << i;
        pen = pen + g.advance;
    }
    EXPECT_EQ(run.text, text);
    EXPECT_EQ(run.size, size);
}

const FontData& liberation() {
    // Built once on first use and shared by every test below.
    static const FontData f = builtin_face(BuiltinFont::LiberationSansRegular);
    return f;
}

}  // namespace

TEST(ShapeText, MatchesHbShape) {
    expect_matches_hb_shape(BuiltinFont::LiberationSansRegular, "Hello, World! AVA To", 12.5f, 2048);
    expect_matches_hb_shape(BuiltinFont::LiberationSansBoldItalic, "Quartz 0.5 µm²", 9.0f, 2048);
    expect_matches_hb_shape(BuiltinFont::StixTwoMath, "x+y=z", 17.0f, 1000);
}

TEST(ShapeText, Ligature) {
    expect_matches_hb_shape(BuiltinFont::FiraMath, "office", 10.0f, 1000);
    GlyphRun run = shape_text(fira_math_font(), "office", 10.0f);
    // Six letters give fewer than six glyphs only if a ligature formed.
    EXPECT_LT(run.glyphs.size(), 6u);  // "ffi" or "fi" became one glyph
}

TEST(ShapeText, MarkRaisedAboveBaselineHasNegativeY) {
    // Over a capital the mark is raised (+340 units), over x it is lowered.
    expect_matches_hb_shape(BuiltinFont::LiberationSansRegular, "X\u0302 x\u0301", 20.0f, 2048);
    GlyphRun run = shape_text(liberation(), "X\u0302 x\u0301", 20.0f);
    ASSERT_EQ(run.glyphs.size(), 5u);
    // The mark over X has dy = +340 units, so y = -340 × 20 / 2048 = -3.3203125.
    EXPECT_EQ(run.glyphs[1].y, -340.0f * (20.0f / 2048.0f));
    EXPECT_GT(run.glyphs[4].y, 0.0f);
}

TEST(ShapeText, RightToLeftTextKeepsLogicalOrder) {
    expect_matches_hb_shape(BuiltinFont::LiberationSansRegular, "\u05e9\u05dc\u05d5\u05dd", 12.0f, 2048);
    GlyphRun run = shape_text(liberation(), "\u05e9\u05dc\u05d5\u05dd", 12.0f);
    ASSERT_EQ(run.glyphs.size(), 4u);
    // Each Hebrew letter is two bytes of UTF-8, so clusters must be 0, 2, 4, 6, in logical order,
    // not visual.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(run.glyphs[i].cluster, 2 * i);
}

TEST(ShapeText, EmptyText) {
    GlyphRun run = shape_text(liberation(), "", 12.0f);
    EXPECT_TRUE(run.glyphs.empty());
    EXPECT_EQ(run.text, "");
    EXPECT_EQ(run.font.identity(), liberation().identity());
    // The run still carries its text and font; the only thing asked of its total advance is that
    // the sign bit be set.
    EXPECT_TRUE(std::signbit(total_advance(run)));
}

TEST(ShapeText, GarbageBytesAreAnInternalError) {
    // Bytes that are no font, and a face index past the file's only face, both throw
    // InternalError.
    FontData garbage{tessivor_core::share(std::vector<uint8_t>(1000, 7)), 0};
    EXPECT_THROW(shape_text(garbage, "abc", 12.0f), tessivor_core::InternalError);
    FontData wrong_index{liberation().data, 1};
    EXPECT_THROW(shape_text(wrong_index, "abc", 12.0f), tessivor_core::InternalError);
}

// ---------------------------------------------------------------- fallback

namespace {

// Fallback order: Fira Math is tried before the symbol subset.
std::vector<FontData> chain() { return {fira_math_font(), math_symbol_font()}; }

// The face of each run: 0 primary (Liberation Sans), 1 Fira Math, 2 the symbol subset.
std::vector<int> faces_of(const std::vector<GlyphRun>& runs) {
    // Any face outside the three known ones shows as -1.
    std::vector<int> out;
    for (const GlyphRun& r : runs)
        out.push_back(r.font.identity() == liberation().identity()       ? 0
                      : r.font.identity() == fira_math_font().identity() ? 1
                      : r.font.identity() == math_symbol_font().identity() ? 2
                                                                          : -1);
    return out;
}

std::vector<std::string> texts_of(const std::vector<GlyphRun>& runs) {
    std::vector<std::string> out;
    for (const GlyphRun& r : runs) out.push_back(r.text);
    return out;
}

}  // namespace

TEST(ShapeWithFallback, CoveredTextIsOneRun) {
    std::vector<GlyphRun> runs = shape_with_fallback(liberation(), chain(), "Axis label 12", 10.0f);
    ASSERT_EQ(runs.size(), 1u);
    // The last glyph's cluster is 12, the byte offset of the final "2", so one run covers the
    // whole 13-byte text.
    EXPECT_EQ(runs[0].glyphs.back().cluster, 12u);
    std::vector<GlyphRun> empty = shape_with_fallback(liberation(), chain(), "", 10.0f);
    // Empty text still yields one run, with no glyphs.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty[0].glyphs.empty());
}

TEST(ShapeWithFallback, ThreeRunsOnOnePen) {
    // U+2200 is in Fira Math, not in Liberation Sans.
    std::vector<GlyphRun> runs = shape_with_fallback(liberation(), chain(), "a\u2200b", 10.0f);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(faces_of(runs), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(texts_of(runs), (std::vector<std::string>{"a", "\u2200", "b"}));
    float a = shape_text(liberation(), "a", 10.0f).glyphs[0].advance;
    float forall = shape_text(fira_math_font(), "\u2200", 10.0f).glyphs[0].advance;
    // The runs share one pen: the second starts after the advance of "a", the third after "a" plus
    // the forall sign.
    EXPECT_EQ(runs[1].glyphs[0].x, a);
    EXPECT_EQ(runs[2].glyphs[0].x, forall + a);
    // Clusters restart at 0 in each run, counted in bytes of that run's own text.
    for (const GlyphRun& r : runs) EXPECT_EQ(r.glyphs[0].cluster, 0u);
}

TEST(ShapeWithFallback, SegmentsFollowTheFaceOfEachCharacter) {
    struct Case {
        const char* text;
        std::vector<std::string> texts;
        std::vector<int> faces;
    } cases[] = {
        // A space between two fallback characters stays in their segment.
        {"a\u2200 \u2200b", {"a", "\u2200 \u2200", "b"}, {0, 1, 0}},
        // A leading space is set in the primary face.
        {" \u2200", {" ", "\u2200"}, {0, 1}},
        // The second fallback, when the first lacks the character.
        {"x\u2a00\u2200", {"x", "\u2a00", "\u2200"}, {0, 2, 1}},
        // A character no face has stays with its primary-face neighbours.
        {"a\ue000b\u2200", {"a\ue000b", "\u2200"}, {0, 1}},
        // Controls and whitespace inherit the face before them.
        {"\u2200\t\n\u00a0x", {"\u2200\t\n\u00a0", "x"}, {1, 0}},
    };
    // Besides texts and faces, each case checks that every run starts where the previous runs'
    // total advance left the pen; runs with no glyphs are skipped.
    for (const Case& c : cases) {
        std::vector<GlyphRun> runs = shape_with_fallback(liberation(), chain(), c.text, 10.0f);
        EXPECT_EQ(texts_of(runs), c.texts) << c.text;
        EXPECT_EQ(faces_of(runs), c.faces) << c.text;
        float pen = 0;
        for (const GlyphRun& r : runs) {
            if (r.glyphs.empty()) continue;
            EXPECT_EQ(r.glyphs[0].x, pen) << c.text;
            pen = total_advance(r) + pen;
        }
    }
}
