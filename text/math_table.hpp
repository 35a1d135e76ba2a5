// Views of the MATH table, in the manner of font_tables.hpp: the header, the
// MathConstants fields, and the cut-in kerns of MathKernInfo, with the
// coverage tables that index them. Read here rather than through the shaper
// because an absent table must stay distinguishable from a zero value (the
// typesetter then uses its own defaults), and because a height on a
// correction height belongs to the band above it.
#pragma once

#include <cstdint>
#include <optional>

#include "text/font_tables.hpp"

namespace tessivor_text {

// The subtable at the 16-bit offset stored at byte `field` of `table`,
// running to the table's end; empty for a null or outside offset.
inline ByteSpan subtable_at(ByteSpan table, size_t field) {
    const uint16_t offset = be_u16(table, field);
    return offset != 0 && offset < table.size() ? table.subspan(offset) : ByteSpan{};
}

// A coverage table (formats 1 and 2): glyph ids to coverage indices.
struct CoverageTable {
    static constexpr size_t GLYPHS = 4, GLYPH_SIZE = 2;    // format 1
    static constexpr size_t RANGES = 4, RANGE_SIZE = 6;    // format 2
    ByteSpan bytes;

    uint16_t format() const { return be_u16(bytes, 0); }
    uint16_t count() const { return be_u16(bytes, 2); }  // glyphs (format 1) or ranges (format 2)
    // The glyph's coverage index; nothing when not covered.
    std::optional<uint16_t> index(uint16_t glyph) const;
};

struct MathTable {
    static constexpr uint32_t TAG = tag("MATH");
    ByteSpan bytes;

    // Each subtable runs from its offset to the end of the table; empty when
    // the table has none.
    ByteSpan constants() const { return subtable_at(bytes, 4); }
    ByteSpan glyph_info() const { return subtable_at(bytes, 6); }
};

// MathConstants: two percentages, two heights, then value records (a
// signed value and a device-table offset) and a last percentage. The data
// runs to the end of the MATH table.
struct MathConstants {
    static constexpr size_t VALUE_RECORD_SIZE = 4;
    // Byte offsets of the fields the typesetter reads.
    static constexpr size_t SCRIPT_PERCENT_SCALE_DOWN = 0, SCRIPT_SCRIPT_PERCENT_SCALE_DOWN = 2,
                            DISPLAY_OPERATOR_MIN_HEIGHT = 6, AXIS_HEIGHT = 12, SUBSCRIPT_SHIFT_DOWN = 24,
                            SUBSCRIPT_TOP_MAX = 28, SUBSCRIPT_BASELINE_DROP_MIN = 32, SUPERSCRIPT_SHIFT_UP = 36,
                            SUPERSCRIPT_BOTTOM_MIN = 44, SUPERSCRIPT_BASELINE_DROP_MAX = 48,
                            SUB_SUPERSCRIPT_GAP_MIN = 52, SUPERSCRIPT_BOTTOM_MAX_WITH_SUBSCRIPT = 56,
                            SPACE_AFTER_SCRIPT = 60, UPPER_LIMIT_GAP_MIN = 64, UPPER_LIMIT_BASELINE_RISE_MIN = 68,
                            LOWER_LIMIT_GAP_MIN = 72, LOWER_LIMIT_BASELINE_DROP_MIN = 76,
                            FRACTION_NUMERATOR_SHIFT_UP = 120, FRACTION_DENOMINATOR_SHIFT_DOWN = 128,
                            FRACTION_NUMERATOR_GAP_MIN = 136, FRACTION_RULE_THICKNESS = 144,
                            FRACTION_DENOMINATOR_GAP_MIN = 148, RADICAL_VERTICAL_GAP = 188,
                            RADICAL_RULE_THICKNESS = 196, RADICAL_EXTRA_ASCENDER = 200,
                            RADICAL_KERN_BEFORE_DEGREE = 204, RADICAL_KERN_AFTER_DEGREE = 208,
                            RADICAL_DEGREE_BOTTOM_RAISE_PERCENT = 212;
    ByteSpan bytes;

    // The value of the record at `field`; 0 when the data does not hold the
    // whole record.
    int16_t value(size_t field) const {
        return sub(bytes, field, VALUE_RECORD_SIZE).empty() ? 0 : be_i16(bytes, field);
    }
    // A plain 16-bit field (the percentages, the display operator height).
    int16_t i16(size_t field) const { return be_i16(bytes, field); }
    uint16_t u16(size_t field) const { return be_u16(bytes, field); }
};

// Corners in the order of a kern-information record.
enum class KernCorner : uint8_t { TopRight = 0, TopLeft = 1, BottomRight = 2, BottomLeft = 3 };

// MathGlyphInfo and its MathKernInfo: per covered glyph, four optional
// MathKern tables (offsets from the MathKernInfo table).
struct MathKernInfo {
    static constexpr size_t RECORDS = 4, RECORD_SIZE = 8;
    ByteSpan bytes;

    static MathKernInfo of(ByteSpan glyph_info) { return {subtable_at(glyph_info, 6)}; }
    CoverageTable coverage() const { return {subtable_at(bytes, 0)}; }
    uint16_t count() const { return be_u16(bytes, 2); }
    // The kern table of a glyph's corner; empty when any part is missing.
    ByteSpan kern(uint16_t glyph, KernCorner corner) const;
};

// A MathKern table: n correction heights, then n + 1 kern values, each a
// value record.
struct MathKern {
    ByteSpan bytes;

    uint16_t height_count() const { return be_u16(bytes, 0); }
    int16_t correction_height(size_t i) const { return be_i16(bytes, 2 + i * MathConstants::VALUE_RECORD_SIZE); }
    // Kern value i; nothing when the table ends before it.
    std::optional<int16_t> kern_value(size_t i) const {
        const size_t at = 2 + (size_t(height_count()) + i) * MathConstants::VALUE_RECORD_SIZE;
        if (sub(bytes, at, 2).empty()) return std::nullopt;
        return be_i16(bytes, at);
    }

    // The value, in points, of the band that `height` (points) falls in, with
    // `scale` points per font unit: the band below the first correction
    // height above `height`, else the last; a height on a correction height
    // takes the band above it. 0 for an empty table.
    float at(float height, float scale) const;
};

}  // namespace tessivor_text
