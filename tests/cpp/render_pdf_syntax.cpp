// Numbers and strings as the PDF writer prints them, and its reading of CFF
// tables, including broken ones.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render-pdf/cff.hpp"
#include "render-pdf/syntax.hpp"
#include "text/sfnt.hpp"

using namespace tessivor_render_pdf;

namespace {

std::string number(float v) {
    std::string out;
    append_number(out, v);
    return out;
}

std::vector<uint8_t> font_file(const char* name) {
    std::ifstream in(std::string(TESSIVOR_FONT_DIR) + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(PdfSyntax, NumbersAreShortestRealsWithoutExponents) {
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0"},
        {-0.0f, "0"},
        {1.0f, "1"},
        {-2.5f, "-2.5"},
        {0.1f, "0.1"},
        {1.0f / 3.0f, "0.33333334"},
        {1e-7f, "0.0000001"},
        {123456.78f, "123456.78"},
        {2147483520.0f, "2147483520"},       // still a 32-bit integer
        {2147483648.0f, "2147483648.0"},     // beyond: written as a real
        {-1e10f, "-10000000000.0"},
        {NAN, "0"},                          // never written by the callers; kept readable
        {INFINITY, "340282346638528859811704183484516925440.0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(number(value), text) << value;
}

TEST(PdfSyntax, NamesAndTextStrings) {
    std::string out;
    append_name(out, "Figure");
    append_name(out, "A B/(x)#");
    EXPECT_EQ(out, "/Figure/A#20B#2F#28x#29#23");
    out.clear();
    append_text_string(out, "a (b) \\ c");
    EXPECT_EQ(out, "(a \\(b\\) \\\\ c)");
    out.clear();
    append_text_string(out, "é\n\xF0\x9F\x98\x80");  // é, a line break, U+1F600
    EXPECT_EQ(out, "<FEFF00E9000AD83DDE00>");
    out.clear();
    append_text_string(out, "\xFF");  // a broken byte reads as U+FFFD
    EXPECT_EQ(out, "<FEFFFFFD>");
}

TEST(PdfCff, NameKeyedFontIsShownByGlyphId) {
    const std::vector<uint8_t> file = font_file("FiraMath-Regular.otf");
    const auto face = tessivor_text::parse_face(file, 0);
    ASSERT_TRUE(face);
    const auto cff = face->table(tessivor_text::tag("CFF "));
    ASSERT_FALSE(cff.empty());
    EXPECT_EQ(cff_glyph_keys(cff).keying, CffKeying::Names);
}

TEST(PdfCff, BrokenTablesAreReadSafely) {
    const std::vector<uint8_t> file = font_file("FiraMath-Regular.otf");
    const auto face = tessivor_text::parse_face(file, 0);
    ASSERT_TRUE(face);
    const auto cff = face->table(tessivor_text::tag("CFF "));
    // Every short prefix, and the table with bytes of its head overwritten:
    // whatever comes back, reading stays inside the bytes (checked under ASan).
    for (size_t n = 0; n < 600 && n <= cff.size(); ++n) cff_glyph_keys(cff.first(n));
    std::vector<uint8_t> bytes(cff.begin(), cff.end());
    for (size_t i = 0; i < 200; ++i) {
        for (uint8_t v : {uint8_t(0), uint8_t(12), uint8_t(30), uint8_t(255)}) {
            const uint8_t keep = bytes[i];
            bytes[i] = v;
            const CffGlyphKeys keys = cff_glyph_keys(bytes);
            if (keys.keying == CffKeying::Cids) {
                EXPECT_LE(keys.cids.size(), 65535u);
            }
            bytes[i] = keep;
        }
    }
    EXPECT_EQ(cff_glyph_keys({}).keying, CffKeying::Unreadable);
}
