// Every Python-visible callable, defined in the surface file of its subsystem
// and registered by module.cpp (functions) and scene.cpp (Scene methods).
#pragma once

#include "py/binding.hpp"

namespace tessivor_py {

// Scene methods.
extern const FnDef m_add_path, m_add_image, m_begin_group, m_end_group;                      // scene.cpp
extern const FnDef m_add_band_xform, m_add_line_xform, m_add_markers_xform,                  // scene_data.cpp
    m_add_markers_xform_colored, m_add_colormapped_image;
extern const FnDef m_add_text, m_missing_glyphs, m_measure_text, m_font_vmetrics,            // text.cpp
    m_text_decorations;
extern const FnDef m_add_math, m_measure_math, m_math_unknown_commands;                      // math.cpp
extern const FnDef m_to_pdf, m_to_svg;                                                        // vector.cpp
extern const FnDef m_to_png;                                                                  // raster.cpp

// Module functions.
extern const FnDef fn_nice_ticks, fn_cube_screen_bbox, fn_project3d, fn_solve_layout;        // layout.cpp
extern const FnDef fn_data_range, fn_positive_range, fn_paired_range, fn_offset_range,       // analysis.cpp
    fn_histogram, fn_contour_lines, fn_contourf_image, fn_hist2d, fn_gaussian_kde, fn_hexbin;
extern const FnDef fn_colormap_table, fn_categorical_palette, fn_list_colormaps,             // colormaps.cpp
    fn_list_palettes;
extern const FnDef fn_map_colors, fn_colormap_table_from_stops, fn_colormap_rgba_lut,         // color.cpp
    fn_srgb_to_oklab,
    fn_oklab_to_srgb, fn_srgb_to_oklch, fn_oklch_to_srgb, fn_srgb_to_lab, fn_lab_to_srgb, fn_srgb_to_xyz,
    fn_xyz_to_srgb, fn_srgb_to_linear, fn_linear_to_srgb, fn_srgb_to_cam16ucs, fn_cam16ucs_to_srgb,
    fn_cam16ucs_distance, fn_simulate_cvd, fn_cvd_safety_ratio, fn_perceptual_uniformity;
extern const FnDef fn_scenes_to_gif, fn_scenes_to_apng;                                      // raster.cpp
extern const FnDef fn_set_sans_serif, fn_get_sans_serif, fn_set_mathtext_fontset,            // fonts.cpp
    fn_get_mathtext_fontset, fn_resolved_font_name, fn_resolved_font_variants, fn_body_font_bytes;

// The read-only layout result classes (layout.cpp).
PyTypeObject* rect_type();
PyTypeObject* axes_layout_type();
PyTypeObject* layout_type();

}  // namespace tessivor_py
