/*
 * Checks that quoted wraps text in double quotes and escapes only the characters that cannot be
 * seen or read back, and that append_hex writes a fixed number of digits.
 */
#include <gtest/gtest.h>

#include "base/format.hpp"

using tessivor_core::quoted;

TEST(Quoted, EscapesOnlyWhatCannotBeSeen) {
    EXPECT_EQ(quoted("cm"), "\"cm\"");
    EXPECT_EQ(quoted("a b"), "\"a b\"");
    EXPECT_EQ(quoted("\t\r\n\\\"x"), "\"\\t\\r\\n\\\\\\\"x\"");
    // An explicit length keeps the NUL, which a plain string literal would end at.
    EXPECT_EQ(quoted(std::string_view("a\0b", 3)), "\"a\\0b\"");
    EXPECT_EQ(quoted("\x01\x7f"), "\"\\u{1}\\u{7f}\"");
    EXPECT_EQ(quoted("\u00a0\u200b\u2028\u2029\ue000"), "\"\\u{a0}\\u{200b}\\u{2028}\\u{2029}\\u{e000}\"");
    EXPECT_EQ(quoted("\u0378"), "\"\\u{378}\"");  // unassigned
    EXPECT_EQ(quoted("é∑日🙂'"), "\"é∑日🙂'\"");
    EXPECT_EQ(quoted("\xff"), "\"\\u{fffd}\"");
    EXPECT_EQ(quoted("\U000E0001\U0010FFFF"), "\"\\u{e0001}\\u{10ffff}\"");  // beyond four digits
}

TEST(Hex, FixedWidthInEitherCase) {
    using tessivor_core::append_hex;
    using tessivor_core::HexCase;
    std::string out;
    append_hex(out, 0xBEEF, 4, HexCase::Upper);
    // Width 2 keeps only the low digits "ef"; width 3 pads 0xA to "00a".
    append_hex(out, 0xBEEF, 2, HexCase::Lower);  // the low digits only
    append_hex(out, 0xA, 3, HexCase::Lower);
    EXPECT_EQ(out, "BEEFef00a");
}
