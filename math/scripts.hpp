// Scripts beside a base, with the MATH script constants and cut-in kerns, or
// centred above and below it as limits.
#pragma once

#include <optional>

#include "math/atoms.hpp"
#include "math/math_font.hpp"

namespace tessivor_math {

// The scripted atom of `base` with superscript `sup` and/or subscript `sub`
// (at least one), for a list of `size` points; `display` chooses limits for
// an Op whose limits are unset.
Item attach_scripts_to(const MathFont& math, Item&& base, std::optional<MathBox>&& sup, std::optional<MathBox>&& sub,
                       bool display, float size);

}  // namespace tessivor_math
