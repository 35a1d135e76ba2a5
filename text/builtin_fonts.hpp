// The font files the module carries inside itself, and the process-wide faces
// built from them.
#pragma once

#include <cstdint>
#include <span>

#include "base/font_data.hpp"

namespace tessivor_text {

using tessivor_core::FontData;

enum class BuiltinFont {
    FiraMath,
    StixTwoMath,
    DejaVuSymbols,  // the symbol subset of DejaVu Sans
    LiberationSansRegular,
    LiberationSansBold,
    LiberationSansItalic,
    LiberationSansBoldItalic,
};

// The read-only bytes of a built-in file.
std::span<const uint8_t> builtin_font_bytes(BuiltinFont font);
std::span<const uint8_t> liberation_sans_bytes(bool bold, bool italic);

// A new face on a fresh copy of a built-in file (index 0): a new identity.
FontData builtin_face(BuiltinFont font);

// Process-wide faces, each built at its first use and kept for the process.
const FontData& fira_math_font();
const FontData& stix_math_font();
const FontData& math_symbol_font();

}  // namespace tessivor_text
