// A whole scene as one self-contained SVG document.
#pragma once

#include <string>

#include "scene/scene.hpp"

namespace tessivor_render_svg {

// Sizes in points; `dpi` sets only the resolution of embedded rasters.
// Every scene yields a document.
std::string svg_document(const tessivor_core::Scene& scene, double dpi);

}  // namespace tessivor_render_svg
