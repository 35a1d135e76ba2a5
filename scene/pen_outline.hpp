// A pen far wider than the page, drawn as the region it covers there.
//
// Readers stroke in 32-bit arithmetic: a pen a billion points wide (a
// stroke under a group scaling by 1e38) overflows their outline and draws
// nothing, or draws it in the wrong place. Such a stroke is handed on as the
// fill of the region it covers near the page, cut there in double precision
// piece by piece (each segment's body, each cap and join), so that every
// number written is of the page's size.
#pragma once

#include <vector>

#include "base/transform.hpp"
#include "scene/path_clip.hpp"
#include "scene/scene.hpp"

namespace tessivor_core {

// A solid stroke whose pen reaches farther than WIDE_PEN_REACH beyond its
// path, in points on the page (`to_page` maps the path's space there), is
// drawn as the fill of the region it covers on the page (pen_region), with
// the stroke's colour and the non-zero rule.
inline constexpr double WIDE_PEN_REACH = 16384;
bool pen_drawn_as_region(const Stroke& stroke, const Transform& to_page);

// The region the solid `stroke` along `path` covers on the page (0, 0) -
// (width, height) and PEN_PAGE_MARGIN points around it, followed to within
// PEN_FLATNESS points.
inline constexpr double PEN_PAGE_MARGIN = 16;
inline constexpr double PEN_FLATNESS = 0.01;
Path pen_region(const Path& path, const Stroke& stroke, const Transform& to_page, double width, double height);

// The region the solid `stroke` along `path` covers within the convex
// polygon `box` (counter-clockwise as the shoelace formula counts), as
// closed polygons each turning that way, which a fill with the non-zero
// rule paints: one per segment's body, cap and join. Curves are flattened
// and round caps and joins followed to within `tolerance` (path units).
Path pen_outline(const Path& path, const Stroke& stroke, const std::vector<Point>& box, double tolerance);

}  // namespace tessivor_core
