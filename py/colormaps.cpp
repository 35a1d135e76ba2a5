// The colormap and palette registry.
// Entry points registered before their computation is built raise
// NotImplementedError naming themselves.
#include "py/surface.hpp"

namespace tessivor_py {
namespace {

const FnSpec COLORMAP_TABLE(nullptr, "colormap_table(name)",
    "Returns the colour table of a registered colormap, or None.");
const FnSpec CATEGORICAL_PALETTE(nullptr, "categorical_palette(name)",
    "Returns the colours of a registered palette, or None.");
const FnSpec LIST_COLORMAPS(nullptr, "list_colormaps(category=None)",
    "Returns the names of the registered colormaps.");
const FnSpec LIST_PALETTES(nullptr, "list_palettes()",
    "Returns the names of the registered palettes.");

}  // namespace

const FnDef fn_colormap_table = fast_fn(COLORMAP_TABLE, not_implemented<COLORMAP_TABLE>);
const FnDef fn_categorical_palette = fast_fn(CATEGORICAL_PALETTE, not_implemented<CATEGORICAL_PALETTE>);
const FnDef fn_list_colormaps = fast_fn(LIST_COLORMAPS, not_implemented<LIST_COLORMAPS>);
const FnDef fn_list_palettes = noargs_fn(LIST_PALETTES, not_implemented_noargs<LIST_PALETTES>);

}  // namespace tessivor_py
