// The character map as text/ reads it gives every character of the built-in
// faces the glyph HarfBuzz's own character map gives it.
#include <gtest/gtest.h>

#include "text/builtin_fonts.hpp"
#include "text/hb.hpp"

using namespace tessivor_text;

TEST(CharMap, AgreesWithHarfBuzzOnTheBuiltinFaces) {
    for (BuiltinFont which : {BuiltinFont::FiraMath, BuiltinFont::StixTwoMath, BuiltinFont::DejaVuSymbols,
                              BuiltinFont::LiberationSansRegular, BuiltinFont::LiberationSansBoldItalic}) {
        std::span<const uint8_t> b = builtin_font_bytes(which);
        const auto shared = shared_face(tessivor_core::FontData::copy_of(b.data(), b.size()));
        ASSERT_TRUE(shared->face);
        size_t mapped = 0;
        const auto check = [&](char32_t c) {
            hb_codepoint_t g = 0;
            const uint32_t expected = hb_font_get_nominal_glyph(shared->hb.get(), c, &g) ? g : 0;
            EXPECT_EQ(shared->cmap.glyph(c), expected) << int(which) << " U+" << std::hex << uint32_t(c);
            mapped += expected != 0;
        };
        for (char32_t c = 0; c <= 0xFFFF; ++c) check(c);
        for (char32_t c = 0x1D400; c <= 0x1D7FF; ++c) check(c);  // mathematical alphanumerics
        check(0x10FFFF);
        EXPECT_GT(mapped, 100u) << int(which);
    }
}
