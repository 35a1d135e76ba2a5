// Font settings: the sans-serif preference, the math font set and the resolved body face.
// Entry points registered before their computation is built raise
// NotImplementedError naming themselves.
#include "py/surface.hpp"

namespace tessivor_py {
namespace {

const FnSpec SET_SANS_SERIF(nullptr, "set_sans_serif(families)",
    "Sets the list of preferred sans-serif families, first match wins.");
const FnSpec GET_SANS_SERIF(nullptr, "get_sans_serif()",
    "Returns the list of preferred sans-serif families.");
const FnSpec SET_MATHTEXT_FONTSET(nullptr, "set_mathtext_fontset(name)",
    "Selects the math font set: \"dejavusans\" (Fira Math) or \"stix\".");
const FnSpec GET_MATHTEXT_FONTSET(nullptr, "get_mathtext_fontset()",
    "Returns the name of the current math font set.");
const FnSpec RESOLVED_FONT_NAME(nullptr, "resolved_font_name()",
    "Returns the family name of the resolved regular body face.");
const FnSpec RESOLVED_FONT_VARIANTS(nullptr, "resolved_font_variants()",
    "Returns which of the bold, italic and bold italic body faces are real variants.");
const FnSpec BODY_FONT_BYTES(nullptr, "body_font_bytes()",
    "Returns the font file bytes and face index of the regular body face.");

}  // namespace

const FnDef fn_set_sans_serif = fast_fn(SET_SANS_SERIF, not_implemented<SET_SANS_SERIF>);
const FnDef fn_get_sans_serif = noargs_fn(GET_SANS_SERIF, not_implemented_noargs<GET_SANS_SERIF>);
const FnDef fn_set_mathtext_fontset = fast_fn(SET_MATHTEXT_FONTSET, not_implemented<SET_MATHTEXT_FONTSET>);
const FnDef fn_get_mathtext_fontset = noargs_fn(GET_MATHTEXT_FONTSET, not_implemented_noargs<GET_MATHTEXT_FONTSET>);
const FnDef fn_resolved_font_name = noargs_fn(RESOLVED_FONT_NAME, not_implemented_noargs<RESOLVED_FONT_NAME>);
const FnDef fn_resolved_font_variants = noargs_fn(RESOLVED_FONT_VARIANTS, not_implemented_noargs<RESOLVED_FONT_VARIANTS>);
const FnDef fn_body_font_bytes = noargs_fn(BODY_FONT_BYTES, not_implemented_noargs<BODY_FONT_BYTES>);

}  // namespace tessivor_py
