#include "text/math_table.hpp"

#include <algorithm>

namespace tessivor_text {

namespace {

// The subtable at a 16-bit offset from the start of `table`, running to the
// table's end; empty for a null or out-of-range offset.
ByteSpan at_offset(ByteSpan table, size_t field) {
    uint16_t offset = be_u16(table, field);
    if (offset == 0 || offset >= table.size() || field + 2 > table.size()) return {};
    return table.subspan(offset);
}

// How many records of `size` bytes after a coverage table's 4-byte header
// its data holds.
size_t held(ByteSpan coverage, size_t size) { return coverage.size() < 4 ? 0 : (coverage.size() - 4) / size; }

}  // namespace

std::optional<uint16_t> coverage_index(ByteSpan coverage, uint16_t glyph) {
    uint16_t format = be_u16(coverage, 0), count = be_u16(coverage, 2);
    if (format == 1) {
        // Sorted glyph array: binary search over what the data holds.
        size_t lo = 0, hi = std::min<size_t>(count, held(coverage, 2));
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            uint16_t g = be_u16(coverage, 4 + mid * 2);
            if (g == glyph) return uint16_t(mid);
            if (g < glyph) lo = mid + 1;
            else hi = mid;
        }
    } else if (format == 2) {
        // Sorted ranges of (start, end, start coverage index).
        size_t lo = 0, hi = std::min<size_t>(count, held(coverage, 6));
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            size_t rec = 4 + mid * 6;
            uint16_t start = be_u16(coverage, rec), end = be_u16(coverage, rec + 2);
            if (glyph < start) hi = mid;
            else if (glyph > end) lo = mid + 1;
            else return uint16_t(be_u16(coverage, rec + 4) + (glyph - start));
        }
    }
    return std::nullopt;
}

MathTable::MathTable(ByteSpan math) : math_(math), constants_(at_offset(math, 4)) {}

int16_t MathTable::constant_value(size_t offset) const {
    return sub(constants_, offset, 4).empty() ? 0 : be_i16(constants_, offset);
}

ByteSpan MathTable::kern(uint16_t glyph, KernCorner corner) const {
    ByteSpan glyph_info = at_offset(math_, 6);
    ByteSpan kern_info = at_offset(glyph_info, 6);
    if (kern_info.empty()) return {};
    std::optional<uint16_t> index = coverage_index(at_offset(kern_info, 0), glyph);
    if (!index || *index >= be_u16(kern_info, 2)) return {};
    size_t record = 4 + size_t(*index) * 8;
    if (sub(kern_info, record, 8).empty()) return {};
    return at_offset(kern_info, record + size_t(corner) * 2);
}

float kern_at(ByteSpan kern, float height, float scale) {
    if (kern.empty()) return 0;
    size_t n = be_u16(kern, 0);
    size_t i = 0;
    while (i < n && !(height < float(be_i16(kern, 2 + i * 4)) * scale)) ++i;
    size_t value = 2 + (n + i) * 4;
    if (sub(kern, value, 2).empty()) return 0;
    return float(be_i16(kern, value)) * scale;
}

}  // namespace tessivor_text
