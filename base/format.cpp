#include "base/format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <algorithm>

#include "base/utf8.hpp"

namespace tessivor_core {

namespace {

// Lays out the shortest round-trip digits of a finite, non-zero value
// positionally.
template <class F>
std::string positional(F value) {
    // Shortest digits in scientific form, then laid out positionally.
    char buf[64];
    // Scientific form without a precision gives the shortest round-trip digits: 1234.5 becomes
    // "1.2345e+03".
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    size_t e = sci.find('e');
    // atoi reads the signed exponent after 'e', including a leading '+'.
    int exponent = std::atoi(sci.c_str() + e + 1);
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    // value = 0.digits * 10^(exponent + 1)
    int point = exponent + 1;
    std::string out;
    // A value below one, for example 0.00125 ("1.25e-03"): point -2 gives "0." + "00" + "125".
    if (point <= 0) {
        out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
        out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
    } else {
        // The point falls inside the digits: 1234.5 has point 4, so "1234" + "." + "5".
        out = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
    }
    return negative ? "-" + out : out;
}

template <class F>
std::string shortest(F value) {
    // Special values are handled first, since positional needs a finite, non-zero value.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // The sign of zero is kept: -0.0 gives "-0".
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    return positional(value);
}

}  // namespace

std::string format_float(double value) { return shortest(value); }
// Uses float's own shortest digits, so 0.1f gives "0.1", not the digits of its double value.
std::string format_float32(float value) { return shortest(value); }

// No special cases: NaN and infinities come out as to_chars writes them ("nan", "inf").
void append_shortest_fixed(std::string& out, float value) {
    char buf[64];
    // Without a precision, to_chars gives the shortest round-trip digits.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    out.append(buf, res.ptr);
}

// Writes exactly `digits` digits, most significant first, dropping any higher ones: 0x1F with 4
// gives "001f".
void append_hex(std::string& out, uint32_t value, int digits, HexCase letters) {
    const char* const table = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += table[(value >> shift) & 15];
}

namespace {

// ESCAPED_RANGES must be sorted and non-overlapping. upper_bound finds the first range starting
// after c, so r[-1] is the last range starting at or before c.
bool escaped(char32_t c) {
    const CodeRange* end = ESCAPED_RANGES + ESCAPED_RANGE_COUNT;
    const CodeRange* r = std::upper_bound(ESCAPED_RANGES, end, c,
                                          [](char32_t v, const CodeRange& range) { return v < range.first; });
    return r != ESCAPED_RANGES && c <= r[-1].last;
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string out = "\"";
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        // Advances i past one code point and returns it.
        char32_t c = utf8_next(text, i, Utf8Policy::Substitute);
        switch (c) {
            // continue skips the copying below.
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case '\\': out += "\\\\"; continue;
            case '"': out += "\\\""; continue;
            case 0: out += "\\0"; continue;
            default: break;
        }
        // A U+FFFD whose bytes are not its own encoding marks malformed input.
        bool malformed = c == 0xFFFD && text.substr(start, i - start) != "\xEF\xBF\xBD";
        if (malformed || escaped(c)) {
            int digits = 1;
            while (digits < 8 && c >> (4 * digits)) ++digits;
            out += "\\u{";
            append_hex(out, c, digits, HexCase::Lower);
            out += '}';
        } else {
            // The original bytes are copied unchanged.
            out.append(text.substr(start, i - start));
        }
    }
    out += '"';
    return out;
}

std::string format_fixed(double value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // to_chars prints the exact binary value rounded to the precision; the
    // largest double has 309 integral digits.
    char buf[512];
    // Decimals are clamped to 0..100, so the 512-byte buffer holds 309 integral digits plus sign,
    // point and 100 decimals.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, std::clamp(decimals, 0, 100));
    return std::string(buf, res.ptr);
}

}  // namespace tessivor_core
