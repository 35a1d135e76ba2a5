/*
 * Maps characters to glyph ids through a face's Unicode character-map subtables, and reports the
 * characters of a text that a font cannot draw. CharMap keeps the usable subtables in table order
 * when it is built. glyph asks each one in turn through lookup, which decodes formats 0, 4, 6, 10,
 * 12 and 13, and the first nonzero answer wins. missing_glyphs decodes UTF-8 text against the
 * cached face's map and collects each uncovered character once.
 */
#include "text/coverage.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "text/hb.hpp"

namespace tessivor_text {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

namespace {

// The glyph a character-map subtable gives c, 0 for none.
uint32_t lookup(const CmapSubtable& t, char32_t c) {
    switch (t.format()) {
        case 0:
            return c < 256 ? t.byte_glyph(c) : 0;
        case 4: {
            // Format 4 holds 16-bit codes only, so characters beyond U+FFFF can never match here.
            if (c > 0xFFFF) return 0;
            const size_t seg_count_x2 = t.seg_count_x2();
            for (size_t seg = 0; 2 * seg < seg_count_x2; ++seg) {
                // The scan relies on segments in rising end-code order, so the first segment whose
                // end reaches c is the only candidate. With segments 0x20..0x7E and 0xA0..0xFF, c
                // = 0x90 skips the first, and the second starts above c, so the answer is 0.
                if (t.end_code(seg) < c) continue;
                uint16_t start = t.start_code(seg);
                if (start > c) return 0;
                uint16_t delta = t.id_delta(seg), range = t.id_range_offset(seg);
                // The delta is added modulo 65536 through the uint16_t cast: c = 0x41 with delta
                // 0xFFE3 gives glyph 0x24.
                if (range == 0) return uint16_t(c + delta);
                uint16_t g = t.range_glyph(seg, range, c - start);
                // A zero from the glyph array stays missing; only a real glyph gets the delta
                // added.
                return g == 0 ? 0 : uint16_t(g + delta);
            }
            return 0;
        }
        case 6:
        case 10: {
            uint32_t first = t.first_code(), count = t.entry_count();
            // c >= first is tested before the unsigned subtraction, so c - first cannot wrap to a
            // huge index.
            return c >= first && c - first < count ? t.range_entry(c - first) : 0;
        }
        case 12:
        case 13: {
            bool constant = t.format() == 13;
            uint32_t groups = t.num_groups();
            for (uint32_t i = 0; i < groups; ++i) {
                std::optional<CmapSubtable::Group> g = t.group(i);
                // A group that cannot be read ends the search in this subtable.
                if (!g) return 0;
                if (c >= g->start && c <= g->end) return constant ? g->glyph : g->glyph + (c - g->start);
            }
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace

CharMap::CharMap(const Face& face) {
    const CmapTable cmap = face.table<CmapTable>();
    uint16_t count = cmap.num_tables();
    for (uint16_t i = 0; i < count; ++i) {
        std::optional<CmapTable::EncodingRecord> rec = cmap.record(i);
        // A record that cannot be read stops the scan, and later records are not tried.
        if (!rec) break;
        if (rec->platform != 0 && !(rec->platform == 3 && (rec->encoding == 1 || rec->encoding == 10))) continue;
        ByteSpan subtable = cmap.subtable(*rec);
        if (!subtable.empty()) subtables_.push_back(CmapSubtable{subtable});
    }
}

uint32_t CharMap::glyph(char32_t c) const {
    for (const CmapSubtable& t : subtables_)
        if (uint32_t g = lookup(t, c)) return g;
    return 0;
}

std::vector<std::string> missing_glyphs(const tessivor_core::FontData& font, std::string_view text) {
    // The face is held for the whole scan: another thread may push it out of
    // the shared cache meanwhile.
    const std::shared_ptr<const SharedFace> face = shared_face(font);
    const CharMap& cmap = face->cmap;
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        char32_t c = tessivor_core::utf8_next(text, i, tessivor_core::Utf8Policy::Substitute);
        // utf8_next advances i past the character, and start keeps its first byte so the original
        // bytes can be sliced below.
        if (is_white_space(c) || is_control(c) || cmap.has(c)) continue;
        std::string ch(text.substr(start, i - start));
        // A linear search keeps the order of first occurrence, at a cost quadratic in the number
        // of distinct missing characters.
        if (std::find(out.begin(), out.end(), ch) == out.end()) out.push_back(std::move(ch));
    }
    return out;
}

}  // namespace tessivor_text
