// Math alphabets: the style codes of the font switches, the Mathematical
// Alphanumeric Symbols that each maps letters and digits to, and the
// character sets that decide which face draws a character.
#pragma once

#include <cstdint>
#include <optional>

namespace tessivor_math {

// The alphabet a list is set in: math italic by default, else that of the
// innermost font switch.
enum class Alphabet : uint8_t {
    MathItalic,     // the default of math
    Upright,        // \mathrm
    Bold,           // \mathbf
    Italic,         // \mathit: the same as the default
    BoldItalic,     // \mathbfit
    DoubleStruck,   // \mathbb
    Script,         // \mathcal, \mathscr
    Fraktur,        // \mathfrak
    SansSerif,      // \mathsf
    SansSerifBold,  // \mathsfbf
    Monospace,      // \mathtt
};

constexpr bool is_math_italic(Alphabet a) { return a == Alphabet::MathItalic || a == Alphabet::Italic; }

// The alphabets that only the math faces have (double-struck to monospace),
// as opposed to the weights and slants a body family has.
constexpr bool needs_math_face(Alphabet a) { return a >= Alphabet::DoubleStruck; }

// The character the alphabet draws for ch (in the Mathematical Alphanumeric
// Symbols block or the Letterlike Symbols), or ch itself.
char32_t styled_char(char32_t ch, Alphabet alphabet);

std::optional<char32_t> bb_exc(char32_t ch);
std::optional<char32_t> script_exc(char32_t ch);
std::optional<char32_t> fraktur_exc(char32_t ch);

// ASCII and Greek letters and the six Greek symbol variants.
bool is_math_letter(char32_t ch);
// Digits and the punctuation and symbols the body face draws upright.
bool is_upright_symbol(char32_t ch);

}  // namespace tessivor_math
