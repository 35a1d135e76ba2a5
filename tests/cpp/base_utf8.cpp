// The two readings of broken UTF-8: what each caller of the decoder relies on.
#include <gtest/gtest.h>

#include <vector>

#include "base/utf8.hpp"

using namespace tessivor_core;

namespace {

std::vector<char32_t> decode(std::string_view s, Utf8Policy policy) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) out.push_back(utf8_next(s, i, policy));
    return out;
}

constexpr char32_t X = UTF8_SKIPPED;

}  // namespace

TEST(Utf8, BrokenInputPerPolicy) {
    struct Case {
        const char* bytes;
        std::vector<char32_t> substitute, skip;
    };
    const Case cases[] = {
        {"a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x99\x82", {'a', 0xE9, 0x65E5, 0x1F642}, {'a', 0xE9, 0x65E5, 0x1F642}},
        {"\xff\x80", {0xFFFD, 0xFFFD}, {X, X}},                         // no lead byte
        {"\xe2\x82", {0xFFFD, 0xFFFD}, {X, X}},                         // cut short at the end
        {"\xe2\x82z", {0xFFFD, 0xFFFD, 'z'}, {X, X, 'z'}},              // cut short by a new character
        {"\xc0\xaf", {0x2F}, {X, X}},                                   // overlong
        {"\xed\xa0\x80", {0xD800}, {X, X, X}},                          // a surrogate
        {"\xf4\x90\x80\x80", {0x110000}, {X, X, X, X}},                 // past U+10FFFF
        {"\xf8\x88\x80\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, {X, X, X, X, X}},  // five bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.bytes, Utf8Policy::Substitute), c.substitute) << c.bytes;
        EXPECT_EQ(decode(c.bytes, Utf8Policy::Skip), c.skip) << c.bytes;
    }
}

TEST(Utf8, EveryScalarValueRoundTrips) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c == 0xD800) c = 0xE000;
        std::string s;
        append_utf8(s, c);
        size_t i = 0;
        ASSERT_EQ(utf8_next(s, i, Utf8Policy::Skip), c);
        ASSERT_EQ(i, s.size());
    }
}
