// The built-in faces the math tests and fuzz drivers typeset with, and the
// font set of either math style over them.
#pragma once

#include <array>
#include <vector>

#include "math/math_fonts.hpp"
#include "text/builtin_fonts.hpp"

namespace tessivor_math::testing {

// Loads the built-in faces once per object. set() returns a MathFonts holding pointers into this
// object's members, so a Faces must outlive every MathFonts taken from it.
struct Faces {
    // The body faces are ordered regular, italic, bold, bold italic.
    std::array<FontData, 4> body{tessivor_text::builtin_face(tessivor_text::BuiltinFont::LiberationSansRegular),
                                 tessivor_text::builtin_face(tessivor_text::BuiltinFont::LiberationSansItalic),
                                 tessivor_text::builtin_face(tessivor_text::BuiltinFont::LiberationSansBold),
                                 tessivor_text::builtin_face(tessivor_text::BuiltinFont::LiberationSansBoldItalic)};
    FontData symbols = tessivor_text::builtin_face(tessivor_text::BuiltinFont::DejaVuSymbols);
    FontData fira = tessivor_text::builtin_face(tessivor_text::BuiltinFont::FiraMath);
    FontData stix = tessivor_text::builtin_face(tessivor_text::BuiltinFont::StixTwoMath);
    // The fallback list holds a copy of the Fira face, separate from the fira member.
    std::vector<FontData> fallbacks{fira};

    MathFonts set(bool stix_set, const FontData* math = nullptr) const {
        MathFonts f;
        f.body = {&body[0], &body[1], &body[2], &body[3]};
        f.fallbacks = &fallbacks;
        f.symbols = &symbols;
        // An explicit math face takes priority. Otherwise the STIX set uses stix and the other set
        // uses fira.
        f.math = math ? math : stix_set ? &stix : &fira;
        // An alternate math face is given only outside the STIX set, and then it is stix.
        f.alt_math = stix_set ? nullptr : &stix;
        f.stix = stix_set;
        return f;
    }
};

}  // namespace tessivor_math::testing
