"""The module's registration and boundary conventions."""
import inspect

import pytest

import _tessivor_core as tc

EXPECTED_ALL = [
    "Scene", "Rect", "AxesLayout", "Layout",
    "nice_ticks", "cube_screen_bbox", "project3d", "solve_layout", "data_range", "positive_range",
    "paired_range", "offset_range", "histogram", "map_colors", "scenes_to_gif", "scenes_to_apng",
    "set_sans_serif", "get_sans_serif", "set_mathtext_fontset", "get_mathtext_fontset",
    "resolved_font_name", "resolved_font_variants", "body_font_bytes",
    "contour_lines", "contourf_image", "hist2d", "gaussian_kde", "hexbin",
    "colormap_table", "colormap_table_from_stops", "categorical_palette", "list_colormaps", "list_palettes",
    "colormap_rgba_lut", "srgb_to_oklab", "oklab_to_srgb", "srgb_to_oklch", "oklch_to_srgb", "srgb_to_lab",
    "lab_to_srgb", "srgb_to_xyz", "xyz_to_srgb", "srgb_to_linear", "linear_to_srgb", "srgb_to_cam16ucs",
    "cam16ucs_to_srgb", "cam16ucs_distance", "simulate_cvd", "cvd_safety_ratio", "perceptual_uniformity",
]


def test_all_lists_every_name_in_registration_order():
    assert tc.__all__ == EXPECTED_ALL
    public = {n for n in dir(tc) if not n.startswith("_")}
    assert public == set(EXPECTED_ALL)
    assert tc.__doc__ == ""
