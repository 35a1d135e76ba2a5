// Marker templates: the outline of one marker, drawn once and stamped at every
// offset of a marker set.
#pragma once

#include <string_view>

#include "core/scene.hpp"

namespace tessivor_core {

// Appends the outline of one marker of radius r centred on the origin.
void append_marker(Path& path, std::string_view marker, double r);

// True for the open markers "+" and "x", which are stroked rather than filled.
bool is_open_marker(std::string_view marker);

}  // namespace tessivor_core
