// The math box: drawables positioned from the box's origin (left edge, on the
// baseline, y downwards), with the box's width, ascent, depth and italic
// correction, and the edge glyphs that script kerning reads. Lengths are
// 32-bit floats in points.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "base/font_data.hpp"
#include "base/numeric.hpp"
#include "scene/scene.hpp"

namespace tessivor_math {

using tessivor_core::Color;
using tessivor_core::GlyphRun;
using tessivor_core::Path;

// Every maximum of the typesetter ignores a NaN operand.
using tessivor_core::fmax_nan;

// A glyph of the primary math face at the edge of a box, for the MATH
// cut-in kerns of scripts.
struct EdgeGlyph {
    uint16_t glyph_id = 0;
    float size = 0;
};

// Lists of draws grow by emplace_back(kind, colour), which builds the variant
// in place: moving in a Draw built first can make GCC 12 warn that the other
// alternatives' fields may be read uninitialised (-Wmaybe-uninitialized), a
// false positive that would bury real warnings.
struct Draw {
    struct Glyph {
        GlyphRun run;
        float x = 0, y = 0;  // the run's origin
    };
    struct Fill {
        Path path;  // nonzero rule
    };
    struct Stroke {
        Path path;  // round caps and joins
        float width = 0;
    };
    std::variant<Glyph, Fill, Stroke> kind;
    std::optional<Color> color;  // absent: the label's colour
};

// The math box of a label, a construction or an atom. A horizontal list
// under construction is a MathBox too, whose builder keeps its lengths.
struct MathBox {
    std::vector<Draw> draws;
    std::optional<EdgeGlyph> first_glyph;
    std::optional<EdgeGlyph> last_glyph;
    float width = 0;
    float ascent = 0;
    float depth = 0;
    float italic_correction = 0;
};

// Moves the child's draws by (dx, dy) onto the end of the target's list.
// The target's lengths and edge glyphs are the caller's to update.
void place(MathBox& target, MathBox&& child, float dx, float dy);

Path translate_path(const Path& path, float dx, float dy);

// A closed rectangle (x0, y0) (x1, y0) (x1, y1) (x0, y1).
Path rect_path(float x0, float y0, float x1, float y1);

}  // namespace tessivor_math
