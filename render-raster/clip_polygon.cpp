/*
 * Clips polylines to a box in device space while keeping their points in the path's own
 * coordinates, and forwards closed contours to the shared polygon clipper. clip_polylines reads
 * the AGG path, gathers each subpath's points and hands every subpath to PolylineClipper. The
 * clipper copies a subpath unchanged when all its points fall inside the box. Otherwise it clips
 * segment by segment, and a piece continues the previous one only when that piece ended exactly
 * where this one starts.
 */
#include "render-raster/clip_polygon.hpp"

#include <algorithm>

#include "scene/path_clip.hpp"

namespace tessivor_render_raster {

namespace {

// Emits the part of each segment within the box, joining pieces that meet.
class PolylineClipper {
public:
    PolylineClipper(const agg::trans_affine& m, const ClipBox& box, agg::path_storage& out)
        : m_(m), box_(box), out_(out) {}

    void subpath(const std::vector<PointD>& pts, bool closed) {
        const size_t n = pts.size();
        if (n < 2) return;
        // The lambda takes each point by value, so the transform changes only the copy: the box
        // test runs in device space while pts keeps the path's coordinates.
        const bool inside = std::all_of(pts.begin(), pts.end(), [&](PointD p) {
            m_.transform(&p.x, &p.y);
            return p.x >= box_.x0 && p.x <= box_.x1 && p.y >= box_.y0 && p.y <= box_.y1;
        });
        if (inside) {  // the subpath as it was
            out_.move_to(pts[0].x, pts[0].y);
            for (size_t i = 1; i < n; ++i) out_.line_to(pts[i].x, pts[i].y);
            if (closed) out_.close_polygon();
            return;
        }
        // A subpath that gets clipped never continues the last piece of the subpath before it.
        open_ = false;
        // A closed subpath gets one more segment, back to its first point through the modulo: with
        // n = 3 the segments are 0-1, 1-2 and 2-0.
        for (size_t i = 0; i < (closed ? n : n - 1); ++i) segment(pts[i], pts[(i + 1) % n]);
    }

private:
    // The part of p -> q within the box.
    void segment(PointD p, PointD q) {
        double px = p.x, py = p.y, qx = q.x, qy = q.y;
        m_.transform(&px, &py);
        m_.transform(&qx, &qy);
        double t0 = 0, t1 = 1;
        // Each side: the parameter range where the point is inside.
        auto side = [&](double from, double to, double bound, bool above) {
            const double d = to - from;
            const bool from_in = above ? from >= bound : from <= bound;
            const bool to_in = above ? to >= bound : to <= bound;
            if (from_in && to_in) return;
            // Both ends are outside this side, so the range is made empty (t0 = 1 > t1 = 0).
            if (!from_in && !to_in) {
                t0 = 1, t1 = 0;
                return;
            }
            // Exactly one end is inside here, so from differs from to and d is never zero; from =
            // -10, to = 10, bound 0 gives t = 0.5.
            const double t = (bound - from) / d;
            if (from_in)
                t1 = std::min(t1, t);
            else
                t0 = std::max(t0, t);
        };
        side(px, qx, box_.x0, true);
        side(px, qx, box_.x1, false);
        side(py, qy, box_.y0, true);
        side(py, qy, box_.y1, false);
        // The negated test also treats a NaN parameter as an empty range.
        if (!(t0 <= t1)) {
            open_ = false;
            return;
        }
        // Points on the segment, measured from the nearer end.
        auto at = [&](double t) {
            // An affine map keeps a point's parameter along a segment, so t found in device space
            // places the point in path coordinates.
            return t <= 0.5 ? PointD{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t}
                            : PointD{q.x + (p.x - q.x) * (1 - t), q.y + (p.y - q.y) * (1 - t)};
        };
        // An unclipped end is taken exactly as given, so consecutive pieces meet at the same
        // point.
        const PointD a = t0 == 0 ? p : at(t0), b = t1 == 1 ? q : at(t1);
        if (!open_ || t0 > 0) out_.move_to(a.x, a.y);
        out_.line_to(b.x, b.y);
        // Only a piece that reaches q can be continued by the next segment.
        open_ = t1 == 1;
    }

    const agg::trans_affine& m_;
    ClipBox box_;
    agg::path_storage& out_;
    bool open_ = false;  // the last piece ends at the current point
};

}  // namespace

void clip_polylines(agg::path_storage& in, const agg::trans_affine& m, const ClipBox& box, agg::path_storage& out) {
    PolylineClipper clipper(m, box, out);
    std::vector<PointD> pts;
    bool closed = false;
    auto flush = [&] {
        clipper.subpath(pts, closed);
        pts.clear();
        closed = false;
    };
    in.rewind(0);
    double x, y;
    for (unsigned cmd; !agg::is_stop(cmd = in.vertex(&x, &y));) {
        if (agg::is_move_to(cmd)) {
            // The first move_to flushes an empty list, which subpath ignores because it has fewer
            // than two points.
            flush();
            pts.push_back({x, y});
        } else if (agg::is_vertex(cmd)) {
            pts.push_back({x, y});
        } else if (agg::is_end_poly(cmd) && agg::is_closed(cmd)) {
            closed = true;
        }
    }
    // The last subpath has no move_to after it to flush it.
    flush();
}

void clip_polygon(std::vector<PointD>& contour, const ClipBox& box, std::vector<PointD>& scratch) {
    tessivor_core::clip_polygon(contour, tessivor_core::box_under({}, box.x0, box.y0, box.x1, box.y1), scratch);
}

}  // namespace tessivor_render_raster
