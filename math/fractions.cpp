// Fractions and binomials (a numerator over a denominator, centred on the
// math axis) and radicals (a radical sign grown over its radicand, with an
// overbar and an optional degree).
#include "math/engine.hpp"

#include "base/error.hpp"

namespace tessivor_math {

std::pair<Item, size_t> Engine::fraction(bool binomial, size_t pos, size_t end, Style style) {
    const ArgSpan num = read_arg(pos, end);
    const ArgSpan den = read_arg(num.next, end);
    const Style parts = script_style(style);
    MathBox n = parse_arg(num, parts);
    MathBox d = parse_arg(den, parts);

    const float size = style.size;
    auto c = [&](size_t offset, float fallback) { return math_constant(math_, offset, size, fallback * size); };
    const float a = c(MathConstants::AXIS_HEIGHT, 0.25f);
    float h = 0, gap_n = 0.05f * size, gap_d = 0.05f * size;
    if (!binomial) {
        h = c(MathConstants::FRACTION_RULE_THICKNESS, 0.04f) / 2;
        gap_n = c(MathConstants::FRACTION_NUMERATOR_GAP_MIN, 0.04f);
        gap_d = c(MathConstants::FRACTION_DENOMINATOR_GAP_MIN, 0.04f);
    }
    const float u = fmax_nan<float>(c(MathConstants::FRACTION_NUMERATOR_SHIFT_UP, 0.4f), n.depth + a + h + gap_n);
    const float v = fmax_nan<float>(c(MathConstants::FRACTION_DENOMINATOR_SHIFT_DOWN, 0.4f), d.ascent - a + h + gap_d);
    const float p = 0.12f * size;
    const float w = fmax_nan<float>(n.width, d.width);

    MathBox box;
    box.width = w + 2 * p;
    box.ascent = n.ascent + u;
    box.depth = v + d.depth;
    const float n_width = n.width, d_width = d.width;
    place(box, std::move(n), p + (w - n_width) / 2, -u);
    place(box, std::move(d), p + (w - d_width) / 2, v);
    if (!binomial) {
        box.draws.emplace_back(Draw::Fill{rect_path(0.25f * p, -(a + h), w + 2 * p - 0.25f * p, -(a - h))});
        return {Item{std::move(box), false, std::nullopt, AtomClass::Ord}, den.next};
    }
    return {Item{make_delim(std::move(box), '(', ')', size), false, std::nullopt, AtomClass::Inner}, den.next};
}

std::pair<Item, size_t> Engine::radical(size_t pos, size_t end, Style style) {
    // An optional degree in square brackets, without nesting, within the range;
    // a bracket inside a braced group does not end it.
    std::optional<MathBox> degree;
    size_t radicand_from = pos;
    size_t p = pos;
    while (p < end && at(p) == ' ') ++p;
    if (p < end && at(p) == '[') {
        const size_t close = closing_bracket(p + 1, end);
        if (close < end) {
            // Set as from a script: scriptscript, however large the radical.
            Style at_least_script = style;
            at_least_script.level = std::max<uint8_t>(style.level, 1);
            degree = parse_group(p + 1, close, script_style(at_least_script));
            radicand_from = close + 1;
        }
    }
    const ArgSpan radicand = read_arg(radicand_from, end);
    MathBox r = parse_arg(radicand, style);
    return {Item{make_radical(std::move(r), std::move(degree), style.size), false, std::nullopt, AtomClass::Ord},
            radicand.next};
}

size_t Engine::closing_bracket(size_t from, size_t end) {
    // The first ']' from each position on that lies in no braced group,
    // filled in from the back once per segment: each search is then one
    // look-up, and a label of many degrees stays linear. A brace without a
    // match is an ordinary character here: the group it opens ends with the
    // degree.
    if (next_bracket_.empty()) {
        const size_t n = chars_.size();
        next_bracket_.assign(n + 1, NO_MATCH);
        for (size_t i = n; i-- > 0;) {
            if (chars_[i] == ']')
                next_bracket_[i] = i;
            else if (chars_[i] == '{' && brace_match_[i] != NO_MATCH)
                next_bracket_[i] = next_bracket_[brace_match_[i] + 1];
            else
                next_bracket_[i] = next_bracket_[i + 1];
        }
    }
    tessivor_core::check_index(from, next_bracket_.size());
    const size_t close = next_bracket_[from];
    return close < end ? close : end;
}

MathBox Engine::make_radical(MathBox&& r, std::optional<MathBox>&& degree, float size) {
    auto c = [&](size_t offset, float fallback) { return math_constant(math_, offset, size, fallback * size); };
    const float t = c(MathConstants::RADICAL_RULE_THICKNESS, 0.04f);
    const float g = c(MathConstants::RADICAL_VERTICAL_GAP, 0.05f);
    const float e = c(MathConstants::RADICAL_EXTRA_ASCENDER, 0.04f);
    const float wanted = r.ascent + r.depth + g + t;

    const MathFont& face = face_for(0x221A);
    const uint16_t sign = face.vertical_variant(face.glyph(0x221A).value_or(0), size, wanted);
    const float s = face.scale(size);
    float y_min = 0, y_max = 0;
    if (std::optional<GlyphBounds> b = face.bounds(sign)) {
        y_min = b->y_min * s;
        y_max = b->y_max * s;
    }
    const float advance = face.advance(sign, size);
    const float top = t + g + r.ascent;

    const float kern_after = c(MathConstants::RADICAL_KERN_AFTER_DEGREE, -0.1f);
    float room = 0;
    if (degree)
        room = fmax_nan<float>(c(MathConstants::RADICAL_KERN_BEFORE_DEGREE, 0.05f) + degree->width + kern_after, 0);

    MathBox box;
    box.width = room + advance + r.width;
    box.ascent = e + top;
    box.depth = fmax_nan<float>(r.depth, (y_max - y_min) - top);
    // The sign is always an outline, its top at the top of the bar.
    Outliner outline;
    outline.x0 = room;
    outline.y0 = y_max - top;
    outline.scale = s;
    face.outline(sign, outline);
    box.draws.emplace_back(Draw::Fill{std::move(outline.path)});
    const float bar_x = room + advance;
    box.draws.emplace_back(Draw::Fill{rect_path(bar_x, -top, bar_x + r.width, -(g + r.ascent))});
    place(box, std::move(r), room + advance, 0);
    if (degree) {
        const float raise =
            math_.has_constants()
                ? float(math_.constants().i16(MathConstants::RADICAL_DEGREE_BOTTOM_RAISE_PERCENT)) / 100.0f
                : 0.6f;
        const float x = fmax_nan<float>(room - fmax_nan<float>(kern_after, 0) - degree->width, 0);
        const float y = -(degree->depth + raise * top);
        // A degree taller than the sign reaches above the bar: the box holds it.
        box.ascent = fmax_nan<float>(box.ascent, degree->ascent - y);
        place(box, std::move(*degree), x, y);
    }
    return box;
}

}  // namespace tessivor_math
