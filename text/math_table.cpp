/*
 * Answers lookups in a font's MATH table. CoverageTable::index turns a glyph id into its coverage
 * index. MathKernInfo::kern uses that index to pick the glyph's record and one corner's offset.
 * MathKern::at then walks that corner's correction heights to find the kern value for a given
 * height.
 */
#include "text/math_table.hpp"

#include <algorithm>

namespace tessivor_text {

std::optional<uint16_t> CoverageTable::index(uint16_t glyph) const {
    // Counts the bytes after the header; a table shorter than its header holds no entries, so both
    // searches below end at once.
    const size_t held = bytes.size() < GLYPHS ? 0 : bytes.size() - GLYPHS;
    if (format() == 1) {
        // Sorted glyph ids: a binary search over what the data holds.
        size_t lo = 0, hi = std::min<size_t>(count(), held / GLYPH_SIZE);
        // The upper bound is the smaller of the stated count and the entries the bytes can hold,
        // so a truncated table is searched only over what it contains.
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            const uint16_t g = be_u16(bytes, GLYPHS + mid * GLYPH_SIZE);
            if (g == glyph) return uint16_t(mid);
            if (g < glyph) lo = mid + 1;
            else hi = mid;
        }
    } else if (format() == 2) {
        // Sorted ranges of (first glyph, last glyph, index of the first).
        size_t lo = 0, hi = std::min<size_t>(count(), held / RANGE_SIZE);
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            const size_t r = RANGES + mid * RANGE_SIZE;
            // Inside a range, the index is the range's start index plus the glyph's distance from
            // its first glyph. For example, range (10, 20, 5) with glyph 13 gives 8.
            const uint16_t first = be_u16(bytes, r), last = be_u16(bytes, r + 2);
            if (glyph < first) hi = mid;
            else if (glyph > last) lo = mid + 1;
            else return uint16_t(be_u16(bytes, r + 4) + (glyph - first));
        }
    }
    return std::nullopt;
}

ByteSpan MathKernInfo::kern(uint16_t glyph, KernCorner corner) const {
    const std::optional<uint16_t> i = coverage().index(glyph);
    // A covered glyph whose index lies past the stated record count has no kerns.
    if (!i || *i >= count()) return {};
    const size_t record = RECORDS + size_t(*i) * RECORD_SIZE;
    // All four corner offsets of the record must be present before one is read.
    if (sub(bytes, record, RECORD_SIZE).empty()) return {};
    // Each corner is a 2-byte offset inside the record, so BottomLeft (3) is read 6 bytes in.
    return subtable_at(bytes, record + 2 * size_t(corner));
}

float MathKern::at(float height, float scale) const {
    if (bytes.empty()) return 0;
    const size_t n = height_count();
    size_t i = 0;
    while (i < n && !(height < float(correction_height(i)) * scale)) ++i;
    const std::optional<int16_t> value = kern_value(i);
    return value ? float(*value) * scale : 0.0f;
}

}  // namespace tessivor_text
