// Number and colour forms of the SVG writer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/format.hpp"
#include "render-svg/numbers.hpp"

using namespace tessivor_render_svg;

TEST(SvgNumbers, ThreeDecimalsFromTheExactBinaryValue) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.000"},
        {-0.0, "-0.000"},
        {-0.0001, "-0.000"},
        {1.0, "1.000"},
        {277.77777, "277.778"},
        {1.0625, "1.062"},    // exact tie: to even
        {1.1875, "1.188"},    // exact tie: to even
        {0.0005, "0.001"},    // just above the tie in binary
        {1.0005, "1.000"},    // just below the tie in binary
        {-12.3456, "-12.346"},
        {1e20, "100000000000000000000.000"},
        {1e-300, "0.000"},
        {std::nan(""), "NaN"},
        {-std::nan(""), "NaN"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(n3(value), text) << value;
    EXPECT_EQ(n3(std::numeric_limits<double>::max()).size(), 309u + 4u);  // no exponent form
}

TEST(SvgNumbers, ColoursAndAlpha) {
    EXPECT_EQ(hex_color({0x1f, 0x77, 0xb4, 0}), "#1f77b4");
    EXPECT_EQ(hex_color({255, 0, 10, 255}), "#ff000a");
    EXPECT_EQ(alpha_fraction(128), "0.502");
    EXPECT_EQ(alpha_fraction(0), "0.000");
    EXPECT_EQ(alpha_fraction(255), "1.000");
}

TEST(SvgNumbers, ShortFormOfThirtyTwoBitSizes) {
    EXPECT_EQ(tessivor_core::format_float32(12.0f), "12");
    EXPECT_EQ(tessivor_core::format_float32(10.5f), "10.5");
    EXPECT_EQ(tessivor_core::format_float32(0.1f), "0.1");  // not 0.10000000149011612
    EXPECT_EQ(tessivor_core::format_float32(1e20f), "100000000000000000000");
    EXPECT_EQ(tessivor_core::format_float32(NAN), "NaN");
}

TEST(SvgNumbers, ExtraDecimalsOnlyWhereThreeLoseDigits) {
    using tessivor_core::Transform;
    // Page coordinates keep three decimals; an enlarging group adds one per
    // power of ten, a rotation (stretch a rounding above 1) none.
    EXPECT_EQ(coord_decimals(Transform{}), 3);
    EXPECT_EQ(coord_decimals(Transform{0.5, 0, 0, 0.5, 0, 0}), 3);
    EXPECT_EQ(coord_decimals(Transform{0.6, 0.8, -0.8, 0.6, 0, 0}), 3);
    EXPECT_EQ(coord_decimals(Transform{1000, 0, 0, 1000, 0, 0}), 6);
    EXPECT_EQ(coord_decimals(Transform{2, 0, 0, 1, 0, 0}), 4);
    EXPECT_EQ(coord(12.5, 6), "12.500");  // what three decimals state exactly stays as it was
    EXPECT_EQ(coord(0.0123456, 6), "0.012346");
    EXPECT_EQ(coord(-0.0, 6), "-0.000");
    EXPECT_EQ(coord(NAN, 6), "NaN");
    // Lengths keep three significant digits: 0.00009 would be written 0.000.
    EXPECT_EQ(length(1.5, 3), "1.500");
    EXPECT_EQ(length(0.05, 3), "0.050");
    EXPECT_EQ(length(9e-5, 3), "0.00009");
    EXPECT_EQ(length(0.0123456, 3), "0.0123");
    EXPECT_EQ(length(0.0123456, 6), "0.012346");
    EXPECT_EQ(length(0, 3), "0.000");
    // Matrix entries keep seven.
    const auto entry = [](double v) {
        std::string out;
        append_matrix_entry(out, v);
        return out;
    };
    EXPECT_EQ(entry(1), "1.000");
    EXPECT_EQ(entry(-1), "-1.000");
    EXPECT_EQ(entry(0), "0.000");
    EXPECT_EQ(entry(0.7071067811865476), "0.7071068");
    EXPECT_EQ(entry(1e-6), "0.000001");
    EXPECT_EQ(entry(123456.789), "123456.789");  // never fewer than three decimals
}
