/*
 * Places a math list's items on one baseline with TeX's inter-atom spaces between them. Bin atoms
 * whose neighbours rule out a binary reading are first turned into Ord. The spaces then come from
 * the class table and the list's level, and explicit spaces break the class spacing.
 */
#include "math/atoms.hpp"

namespace tessivor_math {

namespace {

// TeX's inter-atom spacing: 1 thin, 2 medium, 3 thick; negative codes apply
// in text style only. Rows: the left class; columns: the right class.
constexpr int8_t SPACING[8][8] = {
    // Ord Op  Bin Rel Open Close Punct Inner
    {0, 1, -2, -3, 0, 0, 0, -1},      // Ord
    {1, 1, 0, -3, 0, 0, 0, -1},       // Op
    {-2, -2, 0, 0, -2, 0, 0, -2},     // Bin
    {-3, -3, 0, 0, -3, 0, 0, -3},     // Rel
    {0, 0, 0, 0, 0, 0, 0, 0},         // Open
    {0, 1, -2, -3, 0, 0, 0, -1},      // Close
    {-1, -1, 0, -1, -1, -1, -1, -1},  // Punct
    {-1, 1, -2, -3, -1, 0, -1, -1},   // Inner
};

// A Bin with one of these classes before it, or with nothing before it, becomes Ord.
bool binary_impossible_after(AtomClass c) {
    return c == AtomClass::Op || c == AtomClass::Bin || c == AtomClass::Rel || c == AtomClass::Open ||
           c == AtomClass::Punct;
}

bool binary_impossible_before(AtomClass c) {
    return c == AtomClass::Rel || c == AtomClass::Close || c == AtomClass::Punct;
}

}  // namespace

float class_space(AtomClass left, AtomClass right, uint32_t level, float size) {
    int code = SPACING[size_t(left)][size_t(right)];
    // A negative code applies at level 0 only; at any other level it gives no space.
    if (code < 0) code = level == 0 ? -code : 0;
    if (code == 0) return 0;
    // Codes 1, 2 and 3 give 3, 4 and 5 eighteenths of the size: a thick space at size 18 is 5
    // points.
    return float(code + 2) * size / 18.0f;
}

MathBox assemble(std::vector<Item>&& items, uint32_t level, float size) {
    MathBox box;
    if (items.empty()) return box;

    const size_t n = items.size();
    for (size_t i = 0; i < n; ++i) {
        if (items[i].is_space || items[i].cls != AtomClass::Bin) continue;
        size_t before = i;
        while (before > 0 && items[before - 1].is_space) --before;
        size_t after = i + 1;
        while (after < n && items[after].is_space) ++after;
        // The pass runs left to right and reads classes it may already have changed: for classes
        // Bin, Bin, Ord the first Bin becomes Ord, so the second stays Bin.
        if (before == 0 || binary_impossible_after(items[before - 1].cls) || after == n ||
            binary_impossible_before(items[after].cls))
            items[i].cls = AtomClass::Ord;
    }

    float w = 0, ascent = 0, depth = 0;
    std::optional<AtomClass> previous;
    box.first_glyph = items.front().box.first_glyph;
    for (Item& item : items) {
        if (item.is_space) {
            // An explicit space drops the previous class, so no class space is added across it.
            previous.reset();
        } else {
            if (previous) w = w + class_space(*previous, item.cls, level, size);
            previous = item.cls;
        }
        MathBox& l = item.box;
        const float width = l.width;
        ascent = fmax_nan<float>(ascent, l.ascent);
        depth = fmax_nan<float>(depth, l.depth);
        // Each item overwrites these, so the box keeps the last item's italic correction and last
        // glyph.
        box.italic_correction = l.italic_correction;
        box.last_glyph = l.last_glyph;
        place(box, std::move(l), w, 0);
        w = w + width;
    }
    box.width = w;
    box.ascent = ascent;
    box.depth = depth;
    return box;
}

}  // namespace tessivor_math
