/*
 * Decodes one character at a time by reading the lead byte's high bits as a count of continuation
 * bytes. It also encodes a code point in one to four bytes.
 */
#include "base/utf8.hpp"

namespace tessivor_core {

namespace {

// The shortest form of a Unicode scalar value with this many continuation bytes.
bool well_formed(char32_t c, int extra) {
    // The lowest value that needs that many bytes. For example, 0xC0 0x80 decodes to 0 with one
    // extra byte, which is below 0x80 and so overlong.
    constexpr char32_t SMALLEST[] = {0, 0x80, 0x800, 0x10000};
    return c >= SMALLEST[extra] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

}  // namespace

char32_t utf8_next(std::string_view s, size_t& i, Utf8Policy policy) {
    const char32_t broken = policy == Utf8Policy::Substitute ? 0xFFFD : UTF8_SKIPPED;
    unsigned char b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra == 0) {
        ++i;
        return b;
    }
    // The announced bytes must all lie inside the text. A three-byte lead at index size - 2 gives
    // i + 2 == size and is broken.
    if (extra < 0 || i + size_t(extra) >= s.size()) {
        ++i;
        return broken;
    }
    // Strips the length marker: 0x1F, 0x0F and 0x07 keep the value bits of a two-, three- and
    // four-byte lead.
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char t = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((t >> 6) != 2) {
            ++i;
            return broken;
        }
        c = (c << 6) | (t & 0x3F);
    }
    if (policy == Utf8Policy::Skip && !well_formed(c, extra)) {
        ++i;
        return broken;
    }
    i += size_t(extra) + 1;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace tessivor_core
