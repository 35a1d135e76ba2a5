// Paths in 32-bit coordinates, as the rasteriser and the PDF writer take
// them: scene paths built by the usual move/line/quad/cubic/close verbs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "scene/scene.hpp"

namespace tessivor_core {

struct PointF {
    float x = 0, y = 0;
};

enum class Verb : uint8_t { Move, Line, Quad, Cubic, Close };

struct FloatPath {
    std::vector<Verb> verbs;
    std::vector<PointF> points;  // 1 per move and line, 2 per quad, 3 per cubic
};

// Builds a FloatPath. A move right after a move replaces it; a segment with no
// open subpath starts one at the previous subpath's start (or the origin); a
// close with no open subpath is ignored.
class PathBuilder {
public:
    void move_to(float x, float y);
    void line_to(float x, float y);
    void quad_to(float x1, float y1, float x, float y);
    void cubic_to(float x1, float y1, float x2, float y2, float x, float y);
    void close();
    // None for an empty path, a lone move, or non-finite coordinates.
    std::optional<FloatPath> finish();

private:
    void ensure_open();
    FloatPath path_;
    PointF start_{};        // of the current (or last) subpath
    bool open_ = false;     // a subpath is open and may take segments
    bool pending_move_ = false;  // the last verb is a move with no segment yet
};

// The scene path with every coordinate rounded to a 32-bit float, through the
// builder's rules.
std::optional<FloatPath> to_float_path(const Path& path);

}  // namespace tessivor_core
