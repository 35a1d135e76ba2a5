// Math methods of the Scene.
// Entry points registered before their computation is built raise
// NotImplementedError naming themselves.
#include "py/surface.hpp"

namespace tessivor_py {
namespace {

const FnSpec ADD_MATH("Scene", "add_math($self, x, y, text, size, color=..., font=\"body\")",
    "Typesets a label of text and $...$ math with its baseline origin at (x, y).");
const FnSpec MEASURE_MATH("Scene", "measure_math($self, text, size, font=\"body\")",
    "Returns the width, ascent and descent of a typeset label in points.");
const FnSpec MATH_UNKNOWN_COMMANDS("Scene", "math_unknown_commands($self, text, size, font=\"body\")",
    "Returns the command names of a label that the typesetter does not know.");

}  // namespace

const FnDef m_add_math = fast_fn(ADD_MATH, not_implemented<ADD_MATH>);
const FnDef m_measure_math = fast_fn(MEASURE_MATH, not_implemented<MEASURE_MATH>);
const FnDef m_math_unknown_commands = fast_fn(MATH_UNKNOWN_COMMANDS, not_implemented<MATH_UNKNOWN_COMMANDS>);

}  // namespace tessivor_py
