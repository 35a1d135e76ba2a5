// PDF syntax: numbers, names and strings as they appear in objects and
// content streams.
#pragma once

#include <string>
#include <string_view>

namespace tessivor_render_pdf {

// A real number in the fewest digits that read back as the same 32-bit
// float, never in exponent form (PDF has none), with a point when it is a
// whole number beyond the 32-bit integers; -0 prints as 0. PDF cannot
// say NaN or infinity: callers skip such values (were one to arrive, NaN
// would print as 0 and infinities as the largest float).
void append_number(std::string& out, float value);

// "/Name", with the characters a name cannot hold written as #xx.
void append_name(std::string& out, std::string_view name);

// A text string (for /Title, /Alt, /ActualText): a literal string when the
// UTF-8 text is printable ASCII, else UTF-16BE with a byte-order mark as a
// hex string. Malformed UTF-8 reads as U+FFFD.
void append_text_string(std::string& out, std::string_view utf8);

// The UTF-16BE code units of a UTF-8 text as upper-case hex digits.
void append_utf16_hex(std::string& out, std::string_view utf8);

}  // namespace tessivor_render_pdf
