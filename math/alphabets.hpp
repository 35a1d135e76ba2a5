// Math alphabets: the style codes of the font switches, the Mathematical
// Alphanumeric Symbols that each maps letters and digits to, and the
// character sets that decide which face draws a character.
#pragma once

#include <cstdint>
#include <optional>

namespace tessivor_math {

// Style codes: 0 default math italic, 1 \mathrm, 2 \mathbf, 3 \mathit,
// 4 \mathbfit, 5 \mathbb, 6 \mathcal and \mathscr, 7 \mathfrak, 8 \mathsf,
// 9 \mathsfbf, 10 \mathtt. Codes above 10 act as 10.
char32_t styled_char(char32_t ch, uint32_t style);

std::optional<char32_t> bb_exc(char32_t ch);
std::optional<char32_t> script_exc(char32_t ch);
std::optional<char32_t> fraktur_exc(char32_t ch);

// ASCII and Greek letters and the six Greek symbol variants.
bool is_math_letter(char32_t ch);
// Digits and the punctuation and symbols the body face draws upright.
bool is_upright_symbol(char32_t ch);

}  // namespace tessivor_math
