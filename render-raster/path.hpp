// Rasteriser paths: scene paths with every coordinate rounded to a 32-bit
// float, built by the usual move/line/quad/cubic/close verbs, and the stroke
// settings the rasteriser uses.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/scene.hpp"

namespace tessivor_render_raster {

struct PointF {
    float x = 0, y = 0;
};

enum class Verb : uint8_t { Move, Line, Quad, Cubic, Close };

struct RasterPath {
    std::vector<Verb> verbs;
    std::vector<PointF> points;  // 1 per move and line, 2 per quad, 3 per cubic
};

// Builds a RasterPath. A move right after a move replaces it; a segment with no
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
    std::optional<RasterPath> finish();

private:
    void ensure_open();
    RasterPath path_;
    PointF start_{};        // of the current (or last) subpath
    bool open_ = false;     // a subpath is open and may take segments
    bool pending_move_ = false;  // the last verb is a move with no segment yet
};

std::optional<RasterPath> to_raster_path(const tessivor_core::Path& path);

struct RasterStroke {
    float width = 1;
    float miter_limit = 4;
    tessivor_core::LineCap cap = tessivor_core::LineCap::Butt;
    tessivor_core::LineJoin join = tessivor_core::LineJoin::Round;
    std::vector<float> dash;  // empty: solid; else a valid on/off pattern starting at offset 0
};

RasterStroke to_raster_stroke(const tessivor_core::Stroke& stroke);

// A valid dash pattern: an even count of at least 2, every entry >= 0 and a
// finite, strictly positive sum.
bool dash_is_valid(const std::vector<float>& dash);

}  // namespace tessivor_render_raster
