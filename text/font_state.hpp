// The process-wide font settings and caches, and face selection: the host font
// database, the sans-serif preference and the body faces resolved from it, the
// math font set, the fallback chain. Free of Python objects; every caller
// holds the interpreter lock, and each static still has its own mutex.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/font_data.hpp"
#include "text/font_db.hpp"

namespace tessivor_text {

using tessivor_core::FontData;

// The host font database, built at first use.
const FontDatabase& font_db();

struct ResolvedFace {
    std::string family;
    std::string post_script_name;
    FontData font;
};

std::vector<std::string> default_sans_serif();
ResolvedFace resolve_from_host(const std::vector<std::string>& families, bool bold, bool italic);
ResolvedFace resolve_body(bool bold, bool italic);
// Regular, bold, italic, bold italic.
std::array<FontData, 4> body_faces();

// An empty list restores the default. Empties the body-face cache.
void set_sans_serif(std::vector<std::string> families);
std::vector<std::string> get_sans_serif();

void set_math_fontset_stix(bool stix);
bool math_fontset_stix();

// The current math face (Fira Math, or STIX Two Math under the "stix" set).
const FontData& math_font();
// The face for a font selector: "math", "body", or a body style by substrings.
FontData font_for_kind(std::string_view selector);
// The fallback chain, built at first use.
const std::vector<FontData>& fallback_faces();
// The weight and slant a font selector names: "bold"; "italic" or "oblique".
bool selector_bold(std::string_view selector);
bool selector_italic(std::string_view selector);

}  // namespace tessivor_text
