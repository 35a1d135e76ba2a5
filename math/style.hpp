// The style a math list is set in, handed down through every construction:
// its alphabet, script level, display flag and size.
#pragma once

#include <cstdint>

#include "math/alphabets.hpp"

namespace tessivor_math {

struct Style {
    Alphabet alphabet = Alphabet::MathItalic;
    uint8_t level = 0;     // 0 text, 1 script, 2 scriptscript
    bool display = false;  // display style: large operators grow and take limits
    float size = 0;        // points

    Style with_alphabet(Alphabet a) const { return {a, level, display, size}; }
};

}  // namespace tessivor_math
