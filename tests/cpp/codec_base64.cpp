// Base64 as data URLs carry it.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "codec/base64.hpp"

using tessivor_codec::append_base64;

TEST(Base64, StandardAlphabetWithPadding) {
    // Lengths 0 to 6 cover every remainder mod 3: one leftover byte gives '==', two give '='; the
    // last case gives the 6-bit groups 62 and 63, written '+' and '/'.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "+/+/"},
    };
    for (const auto& [in, out] : cases) {
        std::string got;
        append_base64(got, reinterpret_cast<const uint8_t*>(in.data()), in.size());
        EXPECT_EQ(got, out) << in;
    }
}
