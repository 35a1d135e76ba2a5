// What each glyph of a run stands for in extracted text, for glyph lists that
// shaping with the fonts at hand rarely makes: clusters of more glyphs than
// characters, clusters that go backwards, hidden default-ignorable characters
// at either end; and XML text of the metadata packet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render-pdf/glyph_text.hpp"
#include "render-pdf/metadata.hpp"

using namespace tessivor_render_pdf;

namespace {

// A glyph: its id, the byte range of the text it comes from, its advance (em).
PdfGlyph glyph(uint16_t id, uint32_t start, uint32_t end, float advance = 0.5f) {
    PdfGlyph g;
    g.id = id;
    g.text_start = start;
    g.text_end = end;
    g.x_advance = advance;
    return g;
}

struct Expected {
    std::string text;
    bool outline;
};

void expect(const std::vector<PdfGlyph>& glyphs, std::string_view text, const std::vector<Expected>& expected) {
    const std::vector<GlyphText> got = glyph_texts(glyphs, text);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].text, expected[i].text) << "glyph " << i;
        EXPECT_EQ(got[i].outline, expected[i].outline) << "glyph " << i;
    }
}

}  // namespace

TEST(PdfGlyphText, ClusterCharactersAreDealtOutInOrder) {
    // "fi" as one ligature; "é" as e and a mark sharing its cluster: e takes é, and the
    // mark, standing for nothing without room, is drawn as a shape.
    expect({glyph(5, 0, 2), glyph(6, 2, 2), glyph(7, 2, 4, 0)}, "fi\xC3\xA9",
           {{"fi", false}, {"\xC3\xA9", false}, {"", true}});
    // Two glyphs, two characters in one cluster (a base and its mark): one each.
    expect({glyph(5, 0, 0), glyph(6, 0, 3, 0)}, "a\xCC\x81", {{"a", false}, {"\xCC\x81", false}});
    // Three characters, two glyphs: the last glyph takes the rest.
    expect({glyph(5, 0, 0), glyph(6, 0, 3)}, "abc", {{"a", false}, {"bc", false}});
    // A glyph standing for nothing that takes room stays in the text.
    expect({glyph(5, 0, 0), glyph(6, 0, 1)}, "a", {{"a", false}, {"", false}});
    // A cluster going backwards leaves the glyph before it nothing of its own.
    expect({glyph(5, 0, 3), glyph(6, 3, 3, 0), glyph(7, 1, 4)}, "abcd",
           {{"abc", false}, {"", true}, {"bcd", false}});
}

TEST(PdfGlyphText, ControlCharactersAndBrokenUtf8ReadAsReplacementCharacters) {
    expect({glyph(1, 0, 1), glyph(0, 1, 2), glyph(0, 2, 3), glyph(2, 3, 4), glyph(0, 4, 5)},
           std::string("a\0\tb\xFF", 5),
           {{"a", false}, {"\xEF\xBF\xBD", false}, {"\xEF\xBF\xBD", false}, {"b", false}, {"\xEF\xBF\xBD", false}});
}

TEST(PdfGlyphText, NotdefStandsForItsCharacterInTheText) {
    expect({glyph(3, 0, 1), glyph(0, 1, 5)}, "a\xF4\x8F\xBF\xBD", {{"a", false}, {"\xF4\x8F\xBF\xBD", false}});
}

TEST(PdfGlyphText, NoncharactersFFFEAndFFFFReadAsReplacementCharacters) {
    // U+FFFE and U+FFFF; U+FFFD and U+10FFFF stay as they are.
    expect({glyph(0, 0, 3), glyph(0, 3, 6), glyph(0, 6, 9), glyph(0, 9, 13)},
           "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD\xF4\x8F\xBF\xBF",
           {{"\xEF\xBF\xBD", false}, {"\xEF\xBF\xBD", false}, {"\xEF\xBF\xBD", false}, {"\xF4\x8F\xBF\xBF", false}});
}

TEST(PdfGlyphText, HiddenIgnorableCharactersReadWithAGlyphThatShowsInk) {
    const std::string shy = "\xC2\xAD", zwsp = "\xE2\x80\x8B";
    // After a letter: with the letter.
    expect({glyph(1, 0, 1), glyph(9, 1, 3, 0), glyph(2, 3, 4)}, "e" + shy + "c",
           {{"e" + shy, false}, {"", true}, {"c", false}});
    // After a space: with the glyph after it.
    expect({glyph(1, 0, 1), glyph(9, 1, 2), glyph(9, 2, 5, 0), glyph(2, 5, 6)}, "a " + zwsp + "b",
           {{"a", false}, {" ", false}, {"", true}, {zwsp + "b", false}});
    // First and last in the run: with the first glyph after, the last before.
    expect({glyph(9, 0, 3, 0), glyph(9, 3, 5, 0), glyph(1, 5, 6), glyph(9, 6, 8, 0)}, zwsp + shy + "x" + shy,
           {{"", true}, {"", true}, {zwsp + shy + "x" + shy, false}, {"", true}});
    // Hidden characters only: each keeps its own.
    expect({glyph(9, 0, 2, 0), glyph(9, 2, 5, 0)}, shy + zwsp, {{shy, false}, {zwsp, false}});
}

TEST(PdfGlyphText, DefaultIgnorableCharacters) {
    for (char32_t c : {0xADu, 0x34Fu, 0x200Bu, 0x200Cu, 0x200Du, 0x2060u, 0xFE0Fu, 0xFEFFu, 0xE0001u})
        EXPECT_TRUE(default_ignorable(c)) << std::hex << uint32_t(c);
    for (char32_t c : {0x20u, 0xA0u, 0x2010u, 0x200Au, 0x3000u, 0xFFFDu, 0x41u})
        EXPECT_FALSE(default_ignorable(c)) << std::hex << uint32_t(c);
    EXPECT_TRUE(ignorable_text("\xC2\xAD\xE2\x80\x8D"));
    EXPECT_FALSE(ignorable_text("\xC2\xAD" "a"));
}

TEST(PdfGlyphText, GlyphsWithoutAdvanceOfAnotherFaceReadWithTheirNeighbour) {
    const std::string zwj = "\xE2\x80\x8D", acute = "\xCC\x81";
    int body = 0, fallback = 0;  // two faces, by identity
    const auto run = [](std::vector<PdfGlyph> glyphs, std::string_view text, const void* face) {
        return RunGlyphs{std::move(glyphs), text, face};
    };
    const auto texts = [](const std::vector<RunGlyphs>& runs) {
        std::vector<std::vector<Expected>> out;
        for (const auto& r : run_texts(runs)) {
            out.emplace_back();
            for (const GlyphText& t : r) out.back().push_back({t.text, t.outline});
        }
        return out;
    };
    const auto same = [](const std::vector<std::vector<Expected>>& got, const std::vector<std::vector<Expected>>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t r = 0; r < got.size(); ++r) {
            ASSERT_EQ(got[r].size(), want[r].size()) << "run " << r;
            for (size_t i = 0; i < got[r].size(); ++i) {
                EXPECT_EQ(got[r][i].text, want[r][i].text) << "run " << r << " glyph " << i;
                EXPECT_EQ(got[r][i].outline, want[r][i].outline) << "run " << r << " glyph " << i;
            }
        }
    };
    // A joiner and two marks opening runs of the fallback face: with the glyph before them,
    // drawn as outlines; the fallback glyph with advance after the marks keeps its text.
    const std::string marks = acute + acute + "x";
    same(texts({run({glyph(1, 0, 1)}, "a", &body), run({glyph(2, 0, 3, 0)}, zwj, &fallback),
                run({glyph(1, 0, 1)}, "b", &body), run({glyph(3, 0, 2, 0), glyph(3, 2, 4, 0), glyph(4, 4, 5)}, marks, &fallback)}),
         {{{"a" + zwj, false}}, {{"", true}}, {{"b" + acute + acute, false}}, {{"", true}, {"", true}, {"x", false}}});
    // After a space, and at the start of the text (a run of glyphs without advance before
    // another face): with the glyph after them. A run without glyphs is passed over.
    same(texts({run({glyph(2, 0, 3, 0)}, zwj, &fallback), run({glyph(1, 0, 1), glyph(9, 1, 2)}, "a ", &body),
                run({}, "", &fallback), run({glyph(3, 0, 2, 0)}, acute, &fallback), run({glyph(1, 0, 1)}, "c", &body)}),
         {{{"", true}}, {{zwj + "a", false}, {" ", false}}, {}, {{"", true}}, {{acute + "c", false}}});
    // The same face as the glyph before, or a run that has advance after its opening marks
    // at the start: nothing moves. Nothing to read them with: each keeps its own.
    same(texts({run({glyph(1, 0, 1)}, "a", &body), run({glyph(3, 0, 2, 0)}, acute, &body)}),
         {{{"a", false}}, {{acute, false}}});
    same(texts({run({glyph(3, 0, 2, 0), glyph(4, 2, 3)}, acute + "x", &fallback), run({glyph(1, 0, 1)}, "a", &body)}),
         {{{acute, false}, {"x", false}}, {{"a", false}}});
    same(texts({run({glyph(3, 0, 2, 0)}, acute, &fallback), run({glyph(2, 0, 3, 0)}, zwj, &body)}),
         {{{acute, false}}, {{zwj, false}}});
}

TEST(PdfMetadata, XmlTextEscapesMarkupAndReplacesWhatXmlCannotHold) {
    EXPECT_EQ(xml_text("a<b>&\"c\"'"), "a&lt;b&gt;&amp;&quot;c&quot;'");
    EXPECT_EQ(xml_text(std::string("t\0\x01\t\n", 5)), "t\xEF\xBF\xBD\xEF\xBF\xBD\t\n");
    EXPECT_EQ(xml_text("\xEF\xBF\xBE|\xC3|\xED\xA0\x80"), "\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(xml_text("\xF0\x9F\x93\x88 \xCE\xA9"), "\xF0\x9F\x93\x88 \xCE\xA9");
}
