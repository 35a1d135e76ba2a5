// The faces handed to the math typesetter under each math font set, which
// Python sees only through the glyphs that labels end up drawn in.
#include <gtest/gtest.h>

#include "math/math_fonts.hpp"
#include "text/builtin_fonts.hpp"
#include "text/font_state.hpp"

using tessivor_core::FontData;
using tessivor_math::math_fonts;
using tessivor_math::MathFonts;

TEST(MathFonts, BodyIndexedByBoldAndItalicAndAltMathUnderSans) {
    const std::array<FontData, 4> body{};  // regular, bold, italic, bold italic
    const FontData& math = tessivor_text::fira_math_font();
    const bool was_stix = tessivor_text::math_fontset_stix();

    tessivor_text::set_math_fontset_stix(false);
    const MathFonts sans = math_fonts(math, body, "bold oblique");
    EXPECT_EQ(sans.body[0], &body[0]);
    EXPECT_EQ(sans.body[1], &body[2]);  // italic
    EXPECT_EQ(sans.body[2], &body[1]);  // bold
    EXPECT_EQ(sans.body[3], &body[3]);
    EXPECT_EQ(sans.math, &math);
    EXPECT_EQ(sans.alt_math, &tessivor_text::stix_math_font());
    EXPECT_EQ(sans.symbols, &tessivor_text::math_symbol_font());
    EXPECT_EQ(sans.fallbacks, &tessivor_text::fallback_faces());
    EXPECT_TRUE(sans.bold);
    EXPECT_TRUE(sans.italic);
    EXPECT_FALSE(sans.stix);

    tessivor_text::set_math_fontset_stix(true);
    const MathFonts stix = math_fonts(math, body, "body");
    EXPECT_EQ(stix.alt_math, nullptr);
    EXPECT_TRUE(stix.stix);
    EXPECT_FALSE(stix.bold);
    EXPECT_FALSE(stix.italic);
    tessivor_text::set_math_fontset_stix(was_stix);
}
