/*
 * Parses cap, join and fill-rule names with fallbacks, builds circles from cubic Béziers, tears
 * node lists down without recursion, and assembles the scene through SceneBuilder. begin_group
 * pushes onto open_groups. Paths and images land in the innermost open group, or at the top level
 * when none is open. end_group pops the innermost group and pushes it as a node into its parent,
 * so calls must pair up. A group never ended stays in open_groups and is not part of scene.
 */
#include "scene/scene.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/limits.hpp"
#include "base/numeric.hpp"
#include "scene/visitor.hpp"

namespace tessivor_core {

// Any unrecognised name, the empty one included, gives Butt.
LineCap parse_cap(std::string_view name) {
    if (name == "round") return LineCap::Round;
    if (name == "square") return LineCap::Square;
    return LineCap::Butt;
}

// Unrecognised names give Round, the join a Stroke defaults to.
LineJoin parse_join(std::string_view name) {
    if (name == "miter") return LineJoin::Miter;
    if (name == "bevel") return LineJoin::Bevel;
    return LineJoin::Round;
}

// Only the exact name "evenodd" selects EvenOdd.
FillRule parse_fill_rule(std::string_view name) {
    return name == "evenodd" ? FillRule::EvenOdd : FillRule::NonZero;
}

Path circle_path(double cx, double cy, double r, double tolerance, uint64_t max_segments) {
    // s is the radius measured in tolerances: the larger it is, the more segments are needed.
    const double s = std::fabs(r) / tolerance;
    uint64_t n;
    double k;
    if (s < 5099.959200326397) {
        n = 4;
        k = 0.551915024494;
    } else {
        // n grows with the sixth root of s and is bounded by max_segments. k = 4/3·tan(delta/4) is
        // the handle length for an arc of delta. Example: n = 8 gives delta = π/4 and k ≈ 0.2652.
        n = std::min(saturate_u64(std::ceil(std::pow(1.1163 * s, 1.0 / 6.0))), max_segments);
        k = 4.0 / 3.0 * std::tan(std::numbers::pi / 2.0 / double(n));
    }
    const double delta = 2.0 * std::numbers::pi / double(n);
    Path path;
    // n curves plus the MoveTo and the ClosePath.
    path.reserve(n + 2);
    path.push_back(MoveTo{{cx + r, cy}});
    for (uint64_t i = 1; i <= n; ++i) {
        const double t1 = delta * double(i);
        const double t0 = t1 - delta;
        const double s0 = std::sin(t0), c0 = std::cos(t0);
        double s1 = std::sin(t1), c1 = std::cos(t1);
        // The last end point is set exactly to the start, so that sin and cos of 2π cannot leave a
        // gap before the close.
        if (i == n) s1 = 0.0, c1 = 1.0;
        // Each handle sits k·r along the tangent (−sin, cos): forward from the arc's start and
        // backward from its end.
        path.push_back(CurveTo{{cx + r * (c0 - k * s0), cy + r * (s0 + k * c0)},
                               {cx + r * (c1 + k * s1), cy + r * (s1 - k * c1)},
                               {cx + r * c1, cy + r * s1}});
    }
    path.push_back(ClosePath{});
    return path;
}

NodeList::~NodeList() {
    // walk calls leave only after a group's children, so inner groups are cleared before outer
    // ones. Each child's destructor then meets an empty list and returns at once.
    if (empty()) return;
    // Empties every group once its subtree has been walked, deepest first, so
    // that each node is destroyed with an empty child list and no destructor
    // recurses. The nodes are being destroyed: nothing else sees them const.
    struct Teardown {
        bool enter(const Group&) { return true; }
        void leave(const Group& g) { const_cast<NodeList&>(g.children).clear(); }
        void node(const Node&) {}
    } teardown;
    walk(*this, teardown);
}

void SceneBuilder::push_node(Node node) {
    // Nodes go to the innermost open group, or to the scene's top level when no group is open.
    if (!open_groups.empty())
        open_groups.back().children.push_back(std::move(node));
    else
        scene.nodes.push_back(std::move(node));
}

void SceneBuilder::add_path(const std::vector<std::array<double, 2>>& points, std::optional<Color> stroke_color,
                            double stroke_width, std::optional<Color> fill_color, bool close,
                            std::optional<std::vector<float>> dash, std::string_view cap, std::string_view join,
                            std::string_view fill_rule) {
    PathNode node;
    // No points give an empty path, but the node is still pushed.
    if (!points.empty()) {
        node.path.reserve(points.size() + 1);
        node.path.push_back(MoveTo{{points[0][0], points[0][1]}});
        for (size_t i = 1; i < points.size(); ++i) node.path.push_back(LineTo{{points[i][0], points[i][1]}});
        if (close) node.path.push_back(ClosePath{});
    }
    if (stroke_color) {
        Stroke stroke;
        // A dash of fewer than two entries is dropped, keeping the rule on Stroke::dash.
        if (dash && dash->size() >= 2) stroke.dash = std::move(dash);
        stroke.width = stroke_width;
        stroke.color = *stroke_color;
        stroke.cap = parse_cap(cap);
        stroke.join = parse_join(join);
        node.stroke = std::move(stroke);
    }
    node.fill = fill_color;
    node.fill_rule = parse_fill_rule(fill_rule);
    push_node(Node{std::move(node)});
}

void SceneBuilder::add_image(std::vector<uint8_t> rgba, uint32_t width, uint32_t height, double x, double y,
                             double w, double h, bool flip_x, bool flip_y) {
    const size_t row = size_t(width) * 4;
    const std::optional<size_t> need = rgba_bytes(width, height);  // none when the product overflows
    // Mirroring happens only when the byte count fits and the buffer holds it; otherwise rgba is
    // kept unmirrored. Example: with width 3 and flip_x, output column 0 reads source column 2.
    if ((flip_x || flip_y) && need && rgba.size() >= *need) {
        std::vector<uint8_t> mirrored(*need);
        for (size_t r = 0; r < height; ++r) {
            const size_t sr = flip_y ? height - 1 - r : r;
            for (size_t c = 0; c < width; ++c) {
                const size_t sc = flip_x ? width - 1 - c : c;
                std::copy_n(&rgba[sr * row + sc * 4], 4, &mirrored[r * row + c * 4]);
            }
        }
        rgba = std::move(mirrored);
    }
    ImageNode node;
    node.image = ImageData{share(std::move(rgba)), nullptr, nullptr, width, height};
    // A negative extent is normalised to keep x0 <= x1: x = 10, w = −4 gives 6..10.
    node.x0 = fmin_nan(x, x + w);
    node.x1 = fmax_nan(x, x + w);
    node.y0 = fmin_nan(y, y + h);
    node.y1 = fmax_nan(y, y + h);
    push_node(Node{std::move(node)});
}

void SceneBuilder::begin_group(double a, double b, double c, double d, double e, double f,
                               std::optional<std::array<double, 4>> clip, float opacity,
                               std::optional<std::array<double, 3>> clip_circle) {
    Group group;
    if (clip_circle) {
        const auto [cx, cy, r] = *clip_circle;
        // The circle takes precedence over the rectangle when both are given, and is flattened to
        // 0.05 in group-local units.
        group.clip = ClipPath{circle_path(cx, cy, r, 0.05), FillRule::NonZero};
    } else if (clip) {
        const auto [x, y, w, h] = *clip;
        group.clip = ClipPath{{MoveTo{{x, y}}, LineTo{{x + w, y}}, LineTo{{x + w, y + h}}, LineTo{{x, y + h}},
                               ClosePath{}},
                              FillRule::NonZero};
    }
    group.transform = {a, b, c, d, e, f};
    group.opacity = opacity;
    open_groups.push_back(std::move(group));
}

void SceneBuilder::end_group() {
    // An end_group with no open group is ignored.
    if (open_groups.empty()) return;
    Group group = std::move(open_groups.back());
    open_groups.pop_back();
    push_node(Node{std::move(group)});
}

}  // namespace tessivor_core
