// UTF-8: one decoder, with what a broken byte reads as chosen by the caller,
// and the encoder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessivor_core {

// What a byte that starts no character decodes as. Either way the decoder
// moves one byte on, so the next lead byte is found again.
enum class Utf8Policy {
    // U+FFFD. Only the form is checked: a lead byte followed by the
    // continuation bytes it announces is a character, its value taken as
    // written (an overlong form or a surrogate decodes to that value).
    // Messages and shaping read text this way.
    Substitute,
    // UTF8_SKIPPED, for the caller to pass over. Only well-formed UTF-8 is a
    // character: the shortest form of a Unicode scalar value. The SVG text
    // writer reads text this way.
    Skip,
};

// Not a character: a byte that Utf8Policy::Skip passes over.
inline constexpr char32_t UTF8_SKIPPED = 0xFFFFFFFF;

// Decodes the character at byte i (i < text.size()) and advances i past it.
char32_t utf8_next(std::string_view text, size_t& i, Utf8Policy policy);

// Appends c (at most U+10FFFF) in UTF-8.
void append_utf8(std::string& out, char32_t c);

}  // namespace tessivor_core
