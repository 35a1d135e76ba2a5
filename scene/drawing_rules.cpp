#include "scene/drawing_rules.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "base/transform.hpp"
#include "scene/path_clip.hpp"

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

namespace {

bool same_point(const Point& a, const Point& b) { return float(a.x) == float(b.x) && float(a.y) == float(b.y); }

// The end of the hair drawn for a subpath of length 0 at p: `hair` along
// x, or the next 32-bit float where that rounds back onto p.
Point hair_end(const Point& p, double hair) {
    const float x = float(p.x);
    double end = p.x + hair;
    if (float(end) == x) end = double(std::nextafter(x, INFINITY));
    return {end, p.y};
}

}  // namespace

double subpath_hair(const Transform& to_page, double page_unit) {
    const double hair = double(SUBPATH_HAIR) * page_unit / std::hypot(to_page.a, to_page.b);
    return std::isfinite(hair) && hair > 0 ? hair : double(SUBPATH_HAIR);
}

std::optional<Path> stroked_path(const Path& path, LineCap cap, double hair) {
    // [begin, end) of each subpath: a move (or the start after a close) and
    // the segments and close that follow.
    std::optional<Path> out;
    Point start{};
    size_t begin = 0;
    const auto finish = [&](size_t end) {
        if (end == begin) return;
        const PathElement& first = path[begin];
        const Point* p = std::get_if<MoveTo>(&first) ? &std::get<MoveTo>(first).p : &start;
        const size_t segments_from = std::holds_alternative<MoveTo>(first) ? begin + 1 : begin;
        // (a close right after a close is no subpath)
        const bool drawn = std::holds_alternative<MoveTo>(first) ? segments_from < end
                                                                 : !std::holds_alternative<ClosePath>(first);
        bool zero = drawn && std::isfinite(p->x) && std::isfinite(p->y);
        for (size_t i = segments_from; zero && i < end; ++i)
            std::visit(
                [&](const auto& e) {
                    using E = std::decay_t<decltype(e)>;
                    if constexpr (std::is_same_v<E, QuadTo>)
                        zero = same_point(e.control, *p) && same_point(e.p, *p);
                    else if constexpr (std::is_same_v<E, CurveTo>)
                        zero = same_point(e.control1, *p) && same_point(e.control2, *p) && same_point(e.p, *p);
                    else if constexpr (!std::is_same_v<E, ClosePath>)
                        zero = same_point(e.p, *p);
                },
                path[i]);
        if (zero && !out) out.emplace(path.begin(), path.begin() + ptrdiff_t(begin));
        if (!out) return;
        // (a subpath after a close begins at the start of the one before: said with a move here)
        out->push_back(MoveTo{*p});
        if (zero) {
            if (zero_length_draws(cap)) out->push_back(LineTo{hair_end(*p, hair)});
        } else {
            out->insert(out->end(), path.begin() + ptrdiff_t(segments_from), path.begin() + ptrdiff_t(end));
        }
    };
    for (size_t i = 0; i < path.size(); ++i) {
        if (const auto* m = std::get_if<MoveTo>(&path[i])) {
            finish(i);
            begin = i, start = m->p;
        } else if (std::holds_alternative<ClosePath>(path[i])) {
            finish(i + 1);
            begin = i + 1;
        }
    }
    finish(path.size());
    return out;
}

namespace {

// A stretch of a dash pattern: on (a dash) or off (a gap), from `start`
// along the pattern.
struct Stretch {
    bool on;
    double length, start;
};

// The pattern `runs` (alternating, beginning with a dash) with every entry
// longer than `most` cut to it; the phase moves with the cuts, keeping what
// is left of its own entry as long as the path needs.
DashPattern bounded(const std::vector<Stretch>& runs, double phase, double most) {
    DashPattern out;
    double at = 0;  // the new start of the current entry
    bool placed = false;
    for (const Stretch& r : runs) {
        const double length = std::min(r.length, most);
        const double into = phase - r.start;  // how far the path begins into this entry
        if (!placed && into < r.length) {
            out.phase = float(at + (length - std::min(r.length - into, length)));
            placed = true;
        }
        out.entries.push_back(float(length));
        at += length;
    }
    double period = 0;
    for (float v : out.entries) period += v;
    if (!(double(out.phase) < period)) out.phase = 0;  // rounding at the very end of the loop
    return out;
}

}  // namespace

DashPattern dash_pattern(const Stroke& stroke, double length, double drawn) {
    if (!stroke.dash || stroke.dash->empty()) return {};
    std::vector<float> pattern = *stroke.dash;
    if (pattern.size() % 2 != 0) pattern.insert(pattern.end(), pattern.begin(), pattern.end());
    float sum = 0;
    for (float v : pattern) {
        if (!(v >= 0)) return {};  // negative or NaN
        sum += v;
    }
    if (!std::isfinite(sum) || !(sum > 0)) return {};
    if (!(drawn / double(sum) <= MAX_DASHES)) return {};
    // No entry need be longer than the path (a power of two: a short
    // number, read exactly).
    const double most = std::exp2(std::ceil(std::log2(std::max(length, 1.0))));
    // The stretches, with caps no shorter than a hair. An entry below the
    // 32-bit resolution of the period (or of the path, where shorter) is 0:
    // a reader stepping along the pattern in 32-bit arithmetic loses it.
    const double least = std::min(double(sum), most) * 0x1p-24;
    const bool caps = zero_length_draws(stroke.cap);
    std::vector<Stretch> runs;
    double at = 0;
    const auto add = [&](bool on, double stretch) {
        if (stretch == 0) return;
        if (!runs.empty() && runs.back().on == on)
            runs.back().length += stretch;
        else
            runs.push_back({on, stretch, at});
        at += stretch;
    };
    for (size_t i = 0; i < pattern.size(); i += 2) {
        double dash = pattern[i] < least ? 0.0 : pattern[i], gap = pattern[i + 1] < least ? 0.0 : pattern[i + 1];
        if (caps && dash < DASH_HAIR) {
            const double taken = std::min(double(DASH_HAIR) - dash, gap);
            dash += taken, gap -= taken;
        }
        add(true, dash);
        add(caps && gap < DASH_HAIR, gap);  // a gap shorter than a hair is part of the dashes
    }
    const double period = at;
    // The end of the loop meets its start.
    if (runs.size() > 1 && runs.front().on == runs.back().on) {
        runs.front().length += runs.back().length;
        runs.front().start = runs.back().start - period;
        runs.pop_back();
    }
    if (std::none_of(runs.begin(), runs.end(), [](const Stretch& r) { return !r.on; })) return {};  // solid
    if (runs.size() == 1) return {{0, float(period)}, 0};                                           // no dash
    if (!runs.front().on) std::rotate(runs.begin(), runs.begin() + 1, runs.end());
    // Where the path begins: offset 0, the same place a period on.
    const double first = runs.front().start;
    for (Stretch& r : runs)
        if (r.start < first) r.start += period;
    for (Stretch& r : runs) r.start -= first;
    const double phase = first <= 0 ? -first : period - first;
    return bounded(runs, phase, most);
}

DashPattern dash_pattern(const Stroke& stroke, const Path& path) {
    if (!stroke.dash || stroke.dash->empty()) return {};  // solid: the path's length is not needed
    const double length = control_polygon_length(path);
    return dash_pattern(stroke, length, length);
}

DashRegion dash_region(const Transform& t, double width, double height, double reach) {
    const double m = reach + (width + height) / 1024;
    return {box_under(t, -m, -m, width + m, height + m), (width + height) / 65536 / t.max_stretch()};
}

bool DashRegion::usable() const {
    return std::isfinite(tolerance) && tolerance > 0 &&
           std::all_of(planes.begin(), planes.end(), [](const HalfPlane& h) { return h.finite(); });
}

Dashing dashing(const Stroke& stroke, const Path& path, const DashRegion& region) {
    if (!stroke.dash || stroke.dash->empty()) return {};
    const double length = control_polygon_length(path);
    Dashing out;
    out.pattern = dash_pattern(stroke, length, length);
    // Only a pattern too fine for the whole path needs counting where it is drawn.
    if (!out.pattern.entries.empty() || !region.usable() || path_within(path, region.planes)) return out;
    const double drawn = control_polygon_length(clip_path_for_stroke(path, region.planes, region.tolerance, true).path);
    out.pattern = dash_pattern(stroke, length, drawn);
    out.within_region = !out.pattern.entries.empty();
    return out;
}

bool dashes_show(const DashPattern& pattern, LineCap cap) {
    const std::vector<float>& e = pattern.entries;
    if (e.empty() || zero_length_draws(cap)) return true;
    for (size_t i = 0; i < e.size(); i += 2)
        if (e[i] > 0) return true;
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

std::vector<DashedPiece> dashed_pieces(const ClippedPath& cut, std::span<const float> entries, float phase) {
    double period = 0;
    for (float v : entries) period += v;
    std::vector<DashedPiece> pieces;
    size_t piece = 0;
    for (size_t i = 0; i < cut.path.size(); ++piece) {
        size_t end = i + 1;
        while (end < cut.path.size() && !std::holds_alternative<MoveTo>(cut.path[end])) ++end;
        pieces.push_back({Path(cut.path.begin() + ptrdiff_t(i), cut.path.begin() + ptrdiff_t(end)),
                          float(std::fmod(cut.offsets[piece] + double(phase), period))});
        i = end;
    }
    return pieces;
}

}  // namespace tessivor_core
