/*
 * Turns data arrays into vector paths for a scene. Points go through a PointMap; runs of mappable
 * points become polylines, optionally thinned by simplify_run. Bands become closed polygons, and
 * markers become a template path centred on the origin. The SceneBuilder methods build a PointMap
 * from scale names and coefficients, wrap the path with stroke or fill settings in a node and hand
 * it to push_node. A colormapped image is instead rendered to RGBA bytes plus a value field.
 */
#include "core/fastpath.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/scale.hpp"

namespace tessivor_core {

// Thins a run of points. The anchor is the last kept point, and dir points from it toward the
// first later point more than threshold away. Each following point's squared perpendicular
// distance from that line is tracked separately on each side. When the two largest deviations
// together exceed threshold, or a point falls behind the anchor, the point before it is kept and
// becomes the new anchor.
std::vector<Point> simplify_run(const std::vector<Point>& run, double threshold) {
    std::vector<Point> out;
    if (run.empty()) return out;
    const double tau2 = threshold * threshold;
    auto dist2 = [](Point a, Point b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); };
    out.push_back(run[0]);
    Point anchor = run[0];
    std::optional<Point> dir;  // direction from the anchor
    double m_pos = 0, m_neg = 0;
    for (size_t i = 1; i < run.size(); ++i) {
        const Point q = run[i];
        if (!dir) {
            // Written as "not within" so that a NaN threshold sets the direction at once.
            if (!(dist2(q, anchor) <= tau2)) dir = Point{q.x - anchor.x, q.y - anchor.y};
            continue;
        }
        const Point d{q.x - anchor.x, q.y - anchor.y};
        const double dd = dir->x * dir->x + dir->y * dir->y;
        const double dot = dir->x * d.x + dir->y * d.y;
        // h is |d|^2 - (d·dir)^2 / |dir|^2, the squared distance from q to the line through the
        // anchor along dir; the max with 0 removes negative rounding.
        const double h = std::max(d.x * d.x + d.y * d.y - dot * dot / dd, 0.0);
        const double side = dir->x * d.y - dir->y * d.x;
        // The sign of the cross product picks the side; a NaN side is counted with the negative
        // side.
        if (side < 0 || std::isnan(side))
            m_neg = std::max(m_neg, h);
        else
            m_pos = std::max(m_pos, h);
        // Example with threshold 1 and anchor (0,0): (2,0) sets dir, (3,0.5) gives m_pos 0.25, and
        // (4,-0.8) gives m_neg 0.64. Since 0.5 + 0.8 = 1.3 > 1, (3,0.5) is kept as the new anchor.
        if (std::sqrt(m_pos) + std::sqrt(m_neg) > threshold || dot < 0) {
            const Point prev = run[i - 1];
            out.push_back(prev);
            anchor = prev;
            m_pos = m_neg = 0;
            // The point that triggered the break supplies the new direction when it is already
            // farther than threshold from the new anchor; otherwise a later point sets it, as at
            // the start.
            if (dist2(q, prev) > tau2)
                dir = Point{q.x - prev.x, q.y - prev.y};
            else
                dir.reset();
        }
    }
    // The last point is appended unless the final kept point already equals it.
    if (!(run.back() == out.back())) out.push_back(run.back());
    return out;
}

namespace {

// Each call starts a new subpath with MoveTo, so separate runs are never joined by a line.
void emit_polyline(Path& path, const std::vector<Point>& pts) {
    if (pts.empty()) return;
    path.push_back(MoveTo{pts[0]});
    for (size_t i = 1; i < pts.size(); ++i) path.push_back(LineTo{pts[i]});
}

}  // namespace

Path line_path(const std::vector<double>& xs, const std::vector<double>& ys, const PointMap& map, bool simplify,
               double threshold) {
    Path path;
    std::vector<Point> run;
    // Thinning runs only for a positive or NaN threshold; a zero or negative threshold emits every
    // mapped point.
    const bool reduce = simplify && (threshold > 0 || std::isnan(threshold));
    auto flush = [&] {
        // Runs of one or two points have nothing to drop and are emitted as they are; an empty run
        // emits nothing.
        if (reduce && run.size() > 2)
            emit_polyline(path, simplify_run(run, threshold));
        else
            emit_polyline(path, run);
        run.clear();
    };
    const size_t n = std::min(xs.size(), ys.size());
    for (size_t i = 0; i < n; ++i) {
        // A point the map rejects ends the current run, so the line breaks into separate subpaths
        // at that gap. Values past the shorter array are ignored.
        if (auto p = map(xs[i], ys[i]))
            run.push_back(*p);
        else
            flush();
    }
    flush();
    return path;
}

// The polygon follows lo forward, then hi backward, so the outline goes out along the lower edge
// and back along the upper. Unmappable points are skipped rather than splitting it. Fewer than two
// samples or three mapped vertices give no path.
std::optional<Path> band_path(const std::vector<double>& seq, const std::vector<double>& lo,
                              const std::vector<double>& hi, bool swap_axes, const PointMap& map) {
    const size_t n = std::min({seq.size(), lo.size(), hi.size()});
    if (n < 2) return std::nullopt;
    std::vector<Point> polygon;
    auto add = [&](double s, double v) {
        // swap_axes passes the value as x and the sequence position as y.
        if (auto p = swap_axes ? map(v, s) : map(s, v)) polygon.push_back(*p);
    };
    for (size_t i = 0; i < n; ++i) add(seq[i], lo[i]);
    for (size_t j = n; j-- > 0;) add(seq[j], hi[j]);
    if (polygon.size() <= 2) return std::nullopt;
    Path path;
    emit_polyline(path, polygon);
    path.push_back(ClosePath{});
    return path;
}

// Shapes are centred on the origin with r as half-size. Any marker string other than the listed
// single characters, including longer strings, falls to the circle. '+' and 'x' are two unclosed
// strokes; the others are closed polygons.
void append_marker(Path& path, std::string_view marker, double r) {
    const char shape = marker.size() == 1 ? marker[0] : '\0';
    auto poly = [&](std::initializer_list<Point> pts) {
        bool first = true;
        for (Point p : pts) {
            if (first)
                path.push_back(MoveTo{p});
            else
                path.push_back(LineTo{p});
            first = false;
        }
        path.push_back(ClosePath{});
    };
    switch (shape) {
        case '^': poly({{0, -r}, {0.95 * r, 0.8 * r}, {-0.95 * r, 0.8 * r}}); return;
        case 'v': poly({{0, r}, {-0.95 * r, -0.8 * r}, {0.95 * r, -0.8 * r}}); return;
        case 's': poly({{-r, -r}, {r, -r}, {r, r}, {-r, r}}); return;
        case 'D': poly({{0, -r}, {0.8 * r, 0}, {0, r}, {-0.8 * r, 0}}); return;
        case '+':
            path.insert(path.end(), {MoveTo{{-r, 0}}, LineTo{{r, 0}}, MoveTo{{0, -r}}, LineTo{{0, r}}});
            return;
        case 'x':
            path.insert(path.end(), {MoveTo{{-r, -r}}, LineTo{{r, r}}, MoveTo{{-r, r}}, LineTo{{r, -r}}});
            return;
        default: {
            Path circle = circle_path(0, 0, r, 0.2);
            path.insert(path.end(), circle.begin(), circle.end());
        }
    }
}

}  // namespace tessivor_core

// ---------------------------------------------------------------- scene builders

namespace tessivor_core {

namespace {

PointMap scale_map(std::string_view x_scale, std::string_view y_scale, double ax, double bx, double ay, double by) {
    // Scale names are parsed once and captured by value, so every mapped point reuses the same
    // parsed ScaleFn objects.
    return [sx = ScaleFn::parse(x_scale), sy = ScaleFn::parse(y_scale), ax, bx, ay, by](double x, double y) {
        return device_point(sx, sy, ax, bx, ay, by, x, y);
    };
}

Stroke round_stroke(Color color, double width) {
    Stroke s;
    s.width = width;
    s.color = color;
    s.cap = LineCap::Round;
    s.join = LineJoin::Round;
    return s;
}

// Open markers are stroked at a width of at least one point (NaN gives 1).
double open_marker_width(double edge_width) { return edge_width >= 1.0 ? edge_width : 1.0; }

// Only the first n points are tried. When given, kept receives the index of each point the map
// accepted, in order, so per-point data can be matched to the surviving offsets.
std::vector<Point> marker_offsets(const std::vector<double>& xs, const std::vector<double>& ys, size_t n,
                                  const PointMap& map, std::vector<size_t>* kept) {
    std::vector<Point> offsets;
    offsets.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (auto p = map(xs[i], ys[i])) {
            offsets.push_back(*p);
            if (kept) kept->push_back(i);
        }
    }
    return offsets;
}

}  // namespace

bool is_open_marker(std::string_view marker) { return marker == "+" || marker == "x"; }

void SceneBuilder::add_line_xform(const std::vector<double>& xs, const std::vector<double>& ys, double ax, double bx,
                                  double ay, double by, Color stroke_color, double stroke_width,
                                  std::optional<std::vector<float>> dash, std::string_view cap, std::string_view join,
                                  bool simplify, double simplify_threshold, std::string_view x_scale,
                                  std::string_view y_scale) {
    PathNode node;
    node.path = line_path(xs, ys, scale_map(x_scale, y_scale, ax, bx, ay, by), simplify, simplify_threshold);
    Stroke stroke;
    // A dash of fewer than two entries is dropped, and the stroke keeps its default dash.
    if (dash && dash->size() >= 2) stroke.dash = std::move(dash);
    stroke.width = stroke_width;
    stroke.color = stroke_color;
    stroke.cap = parse_cap(cap);
    stroke.join = parse_join(join);
    node.stroke = std::move(stroke);
    push_node(Node{std::move(node)});
}

void SceneBuilder::add_band_xform(const std::vector<double>& seq, const std::vector<double>& lo,
                                  const std::vector<double>& hi, double ax, double bx, double ay, double by,
                                  Color fill_color, bool swap_axes, std::string_view x_scale,
                                  std::string_view y_scale) {
    auto path = band_path(seq, lo, hi, swap_axes, scale_map(x_scale, y_scale, ax, bx, ay, by));
    if (!path) return;
    PathNode node;
    node.path = std::move(*path);
    node.fill = fill_color;
    push_node(Node{std::move(node)});
}

void SceneBuilder::add_markers_xform(const std::vector<double>& xs, const std::vector<double>& ys, double ax,
                                     double bx, double ay, double by, std::string_view marker, double diameter,
                                     Color fill_color, std::optional<Color> edge_color, double edge_width,
                                     std::string_view x_scale, std::string_view y_scale) {
    MarkersNode node;
    append_marker(node.template_path, marker, diameter * 0.5);
    node.offsets = marker_offsets(xs, ys, std::min(xs.size(), ys.size()),
                                  scale_map(x_scale, y_scale, ax, bx, ay, by), nullptr);
    // Open markers are only stroked, in edge_color or else the fill colour. Filled markers get the
    // fill, plus an edge stroke only when edge_color is given.
    if (is_open_marker(marker)) {
        node.stroke = round_stroke(edge_color.value_or(fill_color), open_marker_width(edge_width));
    } else {
        node.fill = fill_color;
        if (edge_color) node.stroke = round_stroke(*edge_color, edge_width);
    }
    push_node(Node{std::move(node)});
}

void SceneBuilder::add_markers_xform_colored(const std::vector<double>& xs, const std::vector<double>& ys,
                                             double ax, double bx, double ay, double by, std::string_view marker,
                                             double diameter, const std::vector<Color>& colors,
                                             std::optional<Color> edge_color, double edge_width,
                                             std::string_view x_scale, std::string_view y_scale) {
    MarkersNode node;
    append_marker(node.template_path, marker, diameter * 0.5);
    std::vector<size_t> kept;
    // n also stops at colors.size(), so every kept index has a colour.
    node.offsets = marker_offsets(xs, ys, std::min({xs.size(), ys.size(), colors.size()}),
                                  scale_map(x_scale, y_scale, ax, bx, ay, by), &kept);
    std::vector<Color> kept_colors;
    kept_colors.reserve(kept.size());
    for (size_t i : kept) kept_colors.push_back(colors[i]);
    if (is_open_marker(marker)) {
        // Open markers show their colours on the stroke: a node without fill
        // applies the per-marker colours to its stroke.
        const Color first = kept_colors.empty() ? Color{} : kept_colors[0];
        node.stroke = round_stroke(edge_color.value_or(first), open_marker_width(edge_width));
    } else {
        // node.fill takes the first kept colour, while the per-marker colours travel in
        // node.colors, aligned with offsets.
        if (!kept_colors.empty()) node.fill = kept_colors[0];
        if (edge_color) node.stroke = round_stroke(*edge_color, edge_width);
    }
    node.colors = std::move(kept_colors);
    push_node(Node{std::move(node)});
}

void SceneBuilder::add_colormapped_image(const std::vector<double>& values, uint32_t width, uint32_t height,
                                         double vmin, double vmax, std::vector<uint8_t> lut, bool origin_upper,
                                         double x, double y, double w, double h, std::string_view norm,
                                         bool flip_x) {
    const ColorMapper mapper(lut, vmin, vmax, norm);
    const size_t wide = width, pixels = size_t(width) * height;
    // Walks the grid in output order, calling visit(output index, source index).
    auto walk = [&](auto&& visit) {
        for (size_t r = 0; r < height; ++r) {
            // With origin_upper false, rows are flipped, so output row 0 reads source row height -
            // 1; flip_x mirrors columns the same way.
            const size_t source_row = origin_upper ? r : height - 1 - r;
            for (size_t c = 0; c < wide; ++c) {
                const size_t source_col = flip_x ? wide - 1 - c : c;
                visit(r * wide + c, source_row * wide + source_col);
            }
        }
    };
    if (values.size() < pixels) {
        // Too few values: report the first missing one the walk reaches (after
        // any table error before it) without allocating the image.
        walk([&](size_t, size_t source) {
            check_index(source, values.size());
            mapper.map(values[source]);
        });
    }
    std::vector<uint8_t> rgba(pixels * 4, 0);
    std::vector<float> field(pixels, std::numeric_limits<float>::quiet_NaN());
    walk([&](size_t out, size_t source) {
        // A value the mapper rejects leaves its pixel transparent black with a NaN field entry.
        if (auto m = mapper.map(values[source])) {
            field[out] = m->value;
            rgba[out * 4] = m->color.r;
            rgba[out * 4 + 1] = m->color.g;
            rgba[out * 4 + 2] = m->color.b;
            rgba[out * 4 + 3] = m->color.a;
        }
    });
    ImageNode node;
    node.image = ImageData{share(std::move(rgba)), nullptr, nullptr, width, height}.with_field(std::move(field),
                                                                                                std::move(lut));
    // Bounds are ordered regardless of sign: x 10 with w -4 gives x0 6 and x1 10.
    node.x0 = fmin_nan(x, x + w);
    node.x1 = fmax_nan(x, x + w);
    node.y0 = fmin_nan(y, y + h);
    node.y1 = fmax_nan(y, y + h);
    push_node(Node{std::move(node)});
}

}  // namespace tessivor_core
