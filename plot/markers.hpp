// Marker templates: the outline of one marker, drawn once and stamped at every
// offset of a marker set.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "scene/scene.hpp"

namespace tessivor_core {

// Appends the outline of one marker of radius r centred on the origin.
void append_marker(Path& path, std::string_view marker, double r);

// True for the open markers "+" and "x", which are stroked rather than filled.
bool is_open_marker(std::string_view marker);

// The scene's marker sets: raw arrays through the axis scales (names as text)
// and the affine data-to-device map (ax*x + bx, ay*y + by), appended to
// `builder` as one markers node; the colored form takes one colour per point.
void add_markers_xform(SceneBuilder& builder, std::span<const double> xs, std::span<const double> ys, double ax,
                       double bx, double ay, double by, std::string_view marker, double diameter, Color fill_color,
                       std::optional<Color> edge_color, double edge_width, std::string_view x_scale,
                       std::string_view y_scale);
void add_markers_xform_colored(SceneBuilder& builder, std::span<const double> xs, std::span<const double> ys, double ax,
                               double bx, double ay, double by, std::string_view marker, double diameter,
                               const std::vector<Color>& colors, std::optional<Color> edge_color, double edge_width,
                               std::string_view x_scale, std::string_view y_scale);

}  // namespace tessivor_core
