// A finished math box as scene nodes.
#pragma once

#include <vector>

#include "math/box.hpp"
#include "scene/scene.hpp"

namespace tessivor_math {

// One node per drawable of the box, in drawing order, with the box's origin
// at (x, y): a glyph becomes a text node whose origin is the 32-bit sum of
// its position and (x, y); a fill a filled path and a stroke a stroked one
// (round caps and joins), both moved by (x, y). A drawable without a colour
// of its own takes `color`.
std::vector<tessivor_core::Node> to_nodes(MathBox&& box, float x, float y, Color color);

}  // namespace tessivor_math
