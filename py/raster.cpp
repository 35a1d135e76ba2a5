// Raster exports: PNG, GIF and APNG.
// Entry points registered before their computation is built raise
// NotImplementedError naming themselves.
#include "py/surface.hpp"

namespace tessivor_py {
namespace {

const FnSpec TO_PNG("Scene", "to_png($self, dpi=200.0, transparent=False)",
    "Renders the scene at dpi and returns the PNG file as bytes.");
const FnSpec SCENES_TO_GIF(nullptr, "scenes_to_gif(scenes, scale, delay_cs, infinite=True)",
    "Renders equally sized scenes as the frames of an animated GIF and returns its bytes.");
const FnSpec SCENES_TO_APNG(nullptr, "scenes_to_apng(scenes, dpi, delay_num, delay_den, infinite=True)",
    "Renders equally sized scenes as the frames of an animated PNG and returns its bytes.");

}  // namespace

const FnDef m_to_png = fast_fn(TO_PNG, not_implemented<TO_PNG>);
const FnDef fn_scenes_to_gif = fast_fn(SCENES_TO_GIF, not_implemented<SCENES_TO_GIF>);
const FnDef fn_scenes_to_apng = fast_fn(SCENES_TO_APNG, not_implemented<SCENES_TO_APNG>);

}  // namespace tessivor_py
