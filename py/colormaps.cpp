// The colormap and palette registry: lookups by name and the name lists.
#include "py/surface.hpp"

#include "color/registry.hpp"

namespace tessivor_py {
namespace {

namespace registry = tessivor_color::registry;

// The registry returns string views; copying them into owning strings gives the
// std::vector<std::string> form that to_py is given everywhere in this file.
std::vector<std::string> to_strings(const std::vector<std::string_view>& names) {
    return {names.begin(), names.end()};
}

const FnSpec COLORMAP_TABLE(nullptr, "colormap_table(name)",
    "Returns the 256 (r, g, b) entries of a built-in colormap, entry 0 first. A name ending\n"
    "in \"_r\" gives the table of the name without it, reversed. None if the name is not\n"
    "registered (names are exact: case and spaces matter).");

PyObject* colormap_table(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(COLORMAP_TABLE, args, nargs, kwnames)) return nullptr;
        std::string name;
        if (!a.all(name)) return nullptr;
        // The "_r" reversal and the None for unknown names both come from registry::colormap_table
        // and to_py; this function adds no name handling of its own.
        return to_py(registry::colormap_table(name));
    });
}

const FnSpec CATEGORICAL_PALETTE(nullptr, "categorical_palette(name)",
    "Returns the (r, g, b) colours of a built-in categorical palette in order, or None if\n"
    "the name is not registered.");

PyObject* categorical_palette(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(CATEGORICAL_PALETTE, args, nargs, kwnames)) return nullptr;
        std::string name;
        if (!a.all(name)) return nullptr;
        // As with colormap_table, an unregistered name is not an error here; whatever the registry
        // returns for it goes to to_py unchanged.
        return to_py(registry::categorical_palette(name));
    });
}

const FnSpec LIST_COLORMAPS(nullptr, "list_colormaps(category=None)",
    "Returns the names of the built-in continuous colormaps in byte order, or only those of\n"
    "one category: \"sequential\", \"diverging\", \"cyclic\", \"perceptually_uniform\" or\n"
    "\"miscellaneous\" (any other text gives an empty list). Reversed \"_r\" names are not listed.");

PyObject* list_colormaps(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(LIST_COLORMAPS, args, nargs, kwnames)) return nullptr;
        // An omitted or None category leaves the optional empty. The registry receives that empty
        // optional as "no filter" and lists every colormap.
        std::optional<std::string> category;
        if (!a.all(category)) return nullptr;
        std::optional<std::string_view> wanted;
        // wanted is a view into category, which outlives the registry call because both live until
        // the lambda returns.
        if (category) wanted = *category;
        return to_py(to_strings(registry::list_colormaps(wanted)));
    });
}

const FnSpec LIST_PALETTES(nullptr, "list_palettes()",
    "Returns the names of the built-in categorical palettes in byte order.");

// This is registered with noargs_fn, so it takes no arguments and its second parameter goes
// unused.
PyObject* list_palettes(PyObject*, PyObject*) {
    return guard([&]() -> PyObject* { return to_py(to_strings(registry::list_palettes())); });
}

}  // namespace

const FnDef fn_colormap_table = fast_fn(COLORMAP_TABLE, colormap_table);
const FnDef fn_categorical_palette = fast_fn(CATEGORICAL_PALETTE, categorical_palette);
const FnDef fn_list_colormaps = fast_fn(LIST_COLORMAPS, list_colormaps);
const FnDef fn_list_palettes = noargs_fn(LIST_PALETTES, list_palettes);

}  // namespace tessivor_py
