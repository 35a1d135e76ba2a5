/*
 * Builds marker templates and the scene nodes that stamp them at data points. append_marker writes
 * one outline centred on the origin, marker_offsets maps each data point to a device offset and
 * drops undrawable ones, and the two add functions join template, offsets and paint into one
 * markers node pushed to the builder. Open markers get only a stroke; filled markers get a fill,
 * plus a stroke only when an edge colour is given.
 */
#include "plot/markers.hpp"

#include <algorithm>

#include "plot/scale.hpp"

namespace tessivor_core {

// Only a one-character name picks a shape; empty, longer or unknown names fall to the circle.
// Sizes scale with r: with r = 5 the '^' triangle has its apex at (0, -5) and base corners at
// (±4.75, 4).
void append_marker(Path& path, std::string_view marker, double r) {
    const char shape = marker.size() == 1 ? marker[0] : '\0';
    // Each point list becomes one closed subpath: a move to the first point, lines to the rest,
    // then a close.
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
        // The crosses are two open segments with no close, so they only show when stroked.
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

namespace {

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

// n must not exceed either span's size; callers pass the smaller length. Points the map rejects
// are skipped, so offsets may be shorter than n, and kept gets each kept point's index in the same
// order, so kept[j] is the source of offsets[j].
std::vector<Point> marker_offsets(std::span<const double> xs, std::span<const double> ys, size_t n,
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

void add_markers_xform(SceneBuilder& builder, std::span<const double> xs, std::span<const double> ys, double ax,
                       double bx, double ay, double by, std::string_view marker, double diameter, Color fill_color,
                       std::optional<Color> edge_color, double edge_width, std::string_view x_scale,
                       std::string_view y_scale) {
    MarkersNode node;
    // The template takes a radius, half the diameter.
    append_marker(node.template_path, marker, diameter * 0.5);
    node.offsets = marker_offsets(xs, ys, std::min(xs.size(), ys.size()),
                                  scale_map(x_scale, y_scale, ax, bx, ay, by), nullptr);
    if (is_open_marker(marker)) {
        node.stroke = round_stroke(edge_color.value_or(fill_color), open_marker_width(edge_width));
    } else {
        node.fill = fill_color;
        if (edge_color) node.stroke = round_stroke(*edge_color, edge_width);
    }
    builder.push_node(Node{std::move(node)});
}

void add_markers_xform_colored(SceneBuilder& builder, std::span<const double> xs, std::span<const double> ys, double ax,
                               double bx, double ay, double by, std::string_view marker, double diameter,
                               const std::vector<Color>& colors, std::optional<Color> edge_color, double edge_width,
                               std::string_view x_scale, std::string_view y_scale) {
    MarkersNode node;
    append_marker(node.template_path, marker, diameter * 0.5);
    std::vector<size_t> kept;
    // The colours also bound n, so every index in kept is valid for colors.
    node.offsets = marker_offsets(xs, ys, std::min({xs.size(), ys.size(), colors.size()}),
                                  scale_map(x_scale, y_scale, ax, bx, ay, by), &kept);
    std::vector<Color> kept_colors;
    kept_colors.reserve(kept.size());
    // Realigns colours to the kept offsets: points 0, 1, 2 with point 1 unmapped give kept {0, 2}
    // and colours colors[0], colors[2].
    for (size_t i : kept) kept_colors.push_back(colors[i]);
    if (is_open_marker(marker)) {
        // Open markers show their colours on the stroke: a node without fill
        // applies the per-marker colours to its stroke.
        const Color first = kept_colors.empty() ? Color{} : kept_colors[0];
        node.stroke = round_stroke(edge_color.value_or(first), open_marker_width(edge_width));
    } else {
        // With no drawable points the fill stays unset.
        if (!kept_colors.empty()) node.fill = kept_colors[0];
        if (edge_color) node.stroke = round_stroke(*edge_color, edge_width);
    }
    node.colors = std::move(kept_colors);
    builder.push_node(Node{std::move(node)});
}

}  // namespace tessivor_core
