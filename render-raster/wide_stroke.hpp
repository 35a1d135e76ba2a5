// Strokes drawn with a very wide pen. The usual stroker follows
// round joins and caps with points spread evenly along the whole arc, which
// for such a pen is either millions of points or arcs that miss the tile by
// whole pixels. Here the outline is the union of simple shapes instead: a
// quadrilateral per segment, a half disk (an ellipse under the transform) per
// round cap, a sector of the disk on the outer side of a round join, a wedge
// per miter or bevel join and a rectangle per square cap. A cap or a join
// meets the quadrilaterals beside it edge to edge, at the same points, so that
// the rim of the outline is covered once, as a single contour's would be. A
// shape that misses the tile is dropped; one that covers the tile ends the
// work; arcs are followed finely only where they pass the tile. The shapes are
// handed out one at a time, each subpath's as soon as its points are read:
// only the points of one subpath are kept, never the shapes.
#pragma once

#include <agg_basics.h>

#include <functional>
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

// A vertex source behind a virtual call: the polylines the outline is made of.
class VertexReader {
public:
    virtual ~VertexReader() = default;
    virtual void rewind(unsigned id) = 0;
    virtual unsigned vertex(double* x, double* y) = 0;
};

template <class Source>
class VertexReaderOf final : public VertexReader {
public:
    explicit VertexReaderOf(Source& source) : source_(source) {}
    void rewind(unsigned id) override { source_.rewind(id); }
    unsigned vertex(double* x, double* y) override { return source_.vertex(x, y); }

private:
    Source& source_;
};

// Calls shape(contour) for every shape of the outline of the polylines in
// `lines` (the path's own coordinates) under t that reaches `box`
// (coordinates under t), each contour under t and counter-clockwise in the
// path's space. True when a shape holds the whole box (the work then ends
// there, and the box is covered whatever the shapes handed out before). No
// shape for a transform that flattens the plane.
bool wide_stroke_shapes(VertexReader& lines, const RasterStroke& stroke, const Transform& t, const ClipBox& box,
                        const std::function<void(const std::vector<tessivor_core::Point>&)>& shape);

}  // namespace tessivor_render_raster
