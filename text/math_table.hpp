// A view of a face's MATH table: the MathConstants values and the cut-in
// kerns of MathKernInfo. Read here rather than through the shaper because an
// absent table must stay distinguishable from a zero value (callers then use
// their own defaults), and because a height on a correction height belongs to
// the band above it. Every read is bounds-checked like the other table views.
#pragma once

#include <cstdint>
#include <optional>

#include "text/sfnt.hpp"

namespace tessivor_text {

// Corners in the order of a kern-information record.
enum class KernCorner : uint8_t { TopRight = 0, TopLeft = 1, BottomRight = 2, BottomLeft = 3 };

// The index of `glyph` in an OpenType coverage table (formats 1 and 2), or
// nothing when the table does not cover it.
std::optional<uint16_t> coverage_index(ByteSpan coverage, uint16_t glyph);

class MathTable {
public:
    explicit MathTable(ByteSpan math = {});

    bool present() const { return !math_.empty(); }
    // The MathConstants data, from its start to the end of the table; empty
    // when the face has no MATH table or the table no MathConstants.
    ByteSpan constants() const { return constants_; }
    bool has_constants() const { return !constants_.empty(); }

    // The value of the MathValueRecord at byte `offset` of MathConstants, in
    // font units; 0 when the data is too short to hold the record. Callers
    // check has_constants() for their defaults.
    int16_t constant_value(size_t offset) const;
    // A plain 16-bit field of MathConstants (the percentages, the display
    // operator height); 0 when the data does not hold it.
    int16_t constant_i16(size_t offset) const { return be_i16(constants_, offset); }
    uint16_t constant_u16(size_t offset) const { return be_u16(constants_, offset); }

    // The MathKern table of a glyph's corner; empty when any part is missing.
    ByteSpan kern(uint16_t glyph, KernCorner corner) const;

private:
    ByteSpan math_;
    ByteSpan constants_;
};

// The kern value of a MathKern table at `height` (points) with `scale`
// points per font unit: the value of the first band whose scaled correction
// height lies above `height`, else the last; in points. 0 for an empty table.
float kern_at(ByteSpan kern, float height, float scale);

}  // namespace tessivor_text
