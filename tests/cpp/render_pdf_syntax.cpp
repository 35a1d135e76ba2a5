// Numbers and strings as the PDF writer prints them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "render-pdf/syntax.hpp"

using namespace tessivor_render_pdf;

namespace {

std::string number(float v) {
    std::string out;
    append_number(out, v);
    return out;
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
