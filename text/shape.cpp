/*
 * Shapes UTF-8 text with HarfBuzz into glyphs positioned in points on a downward y. shape_text
 * shapes one face left to right, with the script taken from the first character that has a
 * specific script. shape_with_fallback assigns each character to the primary face or to the first
 * fallback whose character map has it, cuts the text where that choice changes, and shapes each
 * piece with shape_text. It then shifts each piece along a single pen line using total_advance.
 */
#include "text/shape.hpp"

#include <optional>

#include "base/error.hpp"
#include "base/utf8.hpp"
#include "text/coverage.hpp"
#include "text/hb.hpp"
#include "text/sfnt.hpp"

namespace tessivor_text {

namespace {

// The script of the first character whose script is not common, inherited or
// unknown.
hb_script_t guess_script(std::string_view text) {
    hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
    for (size_t i = 0; i < text.size();) {
        // utf8_next advances i past one character; invalid bytes are substituted rather than
        // stopping the scan.
        hb_script_t s = hb_unicode_script(funcs, tessivor_core::utf8_next(text, i, tessivor_core::Utf8Policy::Substitute));
        if (s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED && s != HB_SCRIPT_UNKNOWN) return s;
    }
    // Returned for empty text and for text made only of common, inherited or unknown characters.
    return HB_SCRIPT_INVALID;
}

}  // namespace

GlyphRun shape_text(const FontData& font, std::string_view text, float size) {
    // HarfBuzz takes any bytes as some (possibly empty) face: check first.
    const std::shared_ptr<const SharedFace> shared = shared_face(font);
    if (!shared->face) tessivor_core::internal_error("invalid font data");

    HbBuffer buffer(hb_buffer_create());
    // The whole text is one item, so each glyph's cluster is a byte offset into `text`.
    hb_buffer_add_utf8(buffer.get(), text.data(), int(text.size()), 0, int(text.size()));
    hb_buffer_set_direction(buffer.get(), HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer.get(), guess_script(text));
    hb_shape(shared->hb.get(), buffer.get(), nullptr, 0);

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
    // Converts HarfBuzz font units to points, e.g. size 10 at upem 2000 gives 0.005.
    float scale = size / float(shared->face->units_per_em());

    GlyphRun run{{}, std::string(text), font, size};
    run.glyphs.reserve(count);
    float pen_x = 0, pen_y = 0;
    for (unsigned i = 0; i < count; ++i) {
        const hb_glyph_position_t& p = positions[i];
        tessivor_core::PositionedGlyph g;
        g.x = pen_x + float(p.x_offset) * scale;
        // HarfBuzz positions are y up; the sign flip puts them on the scene's downward y.
        g.y = -(pen_y + float(p.y_offset) * scale);
        g.advance = float(p.x_advance) * scale;
        g.cluster = infos[i].cluster;
        // After shaping, the info's codepoint field holds the glyph id.
        g.glyph_id = uint16_t(infos[i].codepoint);
        // Only advances move the pen; offsets shift a single glyph.
        pen_x = pen_x + g.advance;
        pen_y = pen_y + float(p.y_advance) * scale;
        run.glyphs.push_back(g);
    }
    return run;
}

float total_advance(const GlyphRun& run) {
    // Starting from -0.0 makes an empty run sum to -0.0.
    float sum = -0.0f;
    for (const tessivor_core::PositionedGlyph& g : run.glyphs) sum += g.advance;
    return sum;
}

std::vector<GlyphRun> shape_with_fallback(const FontData& primary, const std::vector<FontData>& fallbacks,
                                          std::string_view text, float size) {
    const std::shared_ptr<const SharedFace> primary_face = shared_face(primary);
    const CharMap& primary_map = primary_face->cmap;
    auto covered = [&](const CharMap& cmap, std::string_view part) {
        for (size_t i = 0; i < part.size();) {
            char32_t c = tessivor_core::utf8_next(part, i, tessivor_core::Utf8Policy::Substitute);
            // Whitespace and controls do not need to be covered.
            if (!is_white_space(c) && !is_control(c) && !cmap.has(c)) return false;
        }
        return true;
    };
    // Empty or fully covered text is shaped as a single primary run.
    if (text.empty() || covered(primary_map, text)) return {shape_text(primary, text, size)};

    // Each fallback face is looked up once, when first needed.
    std::vector<std::shared_ptr<const SharedFace>> fallback_shared(fallbacks.size());
    auto face_number = [&](char32_t c) -> size_t {
        // A character that no face covers stays with the primary face.
        if (primary_map.has(c)) return 0;
        for (size_t k = 0; k < fallbacks.size(); ++k) {
            if (!fallback_shared[k]) fallback_shared[k] = shared_face(fallbacks[k]);
            if (fallback_shared[k]->cmap.has(c)) return k + 1;
        }
        return 0;
    };

    std::vector<GlyphRun> runs;
    float pen = 0;
    auto emit = [&](size_t start, size_t end, size_t number) {
        // An empty segment produces no run.
        if (start == end) return;
        const FontData& face = number == 0 ? primary : fallbacks[number - 1];
        GlyphRun run = shape_text(face, text.substr(start, end - start), size);
        if (!run.glyphs.empty()) {
            // Each run is shifted to the current pen, and the pen moves by the run's advances. A
            // run with no glyphs is still kept but leaves the pen unchanged.
            for (tessivor_core::PositionedGlyph& g : run.glyphs) g.x += pen;
            pen = total_advance(run) + pen;
        }
        runs.push_back(std::move(run));
    };

    size_t segment_start = 0, current = 0;
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        char32_t c = tessivor_core::utf8_next(text, i, tessivor_core::Utf8Policy::Substitute);
        // Whitespace and controls join the current segment, or the primary face at the start. For
        // example, with β only in fallback 1, "a β" splits into "a " (primary) and "β" (fallback
        // 1).
        size_t number = is_white_space(c) || is_control(c) ? (start == 0 ? 0 : current) : face_number(c);
        if (start == 0) {
            current = number;
        } else if (number != current) {
            emit(segment_start, start, current);
            segment_start = start;
            current = number;
        }
    }
    // The last segment is emitted after the loop, since no change of face ends it.
    emit(segment_start, text.size(), current);
    return runs;
}

}  // namespace tessivor_text
