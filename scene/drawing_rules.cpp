#include "scene/drawing_rules.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "base/transform.hpp"

namespace tessivor_core {

bool stroke_draws(const Stroke& stroke) {
    const float width = float(stroke.width);
    return std::isfinite(width) && width > 0;
}

double stroke_reach(float width, LineCap cap, LineJoin join) {
    double k = 1;
    if (join == LineJoin::Miter) k = std::max(k, double(MITER_LIMIT));
    if (cap == LineCap::Square) k = std::max(k, std::numbers::sqrt2);
    return std::abs(double(width)) / 2 * k;
}

namespace {

// The length of the path's control polygon: at least the length of the path.
double control_polygon_length(const Path& path) {
    double total = 0;
    Point last{}, start{};
    bool any = false;
    auto to = [&](const Point& p) {
        if (any) total += std::hypot(p.x - last.x, p.y - last.y);
        last = p, any = true;
    };
    for (const PathElement& element : path) {
        if (const auto* m = std::get_if<MoveTo>(&element)) {
            last = start = m->p, any = true;
        } else if (const auto* l = std::get_if<LineTo>(&element)) {
            to(l->p);
        } else if (const auto* q = std::get_if<QuadTo>(&element)) {
            to(q->control), to(q->p);
        } else if (const auto* c = std::get_if<CurveTo>(&element)) {
            to(c->control1), to(c->control2), to(c->p);
        } else {
            to(start);
        }
    }
    return total;
}

}  // namespace

std::vector<float> dash_pattern(const Stroke& stroke, const Path& path) {
    if (!stroke.dash || stroke.dash->empty()) return {};
    std::vector<float> pattern = *stroke.dash;
    if (pattern.size() % 2 != 0) pattern.insert(pattern.end(), pattern.begin(), pattern.end());
    float sum = 0;
    for (float v : pattern) {
        if (!(v >= 0)) return {};  // negative or NaN
        sum += v;
    }
    if (!std::isfinite(sum) || !(sum > 0)) return {};
    if (!(control_polygon_length(path) / double(sum) <= MAX_DASHES)) return {};
    if (zero_length_draws(stroke.cap))
        for (size_t i = 0; i < pattern.size(); i += 2)
            if (pattern[i] == 0) {
                // a gap too short to give a hair is taken whole
                const float hair = pattern[i + 1] < 2 * DASH_HAIR ? pattern[i + 1] : DASH_HAIR;
                pattern[i] = hair, pattern[i + 1] -= hair;
            }
    // Dashes with no gap between them are one dash.
    std::vector<float> joined;
    for (size_t i = 0; i < pattern.size(); i += 2) {
        if (!joined.empty() && joined.back() == 0) {
            joined[joined.size() - 2] += pattern[i];
            joined.back() = pattern[i + 1];
        } else {
            joined.insert(joined.end(), {pattern[i], pattern[i + 1]});
        }
    }
    for (size_t i = 1; i < joined.size(); i += 2)
        if (joined[i] > 0) return joined;
    return {};  // no gap left: solid
}

bool dashes_show(const std::vector<float>& pattern, LineCap cap) {
    if (pattern.empty() || zero_length_draws(cap)) return true;
    for (size_t i = 0; i < pattern.size(); i += 2)
        if (pattern[i] > 0) return true;
    return false;
}

size_t markers_drawn(const MarkersNode& node) {
    return node.colors ? std::min(node.offsets.size(), node.colors->size()) : node.offsets.size();
}

bool image_draws(const ImageNode& node) {
    const ImageData& image = node.image;
    if (image.width == 0 || image.height == 0 || !image.holds_pixels()) return false;
    const float x = float(fmin_nan(node.x0, node.x1)), y = float(fmin_nan(node.y0, node.y1));
    const float w = float(fmax_nan(node.x0, node.x1) - fmin_nan(node.x0, node.x1));
    const float h = float(fmax_nan(node.y0, node.y1) - fmin_nan(node.y0, node.y1));
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0 &&
           std::isfinite(x + w) && std::isfinite(y + h);
}

float group_opacity(const Group& group) {
    const float o = group.opacity;
    if (std::isnan(o) || o >= 1.0f) return 1.0f;
    return std::max(o, 0.0f);
}

bool group_draws(const Group& group) {
    if (group_opacity(group) == 0.0f) return false;
    const Transform m = group.transform.rounded();
    return m.finite() && m.inverse().has_value();
}

GroupChain group_chain(const Group& head) {
    GroupChain chain{0, group_opacity(head)};
    for (const Group* last = &head; last->children.size() == 1;) {
        const Group* next = std::get_if<Group>(&last->children.front().kind);
        if (!next || !group_draws(*next)) break;
        ++chain.followers;
        chain.opacity *= group_opacity(*next);
        last = next;
    }
    return chain;
}

std::optional<FloatPath> group_clip(const Group& group) {
    if (!group.clip) return std::nullopt;
    return to_float_path(group.clip->path);
}

}  // namespace tessivor_core
