// The CFF reader: how a table's glyphs are keyed, including in broken tables.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "text/cff.hpp"
#include "text/sfnt.hpp"

using namespace tessivor_text;

namespace {

std::vector<uint8_t> font_file(const char* name) {
    std::ifstream in(std::string(TESSIVOR_FONT_DIR) + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(Cff, NameKeyedFontIsShownByGlyphId) {
    const std::vector<uint8_t> file = font_file("FiraMath-Regular.otf");
    const auto face = parse_face(file, 0);
    ASSERT_TRUE(face);
    const auto cff = face->table(CFF_TAG);
    ASSERT_FALSE(cff.empty());
    EXPECT_EQ(cff_glyph_keys(cff).keying, CffKeying::Names);
}

TEST(Cff, BrokenTablesAreReadSafely) {
    const std::vector<uint8_t> file = font_file("FiraMath-Regular.otf");
    const auto face = parse_face(file, 0);
    ASSERT_TRUE(face);
    const auto cff = face->table(CFF_TAG);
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
