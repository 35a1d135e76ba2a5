#include "text/coverage.hpp"

#include <algorithm>

#include "core/utf8.hpp"

namespace tessivor_text {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

namespace {

// The glyph a character-map subtable gives c, 0 for none.
uint32_t lookup(ByteSpan t, char32_t c) {
    switch (be_u16(t, 0)) {
        case 0:
            return c < 256 ? be_u8(t, 6 + c) : 0;
        case 4: {
            if (c > 0xFFFF) return 0;
            size_t seg2 = be_u16(t, 6);
            size_t ends = 14, starts = 16 + seg2, deltas = 16 + 2 * seg2, ranges = 16 + 3 * seg2;
            for (size_t i = 0; i < seg2; i += 2) {
                if (be_u16(t, ends + i) < c) continue;
                uint16_t start = be_u16(t, starts + i);
                if (start > c) return 0;
                uint16_t delta = be_u16(t, deltas + i), range = be_u16(t, ranges + i);
                if (range == 0) return uint16_t(c + delta);
                uint16_t g = be_u16(t, ranges + i + range + 2 * (c - start));
                return g == 0 ? 0 : uint16_t(g + delta);
            }
            return 0;
        }
        case 6: {
            uint16_t first = be_u16(t, 6), count = be_u16(t, 8);
            return c >= first && c - first < count ? be_u16(t, 10 + 2 * size_t(c - first)) : 0;
        }
        case 10: {
            uint32_t first = be_u32(t, 12), count = be_u32(t, 16);
            return c >= first && c - first < count ? be_u16(t, 20 + 2 * size_t(c - first)) : 0;
        }
        case 12:
        case 13: {
            bool constant = be_u16(t, 0) == 13;
            uint32_t groups = be_u32(t, 12);
            for (uint32_t i = 0; i < groups; ++i) {
                size_t g = 16 + size_t(i) * 12;
                if (g + 12 > t.size()) return 0;
                uint32_t start = be_u32(t, g), end = be_u32(t, g + 4), glyph = be_u32(t, g + 8);
                if (c >= start && c <= end) return constant ? glyph : glyph + (c - start);
            }
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace

Coverage::Coverage(ByteSpan file, uint32_t index) {
    std::optional<Face> face = parse_face(file, index);
    if (!face) return;
    ByteSpan cmap = face->table(tag("cmap"));
    uint16_t count = be_u16(cmap, 2);
    for (uint16_t i = 0; i < count; ++i) {
        size_t rec = 4 + size_t(i) * 8;
        if (rec + 8 > cmap.size()) break;
        uint16_t platform = be_u16(cmap, rec), encoding = be_u16(cmap, rec + 2);
        uint32_t offset = be_u32(cmap, rec + 4);
        if (platform != 0 && !(platform == 3 && (encoding == 1 || encoding == 10))) continue;
        if (offset < cmap.size()) subtables_.push_back(cmap.subspan(offset));
    }
}

bool Coverage::has(char32_t c) const {
    return std::any_of(subtables_.begin(), subtables_.end(), [c](ByteSpan t) { return lookup(t, c) != 0; });
}

std::vector<std::string> missing_glyphs(ByteSpan file, uint32_t index, std::string_view text) {
    Coverage coverage(file, index);
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        char32_t c = tessivor_core::utf8_next(text, i, tessivor_core::Utf8Policy::Substitute);
        if (is_white_space(c) || is_control(c) || coverage.has(c)) continue;
        std::string ch(text.substr(start, i - start));
        if (std::find(out.begin(), out.end(), ch) == out.end()) out.push_back(std::move(ch));
    }
    return out;
}

}  // namespace tessivor_text
