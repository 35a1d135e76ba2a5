// Clipping a closed contour to a rectangle in double precision, for geometry
// that reaches far beyond the raster.
#pragma once

#include <agg_path_storage.h>
#include <agg_trans_affine.h>

#include <vector>

#include "render-raster/prepared_path.hpp"

namespace tessivor_render_raster {

struct ClipBox {
    double x0, y0, x1, y1;
};

// Clips the closed contour to the box with the polygon clipper every
// exporter shares (scene/path_clip.hpp): inside the box every point keeps its
// winding number, and the part within stays where it was however far away
// the rest lies. An empty result means the contour lies outside.
void clip_polygon(std::vector<PointD>& contour, const ClipBox& box, std::vector<PointD>& scratch);

// Appends to `out` the parts of the polylines in `in` (the path's own
// coordinates) that lie in the box under m, as open polylines in the path's
// coordinates; a closed subpath that lies wholly inside stays closed. For a
// stroke whose reach the box leaves room for, the parts left out cannot reach
// what lies within that room, and the stroker never meets the far-off points
// its arithmetic would lose precision on.
void clip_polylines(agg::path_storage& in, const agg::trans_affine& m, const ClipBox& box, agg::path_storage& out);

}  // namespace tessivor_render_raster
