// Font settings: the sans-serif preference, the math font set and the resolved
// body faces.
#include "base/format.hpp"
#include "py/surface.hpp"
#include "text/font_state.hpp"

namespace tessivor_py {
namespace {

const FnSpec SET_SANS_SERIF(nullptr, "set_sans_serif(families)",
    "Sets the ordered list of preferred sans-serif families for body text. Each is tried in\n"
    "order against the host's installed fonts and the first that exists wins; the built-in\n"
    "Liberation Sans is the guaranteed final fallback. An empty list restores the default.");

PyObject* set_sans_serif(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(SET_SANS_SERIF, args, nargs, kwnames)) return nullptr;
        std::vector<std::string> families;
        if (!a.all(families)) return nullptr;
        // The list is moved into the text module's state. The default restore that the docstring
        // promises for an empty list takes place there, not here.
        tessivor_text::set_sans_serif(std::move(families));
        Py_RETURN_NONE;
    });
}

const FnSpec GET_SANS_SERIF(nullptr, "get_sans_serif()",
    "Returns the ordered list of preferred sans-serif families (the default list when none\n"
    "was set).");

PyObject* get_sans_serif(PyObject*, PyObject*) {
    // This returns the stored preference list, not the family it resolves to; resolved_font_name
    // answers that question.
    return guard([&]() -> PyObject* { return to_py(tessivor_text::get_sans_serif()); });
}

const FnSpec SET_MATHTEXT_FONTSET(nullptr, "set_mathtext_fontset(name)",
    "Selects the math font set: \"sans\" (the default, Fira Math) sets math in the body family\n"
    "wherever it has the glyphs; \"stix\" sets every atom in STIX Two Math. Unknown names raise\n"
    "ValueError.");

PyObject* set_mathtext_fontset(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(SET_MATHTEXT_FONTSET, args, nargs, kwnames)) return nullptr;
        std::string name;
        if (!a.all(name)) return nullptr;
        // The name is checked here because the text module stores only a stix flag, so any other
        // name would otherwise be silently treated as "sans".
        if (name != "sans" && name != "stix")
            return raise(Error{ErrorKind::Value, "unknown mathtext fontset " + tessivor_core::quoted(name) +
                                                     "; expected 'sans' or 'stix'"});
        // "stix" sets the flag to true and "sans" clears it; no other value can reach this line.
        tessivor_text::set_math_fontset_stix(name == "stix");
        Py_RETURN_NONE;
    });
}

const FnSpec GET_MATHTEXT_FONTSET(nullptr, "get_mathtext_fontset()",
    "Returns the name of the current math font set, \"sans\" or \"stix\".");

PyObject* get_mathtext_fontset(PyObject*, PyObject*) {
    // The name is rebuilt from the flag, so the result is always one of the two names that
    // set_mathtext_fontset accepts.
    return guard([&]() -> PyObject* { return to_py(tessivor_text::math_fontset_stix() ? "stix" : "sans"); });
}

const FnSpec RESOLVED_FONT_NAME(nullptr, "resolved_font_name()",
    "Returns the family name the body selector resolves to right now, for confirming which\n"
    "physical font a figure was rendered with.");

PyObject* resolved_font_name(PyObject*, PyObject*) {
    // resolve_body(false, false) asks for the regular face, neither bold nor italic. It is asked
    // at call time, so the result follows any set_sans_serif call made before it.
    return guard([&]() -> PyObject* { return to_py(tessivor_text::resolve_body(false, false).family); });
}

const FnSpec RESOLVED_FONT_VARIANTS(nullptr, "resolved_font_variants()",
    "Returns [(selector, PostScript name)] for \"body\", \"body-bold\", \"body-italic\" and\n"
    "\"body-bolditalic\". Two selectors with the same name show that the host has no distinct\n"
    "face for one of them.");

PyObject* resolved_font_variants(PyObject*, PyObject*) {
    return guard([&]() -> PyObject* {
        std::vector<std::tuple<std::string, std::string>> out;
        // Only the first element spells std::tuple; the braced elements after it take its type, a
        // string pointer and two bools, which is what lets the structured binding unpack every
        // element.
        for (auto [selector, bold, italic] : {std::tuple{"body", false, false}, {"body-bold", true, false},
                                              {"body-italic", false, true}, {"body-bolditalic", true, true}})
            out.emplace_back(selector, tessivor_text::resolve_body(bold, italic).post_script_name);
        return to_py(out);
    });
}

const FnSpec BODY_FONT_BYTES(nullptr, "body_font_bytes()",
    "Returns the complete bytes of the file holding the regular body face (a collection file\n"
    "whole), so that web back ends can embed the font the text was laid out with.");

PyObject* body_font_bytes(PyObject*, PyObject*) {
    return guard([&]() -> PyObject* {
        tessivor_text::ResolvedFace face = tessivor_text::resolve_body(false, false);
        // The bytes belong to the whole file behind the regular face. For a collection file that
        // is every face in it, not only the one used.
        const std::vector<uint8_t>& data = *face.font.data;
        // PyBytes_FromStringAndSize copies the data, so the returned object does not depend on
        // face staying alive after the lambda returns.
        return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data.data()), Py_ssize_t(data.size()));
    });
}

}  // namespace

// Setters parse arguments and are registered with fast_fn; getters take no arguments and use
// noargs_fn.
const FnDef fn_set_sans_serif = fast_fn(SET_SANS_SERIF, set_sans_serif);
const FnDef fn_get_sans_serif = noargs_fn(GET_SANS_SERIF, get_sans_serif);
const FnDef fn_set_mathtext_fontset = fast_fn(SET_MATHTEXT_FONTSET, set_mathtext_fontset);
const FnDef fn_get_mathtext_fontset = noargs_fn(GET_MATHTEXT_FONTSET, get_mathtext_fontset);
const FnDef fn_resolved_font_name = noargs_fn(RESOLVED_FONT_NAME, resolved_font_name);
const FnDef fn_resolved_font_variants = noargs_fn(RESOLVED_FONT_VARIANTS, resolved_font_variants);
const FnDef fn_body_font_bytes = noargs_fn(BODY_FONT_BYTES, body_font_bytes);

}  // namespace tessivor_py
