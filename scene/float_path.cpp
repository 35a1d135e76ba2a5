/*
 * Turns scene paths into 32-bit float paths through PathBuilder, which adds verbs and points in
 * step while tracking the current subpath's start, whether a subpath is open, and whether the last
 * verb is a move with no segment yet. Segments reopen a subpath at the last start, and moves in a
 * row collapse into one. finish() then drops a trailing move and rejects what cannot draw.
 */
#include "scene/float_path.hpp"

#include <cmath>
#include <variant>

namespace tessivor_core {

void PathBuilder::move_to(float x, float y) {
    if (pending_move_) {
        // A second move in a row overwrites the first one's point instead of adding a verb, so
        // only the last move stays.
        path_.points.back() = {x, y};
    } else {
        path_.verbs.push_back(Verb::Move);
        path_.points.push_back({x, y});
    }
    start_ = {x, y};
    open_ = true;
    pending_move_ = true;
}

void PathBuilder::ensure_open() {
    // The origin is used before any move. Clearing the flag marks the move as used, so the next
    // move adds its own verb.
    if (!open_) move_to(start_.x, start_.y);
    pending_move_ = false;
}

void PathBuilder::line_to(float x, float y) {
    ensure_open();
    path_.verbs.push_back(Verb::Line);
    path_.points.push_back({x, y});
}

void PathBuilder::quad_to(float x1, float y1, float x, float y) {
    ensure_open();
    path_.verbs.push_back(Verb::Quad);
    path_.points.push_back({x1, y1});
    path_.points.push_back({x, y});
}

void PathBuilder::cubic_to(float x1, float y1, float x2, float y2, float x, float y) {
    ensure_open();
    path_.verbs.push_back(Verb::Cubic);
    path_.points.push_back({x1, y1});
    path_.points.push_back({x2, y2});
    path_.points.push_back({x, y});
}

void PathBuilder::close() {
    if (!open_) return;
    path_.verbs.push_back(Verb::Close);
    open_ = false;
    pending_move_ = false;
}

std::optional<FloatPath> PathBuilder::finish() {
    // Without this, a path ending in a move would keep a subpath with no segments.
    if (pending_move_) {  // a trailing move draws nothing
        path_.verbs.pop_back();
        path_.points.pop_back();
        pending_move_ = false;
    }
    // The first verb is always a move, so a single verb is a lone move.
    if (path_.verbs.size() <= 1) return std::nullopt;
    for (const PointF& p : path_.points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    return std::move(path_);
}

std::optional<FloatPath> to_float_path(const Path& path) {
    PathBuilder b;
    // Each coordinate is rounded to float here, and finish() rejects any that come out non-finite.
    auto f = [](double v) { return float(v); };
    for (const PathElement& el : path) {
        std::visit(
            [&](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                // Any element that is not a move, line, quad or cubic is taken as a close.
                if constexpr (std::is_same_v<E, MoveTo>)
                    b.move_to(f(e.p.x), f(e.p.y));
                else if constexpr (std::is_same_v<E, LineTo>)
                    b.line_to(f(e.p.x), f(e.p.y));
                else if constexpr (std::is_same_v<E, QuadTo>)
                    b.quad_to(f(e.control.x), f(e.control.y), f(e.p.x), f(e.p.y));
                else if constexpr (std::is_same_v<E, CurveTo>)
                    b.cubic_to(f(e.control1.x), f(e.control1.y), f(e.control2.x), f(e.control2.y), f(e.p.x),
                               f(e.p.y));
                else
                    b.close();
            },
            el);
    }
    return b.finish();
}

}  // namespace tessivor_core
