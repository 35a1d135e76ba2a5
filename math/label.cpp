/*
 * Splits a label into text and math runs at dollar signs and lays them out side by side as one
 * box. Text runs are shaped with font fallback in the body face chosen by the bold and italic
 * flags. Each math run gets its own Engine over its text, started in math italic at level 0.
 * build_layout places the boxes along one baseline, while unknown_commands runs the same path over
 * the math runs only to collect the names the engines reported as unknown. A label without a
 * dollar sign, or fonts without a parsable math face, is shaped as plain text.
 */
#include "math/label.hpp"

#include "math/engine.hpp"
#include "text/metrics.hpp"
#include "text/shape.hpp"

namespace tessivor_math {

std::vector<Segment> split_segments(std::string_view text) {
    std::vector<Segment> out;
    Segment current;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Each '$' toggles the mode, so an unclosed math run lasts to the end. "$x$" gives an
        // empty text run, math "x", and another empty text run; the empty runs are skipped later.
        if (c == '$') {
            const bool was_math = current.is_math;
            out.push_back(std::move(current));
            current = Segment{!was_math, {}};
        } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == '$') {
            current.text += '$';
            ++i;
        } else {
            current.text += c;
        }
    }
    out.push_back(std::move(current));
    return out;
}

MathBox shaped_text_layout(const FontData& face, const std::vector<FontData>& fallbacks, std::string_view text,
                          float size) {
    MathBox box;
    for (tessivor_core::GlyphRun& run : tessivor_text::shape_with_fallback(face, fallbacks, text, size)) {
        // Width is the sum of all advances, while ascent and depth are the largest over the runs'
        // font metrics, each clamped at zero.
        for (const tessivor_core::PositionedGlyph& g : run.glyphs) box.width = box.width + g.advance;
        const tessivor_text::VMetrics m = tessivor_text::font_vmetrics(run.font, size);
        box.ascent = fmax_nan<float>(box.ascent, fmax_nan<float>(m.ascent, 0));
        box.depth = fmax_nan<float>(box.depth, fmax_nan<float>(m.descent, 0));
        box.draws.emplace_back(Draw::Glyph{std::move(run), 0, 0});
    }
    return box;
}

namespace {

// The label's body face: the selector's weight and slant.
const FontData& body_face(const MathFonts& fonts) {
    return *fonts.body[size_t(fonts.bold) * 2 + size_t(fonts.italic)];
}

std::optional<MathFont> parse_optional(const FontData* font) {
    return font ? MathFont::parse(*font) : std::nullopt;
}

// Typesets every non-empty segment (the text segments only `with_text`),
// handing each finished engine (none for text) and its box to `take`.
template <class Take>
void typeset_segments(const MathFonts& fonts, const MathFont& math, std::string_view text, float size,
                      bool with_text, Take take) {
    std::optional<MathFont> alternate = parse_optional(fonts.alt_math);
    for (Segment& segment : split_segments(text)) {
        if (segment.text.empty() || (!segment.is_math && !with_text)) continue;
        if (!segment.is_math) {
            take(nullptr, shaped_text_layout(body_face(fonts), *fonts.fallbacks, segment.text, size));
            continue;
        }
        // The alternate face is parsed once per call and shared by every engine.
        Engine engine(math, alternate ? &*alternate : nullptr, fonts, segment.text);
        MathBox box = engine.parse_group(0, engine.length(), Style{Alphabet::MathItalic, 0, false, size});
        take(&engine, std::move(box));
    }
}

}  // namespace

MathBox build_layout(const MathFonts& fonts, std::string_view text, float size) {
    std::optional<MathFont> math = parse_optional(fonts.math);
    if (text.find('$') == std::string_view::npos || !math)
        return shaped_text_layout(body_face(fonts), *fonts.fallbacks, text, size);

    std::vector<MathBox> boxes;
    typeset_segments(fonts, *math, text, size, true,
                     [&](const Engine*, MathBox&& box) { boxes.push_back(std::move(box)); });
    // A single box is returned unchanged, keeping its own edge glyphs and italic correction.
    if (boxes.size() == 1) return std::move(boxes.front());

    MathBox h;
    for (size_t i = 0; i < boxes.size(); ++i) {
        MathBox& box = boxes[i];
        const float width = box.width;
        h.ascent = fmax_nan<float>(h.ascent, box.ascent);
        h.depth = fmax_nan<float>(h.depth, box.depth);
        // Overwritten on each pass, so the italic correction and last glyph come from the
        // rightmost box, while the first glyph comes from the leftmost.
        h.italic_correction = box.italic_correction;
        h.last_glyph = box.last_glyph;
        if (i == 0) h.first_glyph = box.first_glyph;
        place(h, std::move(box), h.width, 0);
        h.width = h.width + width;
    }
    return h;
}

std::vector<std::string> unknown_commands(const MathFonts& fonts, std::string_view text, float size) {
    std::vector<std::string> names;
    std::optional<MathFont> math = parse_optional(fonts.math);
    if (text.find('$') == std::string_view::npos || !math) return names;
    // With with_text false, text runs are never shaped, and the engine pointer is never null here.
    typeset_segments(fonts, *math, text, size, false, [&](const Engine* engine, MathBox&&) {
        if (engine) names.insert(names.end(), engine->unknown_names().begin(), engine->unknown_names().end());
    });
    return names;
}

}  // namespace tessivor_math
