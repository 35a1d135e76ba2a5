/*
 * Appends PDF tokens to the end of a caller's string without clearing it. Numbers are written in
 * their shortest fixed form, names with their delimiter and non-printable bytes escaped as #xx,
 * and text strings as either an escaped literal or a UTF-16BE hex string.
 */
#include "render-pdf/syntax.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "base/format.hpp"
#include "base/utf8.hpp"

namespace tessivor_render_pdf {

namespace {

// Empty text counts as printable, so append_text_string writes it as "()".
bool printable_ascii(std::string_view text) {
    for (char c : text)
        if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) return false;
    return true;
}

}  // namespace

void append_number(std::string& out, float value) {
    // Callers leave out what PDF cannot say; should a non-finite value slip
    // through, the file stays readable.
    if (!std::isfinite(value)) value = std::isnan(value) ? 0.0f : std::copysign(FLT_MAX, value);
    // -0 compares equal to 0, so it is caught here and never printed as "-0".
    if (value == 0) {  // also -0
        out += '0';
        return;
    }
    // Where this number's digits begin, so that the search for a point below looks only at them
    // and not at earlier output. For example, 3e9 is written as "3000000000" and gets ".0"
    // appended.
    const size_t start = out.size();
    tessivor_core::append_shortest_fixed(out, value);
    // Digits without a point read as an integer, which readers hold in 32
    // or 64 bits: a larger whole number is written as a real.
    if (std::abs(value) >= 2147483648.0f && out.find('.', start) == std::string::npos) out += ".0";
}

void append_name(std::string& out, std::string_view name) {
    out += '/';
    for (char ch : name) {
        const uint8_t c = uint8_t(ch);
        // Space, control bytes, bytes from 0x7F up, '#' and the PDF delimiters are escaped. For
        // example, a space becomes "#20".
        const bool regular = c > 0x20 && c < 0x7F && c != '#' && c != '/' && c != '%' && c != '(' && c != ')' &&
                             c != '<' && c != '>' && c != '[' && c != ']' && c != '{' && c != '}';
        if (regular) {
            out += ch;
        } else {
            out += '#';
            tessivor_core::append_hex(out, c, 2, tessivor_core::HexCase::Upper);
        }
    }
}

void append_utf16_hex(std::string& out, std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const char32_t c = tessivor_core::utf8_next(utf8, i, tessivor_core::Utf8Policy::Substitute);
        // Code points beyond the BMP become a surrogate pair. For example, U+1F600 gives v =
        // 0xF600, then 0xD83D and 0xDE00.
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            tessivor_core::append_hex(out, 0xD800 | (v >> 10), 4, tessivor_core::HexCase::Upper);
            tessivor_core::append_hex(out, 0xDC00 | (v & 0x3FF), 4, tessivor_core::HexCase::Upper);
        } else {
            tessivor_core::append_hex(out, c, 4, tessivor_core::HexCase::Upper);
        }
    }
}

void append_text_string(std::string& out, std::string_view utf8) {
    if (printable_ascii(utf8)) {
        out += '(';
        for (char c : utf8) {
            // Without the backslash, an unbalanced parenthesis or a backslash in the text would
            // end the string early or escape the next character.
            if (c == '(' || c == ')' || c == '\\') out += '\\';
            out += c;
        }
        out += ')';
        return;
    }
    // FEFF is the byte-order mark that tells readers the string is UTF-16BE.
    out += "<FEFF";
    append_utf16_hex(out, utf8);
    out += '>';
}

}  // namespace tessivor_render_pdf
