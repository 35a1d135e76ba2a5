// The retained scene: a tree of nodes in points, origin top left, y down.
// Builders append through SceneBuilder::push_node; renderers only read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "base/font_data.hpp"
#include "base/numeric.hpp"
#include "base/transform.hpp"
#include "scene/image.hpp"

namespace tessivor_core {

struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 0;  // straight alpha
    uint32_t packed() const { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }
    friend bool operator==(const Color&, const Color&) = default;
};

struct MoveTo { Point p; };
struct LineTo { Point p; };
struct QuadTo { Point control, p; };
struct CurveTo { Point control1, control2, p; };
struct ClosePath {};
using PathElement = std::variant<MoveTo, LineTo, QuadTo, CurveTo, ClosePath>;
using Path = std::vector<PathElement>;

// Calls f(point) for every point of the path in order, control points included.
template <class F>
void for_each_point(const Path& path, F&& f) {
    for (const PathElement& element : path) {
        if (const auto* m = std::get_if<MoveTo>(&element)) {
            f(m->p);
        } else if (const auto* l = std::get_if<LineTo>(&element)) {
            f(l->p);
        } else if (const auto* q = std::get_if<QuadTo>(&element)) {
            f(q->control);
            f(q->p);
        } else if (const auto* c = std::get_if<CurveTo>(&element)) {
            f(c->control1);
            f(c->control2);
            f(c->p);
        }
    }
}

enum class LineCap : uint8_t { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin : uint8_t { Miter = 0, Round = 1, Bevel = 2 };
enum class FillRule : uint8_t { NonZero = 0, EvenOdd = 1 };

LineCap parse_cap(std::string_view name);
LineJoin parse_join(std::string_view name);
FillRule parse_fill_rule(std::string_view name);

struct Stroke {
    std::optional<std::vector<float>> dash;  // never fewer than two entries
    double width = 1.0;
    Color color;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Round;
};

struct PathNode {
    Path path;
    std::optional<Stroke> stroke;
    std::optional<Color> fill;
    FillRule fill_rule = FillRule::NonZero;
};

struct TextNode {
    std::vector<GlyphRun> runs;
    double x = 0, y = 0;  // baseline origin shared by every run
    Color color;
};

struct ImageNode {
    ImageData image;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x0 <= x1, y0 <= y1; row 0 along y0
};

struct MarkersNode {
    Path template_path;  // one marker centred on the origin
    std::vector<Point> offsets;
    std::optional<std::vector<Color>> colors;  // per-marker colours, in step with offsets
    std::optional<Stroke> stroke;
    std::optional<Color> fill;
    FillRule fill_rule = FillRule::NonZero;
};

struct ClipPath {
    Path path;
    FillRule rule = FillRule::NonZero;
};

struct Node;

// A list of nodes in drawing order. Tearing it down is iterative: a deeply
// nested group tree would otherwise overflow the stack in its destructors.
struct NodeList : std::vector<Node> {
    using std::vector<Node>::vector;
    NodeList() = default;
    NodeList(std::vector<Node>&& nodes) : std::vector<Node>(std::move(nodes)) {}
    NodeList(const NodeList&) = default;
    NodeList(NodeList&&) noexcept = default;
    NodeList& operator=(const NodeList&) = default;
    NodeList& operator=(NodeList&&) noexcept = default;
    ~NodeList();
};

struct Group {
    NodeList children;
    std::optional<ClipPath> clip;  // in the group's local space
    Transform transform;  // local space -> the parent's
    float opacity = 1.0f;
};

struct Node {
    std::variant<PathNode, TextNode, ImageNode, MarkersNode, Group> kind;
};

// The drawing handed to every renderer.
struct Scene {
    NodeList nodes;
    double width = 0, height = 0;
};

// Circle as cubic Béziers with the flattening tolerance `tolerance` and at most
// `max_segments` segments (a huge or infinite radius would otherwise need an
// unbounded path).
Path circle_path(double cx, double cy, double r, double tolerance, uint64_t max_segments = 1024);

// The core scene plus the groups that are still open.
struct SceneBuilder {
    Scene scene;
    std::vector<Group> open_groups;  // innermost last

    void push_node(Node node);

    void add_path(const std::vector<std::array<double, 2>>& points, std::optional<Color> stroke_color,
                  double stroke_width, std::optional<Color> fill_color, bool close,
                  std::optional<std::vector<float>> dash, std::string_view cap, std::string_view join,
                  std::string_view fill_rule);
    void add_image(std::vector<uint8_t> rgba, uint32_t width, uint32_t height, double x, double y, double w,
                   double h, bool flip_x, bool flip_y);
    void begin_group(double a, double b, double c, double d, double e, double f,
                     std::optional<std::array<double, 4>> clip, float opacity,
                     std::optional<std::array<double, 3>> clip_circle);
    void end_group();
};


}  // namespace tessivor_core
