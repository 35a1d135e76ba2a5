// Strokes drawn with a very wide pen. The usual stroker follows
// round joins and caps with points spread evenly along the whole arc, which
// for such a pen is either millions of points or arcs that miss the tile by
// whole pixels. Here the outline is the union of simple shapes instead: a
// quadrilateral per segment, a disk (an ellipse under the transform) per round
// join or cap, a wedge per miter or bevel join and a rectangle per square cap.
// A shape that misses the tile is dropped; one that covers the tile ends the
// work; arcs are followed finely only where they pass the tile.
#pragma once

#include <agg_path_storage.h>

#include <vector>

#include "base/transform.hpp"
#include "render-raster/path.hpp"
#include "render-raster/prepared_path.hpp"
#include "render-raster/raster.hpp"

namespace tessivor_render_raster {

using tessivor_core::Transform;

// Device half widths from which a pen is drawn as a wide pen: the usual
// stroker would spread more than about 200 points along each round join or
// cap to keep its arcs within 1/8 px.
inline constexpr double WIDE_PEN_HALF_WIDTH = 1024.0;

bool is_wide_pen(const RasterStroke& stroke, const Transform& t);

struct WideStrokeOutline {
    bool covers_box = false;                   // some shape holds the whole box
    std::vector<std::vector<tessivor_core::Point>> contours;  // under t, each counter-clockwise in the path's space
};

// The outline of the polylines in `lines` (the path's own coordinates) under
// t, reduced to the shapes that reach `box` (coordinates under t). Nothing for
// a transform that flattens the plane.
WideStrokeOutline wide_stroke_outline(agg::path_storage& lines, const RasterStroke& stroke, const Transform& t,
                                      const ClipBox& box);

}  // namespace tessivor_render_raster
