/*
 * Sets scripts beside a base using the MATH script constants and cut-in kerns, or centres them
 * above and below it as limits. attach_scripts_to picks one of the two builders. Each builder
 * reads its constants through math_constant at the base's size and moves the base and the scripts
 * into a new box with place. The result is an Item of the base's class. Box y grows downward, so a
 * superscript is placed at -u and a subscript at +v.
 */
#include "math/scripts.hpp"

namespace tessivor_math {

namespace {

// The cut-in kern of an edge glyph at a corner, 0 without the glyph.
float kern(const MathFont& math, const std::optional<EdgeGlyph>& edge, KernCorner corner, float height) {
    // The kern is looked up at the edge glyph's own size, which can differ from the list size.
    return edge ? math.math_kern(edge->glyph_id, corner, height, edge->size) : 0.0f;
}

// The script constants at the base's size; the defaults (times the size)
// apply when the face has no MathConstants.
struct ScriptConstants {
    float sup_shift_up, sup_drop_max, sup_bottom_min, sub_shift_down, sub_drop_min, sub_top_max, gap_min,
        sup_bottom_max_with_sub, space_after;

    // Without MathConstants at size 10, for example, sup_shift_up is 4.5, sub_shift_down 1.5,
    // gap_min 2 and sup_bottom_max_with_sub 3.5 points.
    ScriptConstants(const MathFont& math, float size) {
        auto c = [&](size_t field, float fallback) { return math_constant(math, field, size, fallback * size); };
        sup_shift_up = c(MathConstants::SUPERSCRIPT_SHIFT_UP, 0.45f);
        sup_drop_max = c(MathConstants::SUPERSCRIPT_BASELINE_DROP_MAX, 0.3f);
        sup_bottom_min = c(MathConstants::SUPERSCRIPT_BOTTOM_MIN, 0.125f);
        sub_shift_down = c(MathConstants::SUBSCRIPT_SHIFT_DOWN, 0.15f);
        sub_drop_min = c(MathConstants::SUBSCRIPT_BASELINE_DROP_MIN, 0.05f);
        sub_top_max = c(MathConstants::SUBSCRIPT_TOP_MAX, 0.4f);
        gap_min = c(MathConstants::SUB_SUPERSCRIPT_GAP_MIN, 0.2f);
        sup_bottom_max_with_sub = c(MathConstants::SUPERSCRIPT_BOTTOM_MAX_WITH_SUBSCRIPT, 0.35f);
        space_after = c(MathConstants::SPACE_AFTER_SCRIPT, 0.04f);
    }
};

Item beside(const MathFont& math, Item&& base, std::optional<MathBox>&& sup, std::optional<MathBox>&& sub,
            float size) {
    const ScriptConstants k(math, size);
    MathBox& b = base.box;
    // The base's measures are copied first because place moves the base's box into h.
    const float b_width = b.width, b_ascent = b.ascent, b_depth = b.depth, b_italic = b.italic_correction;
    const std::optional<EdgeGlyph> b_first = b.first_glyph, b_last = b.last_glyph;

    MathBox h;
    place(h, std::move(b), 0, 0);
    h.ascent = fmax_nan<float>(b_ascent, 0);
    h.depth = fmax_nan<float>(b_depth, 0);
    h.italic_correction = b_italic;
    h.first_glyph = b_first;
    h.last_glyph = b_last;

    auto shift_up = [&](const MathBox& p) {
        // The superscript rise is the largest of three values: the plain shift, the base ascent
        // less the maximum drop, and the script depth plus the minimum bottom height. At size 10
        // with defaults, base ascent 7 and script depth 1 give max(4.5, 4, 2.25) = 4.5.
        return fmax_nan<float>(fmax_nan<float>(k.sup_shift_up, b_ascent - k.sup_drop_max), k.sup_bottom_min + p.depth);
    };

    if (sup && !sub) {
        MathBox& p = *sup;
        const float u = shift_up(p);
        // Both cut-in kerns are taken at the superscript's baseline height u and added after the
        // base's italic correction.
        const float k_tr = kern(math, b_last, KernCorner::TopRight, u);
        const float k_bl = kern(math, p.first_glyph, KernCorner::BottomLeft, u);
        const float x = b_width + b_italic + k_tr + k_bl;
        h.ascent = fmax_nan<float>(h.ascent, u + p.ascent);
        h.width = x + p.width + k.space_after;
        place(h, std::move(p), x, -u);
    } else if (sub && !sup) {
        MathBox& q = *sub;
        const float v =
            fmax_nan<float>(fmax_nan<float>(k.sub_shift_down, b_depth + k.sub_drop_min), q.ascent - k.sub_top_max);
        // Kerns for a subscript are looked up at -v, below the baseline. The subscript never gets
        // the base's italic correction.
        const float k_br = kern(math, b_last, KernCorner::BottomRight, -v);
        const float k_tl = kern(math, q.first_glyph, KernCorner::TopLeft, -v);
        const float x = b_width + k_br + k_tl;
        h.depth = fmax_nan<float>(h.depth, v + q.depth);
        h.width = x + q.width + k.space_after;
        place(h, std::move(q), x, v);
    } else {
        MathBox& p = *sup;
        MathBox& q = *sub;
        float u = shift_up(p);
        float v = fmax_nan<float>(k.sub_shift_down, b_depth + k.sub_drop_min);
        // The gap is the space between the superscript's bottom and the subscript's top. At size
        // 10 with u 4.5, sup depth 2, sub ascent 5 and v 1.5, the gap is 2.5 - 3.5 = -1. So v
        // grows by 3 to 4.5, and psi = 1 then gives u 5.5 and v 3.5, leaving the gap at exactly 2.
        const float gap = (u - p.depth) - (q.ascent - v);
        if (gap < k.gap_min) {
            v = v + (k.gap_min - gap);
            // While the superscript's bottom is below sup_bottom_max_with_sub, both scripts move
            // up by the difference, which keeps the gap just restored.
            const float psi = k.sup_bottom_max_with_sub - (u - p.depth);
            if (psi > 0) {
                u = u + psi;
                v = v - psi;
            }
        }
        const float k_tr = kern(math, b_last, KernCorner::TopRight, u);
        const float k_bl = kern(math, p.first_glyph, KernCorner::BottomLeft, u);
        const float k_br = kern(math, b_last, KernCorner::BottomRight, -v);
        const float k_tl = kern(math, q.first_glyph, KernCorner::TopLeft, -v);
        const float x_p = b_width + b_italic + k_tr + k_bl;
        const float x_q = b_width + k_br + k_tl;
        h.ascent = fmax_nan<float>(fmax_nan<float>(h.ascent, u + p.ascent), b_ascent);
        h.depth = fmax_nan<float>(fmax_nan<float>(h.depth, v + q.depth), b_depth);
        // The width runs to whichever script reaches further right, plus the space after scripts.
        h.width =
            b_width + fmax_nan<float>(p.width + (b_italic + k_tr + k_bl), q.width + (k_br + k_tl)) + k.space_after;
        place(h, std::move(p), x_p, -u);
        place(h, std::move(q), x_q, v);
    }
    return Item{std::move(h), false, std::nullopt, base.cls};
}

Item as_limits(const MathFont& math, Item&& base, std::optional<MathBox>&& sup, std::optional<MathBox>&& sub,
               float size) {
    // Base and limits are each centred horizontally in w, the widest of the three.
    auto c = [&](size_t offset, float fallback) { return math_constant(math, offset, size, fallback * size); };
    MathBox& b = base.box;
    float w = b.width;
    if (sup) w = fmax_nan<float>(w, sup->width);
    if (sub) w = fmax_nan<float>(w, sub->width);
    const float b_width = b.width, b_ascent = b.ascent, b_depth = b.depth;

    MathBox h;
    h.ascent = b_ascent;
    h.depth = b_depth;
    place(h, std::move(b), (w - b_width) * 0.5f, 0);
    if (sup) {
        // An upper limit rises by the larger of a gap clearance and a baseline rise. At size 10
        // with defaults, base ascent 8 and limit depth 1 give max(8 + 1 + 1, 8 + 1.5) = 10.
        const float shift = fmax_nan<float>(b_ascent + c(MathConstants::UPPER_LIMIT_GAP_MIN, 0.1f) + sup->depth,
                                 b_ascent + c(MathConstants::UPPER_LIMIT_BASELINE_RISE_MIN, 0.15f));
        h.ascent = fmax_nan<float>(h.ascent, sup->ascent + shift);
        const float x = (w - sup->width) * 0.5f;
        place(h, std::move(*sup), x, -shift);
    }
    if (sub) {
        // A lower limit drops by the larger of a gap clearance below the base and a baseline drop,
        // which mirrors the upper limit.
        const float shift = fmax_nan<float>(b_depth + c(MathConstants::LOWER_LIMIT_GAP_MIN, 0.1f) + sub->ascent,
                                 b_depth + c(MathConstants::LOWER_LIMIT_BASELINE_DROP_MIN, 0.3f));
        h.depth = fmax_nan<float>(h.depth, sub->depth + shift);
        const float x = (w - sub->width) * 0.5f;
        place(h, std::move(*sub), x, shift);
    }
    h.width = w;
    return Item{std::move(h), false, std::nullopt, base.cls};
}

}  // namespace

Item attach_scripts_to(const MathFont& math, Item&& base, std::optional<MathBox>&& sup, std::optional<MathBox>&& sub,
                       bool display, float size) {
    // An explicit limits setting on the base wins. Without one, only an Op in display style takes
    // limits.
    const bool limits = base.limits ? *base.limits : base.cls == AtomClass::Op && display;
    if (limits) return as_limits(math, std::move(base), std::move(sup), std::move(sub), size);
    return beside(math, std::move(base), std::move(sup), std::move(sub), size);
}

}  // namespace tessivor_math
