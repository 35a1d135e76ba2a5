// The registration list: every Python-visible callable, in the order of the
// Scene's method table and of the module's functions (and so of __all__, after
// the four classes). Each is defined in the surface file of its subsystem as
// m_<name> (Scene methods) or fn_<name> (module functions); adding one means
// defining it there and naming it here.
#pragma once

#include "py/binding.hpp"

#define TESSIVOR_SCENE_METHODS(X)                                                                    \
    X(add_path) X(add_band_xform) X(add_line_xform) X(add_markers_xform) X(add_markers_xform_colored) \
    X(add_colormapped_image) X(add_text) X(add_math) X(measure_math) X(missing_glyphs)                \
    X(math_unknown_commands) X(add_image) X(begin_group) X(end_group) X(measure_text)                 \
    X(font_vmetrics) X(text_decorations) X(to_pdf) X(to_svg) X(to_png)

#define TESSIVOR_MODULE_FUNCTIONS(X)                                                                  \
    X(nice_ticks) X(cube_screen_bbox) X(project3d) X(solve_layout) X(data_range) X(positive_range)    \
    X(paired_range) X(offset_range) X(histogram) X(map_colors) X(scenes_to_gif) X(scenes_to_apng)     \
    X(set_sans_serif) X(get_sans_serif) X(set_mathtext_fontset) X(get_mathtext_fontset)               \
    X(resolved_font_name) X(resolved_font_variants) X(body_font_bytes) X(contour_lines)               \
    X(contourf_image) X(hist2d) X(gaussian_kde) X(hexbin) X(colormap_table)                           \
    X(colormap_table_from_stops) X(categorical_palette) X(list_colormaps) X(list_palettes)            \
    X(colormap_rgba_lut) X(srgb_to_oklab) X(oklab_to_srgb) X(srgb_to_oklch) X(oklch_to_srgb)          \
    X(srgb_to_lab) X(lab_to_srgb) X(srgb_to_xyz) X(xyz_to_srgb) X(srgb_to_linear) X(linear_to_srgb)   \
    X(srgb_to_cam16ucs) X(cam16ucs_to_srgb) X(cam16ucs_distance) X(simulate_cvd) X(cvd_safety_ratio)  \
    X(perceptual_uniformity)

namespace tessivor_py {

#define TESSIVOR_DECLARE_METHOD(name) extern const FnDef m_##name;
#define TESSIVOR_DECLARE_FUNCTION(name) extern const FnDef fn_##name;
TESSIVOR_SCENE_METHODS(TESSIVOR_DECLARE_METHOD)
TESSIVOR_MODULE_FUNCTIONS(TESSIVOR_DECLARE_FUNCTION)
#undef TESSIVOR_DECLARE_METHOD
#undef TESSIVOR_DECLARE_FUNCTION

// The read-only layout result classes (layout.cpp).
PyTypeObject* rect_type();
PyTypeObject* axes_layout_type();
PyTypeObject* layout_type();

}  // namespace tessivor_py
