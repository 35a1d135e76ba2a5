// \text, set in the body face, and the colour commands \textcolor and
// \colorbox with their hexadecimal colours.
#include "math/text_color.hpp"

#include "math/engine.hpp"
#include "text/coverage.hpp"
#include "text/metrics.hpp"
#include "text/shape.hpp"

namespace tessivor_math {

// After trimming and dropping one '#', only 3, 4, 6 or 8 hex digits are accepted. In the short
// form each digit d becomes 17·d. In the long form each pair becomes one byte. Alpha stays 255
// when not given. Example: "#f80" gives (255, 136, 0, 255), and "1a2b3c" gives (26, 43, 60, 255).
std::optional<Color> parse_hex_color(std::u32string_view text) {
    using tessivor_text::is_white_space;
    while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    uint8_t digits[8];
    // The length is checked before the digit loop, so at most 8 entries of digits are written.
    if (text.size() != 3 && text.size() != 4 && text.size() != 6 && text.size() != 8) return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c >= '0' && c <= '9') digits[i] = uint8_t(c - '0');
        else if (c >= 'a' && c <= 'f') digits[i] = uint8_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digits[i] = uint8_t(c - 'A' + 10);
        else return std::nullopt;
    }
    uint8_t channel[4] = {0, 0, 0, 255};
    const bool short_form = text.size() <= 4;
    const size_t count = short_form ? text.size() : text.size() / 2;
    for (size_t k = 0; k < count; ++k)
        channel[k] = short_form ? uint8_t(17 * digits[k]) : uint8_t(digits[2 * k] * 16 + digits[2 * k + 1]);
    return Color{channel[0], channel[1], channel[2], channel[3]};
}

std::pair<Item, size_t> Engine::text(size_t pos, size_t end, float size) {
    ArgSpan arg = read_arg(pos, end);
    // The index bold·2 + italic matches the layout of MathFonts::body.
    const FontData& face = *fonts_.body[size_t(fonts_.bold) * 2 + size_t(fonts_.italic)];
    // The argument's characters are shaped literally, not parsed as math. Its width is the sum of
    // the advances, and its ascent and descent come from the face's vertical metrics, not from the
    // glyphs.
    const std::string utf8 = to_utf8(std::u32string_view(chars_).substr(arg.start, arg.end - arg.start));
    tessivor_core::GlyphRun run = tessivor_text::shape_text(face, utf8, size);
    MathBox box;
    float width = 0;
    for (const tessivor_core::PositionedGlyph& g : run.glyphs) width = width + g.advance;
    const tessivor_text::VMetrics m = tessivor_text::font_vmetrics(face, size);
    box.draws.emplace_back(Draw::Glyph{std::move(run), 0, 0});
    box.width = width;
    box.ascent = m.ascent;
    box.depth = m.descent;
    return {Item{std::move(box), false, std::nullopt, AtomClass::Ord}, arg.next};
}

std::pair<Item, size_t> Engine::colored(bool colorbox, size_t pos, size_t end, Style style) {
    ArgSpan colour = read_arg(pos, end);
    ArgSpan material = read_arg(colour.next, end);
    MathBox m = parse_arg(material, style);
    const std::optional<Color> color =
        parse_hex_color(std::u32string_view(chars_).substr(colour.start, colour.end - colour.start));
    // \textcolor colours only the drawables without a colour of their own, so a colour set inside
    // wins. A colour that fails to parse leaves the material unchanged.
    if (color && !colorbox) {
        for (Draw& d : m.draws)
            if (!d.color) d.color = color;
    } else if (color) {
        // The padded rectangle is inserted first so it is drawn beneath the material. The pad is 1
        // point at size 10. The box's metrics do not grow by the pad.
        const float pad = 0.1f * style.size;
        m.draws.emplace(m.draws.begin(), Draw::Fill{rect_path(-pad, -(m.ascent + pad), m.width + pad, m.depth + pad)},
                        color);
    }
    return {Item{std::move(m), false, std::nullopt, AtomClass::Ord}, material.next};
}

}  // namespace tessivor_math
