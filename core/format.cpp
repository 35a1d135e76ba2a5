/*
 * Turns a double into a decimal string that never uses exponent notation. It takes std::to_chars'
 * shortest scientific digits and places the decimal point from the exponent.
 */
#include "core/format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tessivor_core {

std::string format_float(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0.0) return std::signbit(value) ? "-0" : "0";
    // Shortest digits in scientific form, then laid out positionally.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    size_t e = sci.find('e');
    int exponent = std::atoi(sci.c_str() + e + 1);
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    // value = 0.digits * 10^(exponent + 1)
    int point = exponent + 1;
    std::string out;
    // For example, 1234.5 comes out as "1.2345e+03": digits "12345", exponent 3 and point 4 give
    // "1234.5". For 0.001, digits "1" and point -2 give "0.001".
    if (point <= 0) {
        out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
        out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
    } else {
        out = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
    }
    return negative ? "-" + out : out;
}

}  // namespace tessivor_core
