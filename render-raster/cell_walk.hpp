// AGG's clipper (`rasterizer_sl_clip_dbl`) and cell walk (`rasterizer_cells_aa`)
// over cells of our own sums, and AGG's formula for the coverage of a pixel,
// shared by the two rasterisers of the renderer: the coverage grid of dense
// draws and the sorted cells of sparse ones.
//
// AGG's own cells and sweep sum in `int`, and its walk carries a cell from one
// segment to the next while they stay in it: thousands of points within one
// pixel, or a contour traced over and over, pass the range of its sums, and a
// pixel covered many times over can come out empty. The sorted cells sum in 64
// bits; the grid's walk hands its 32-bit cell on before its sums can pass
// their range (coverage_grid.hpp), and sums the pixels wider. The coverage is
// clamped to full.
#pragma once

#include <agg_rasterizer_cells_aa.h>
#include <agg_rasterizer_sl_clip.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/transform.hpp"

namespace tessivor_render_raster {

// AGG's coverage (8-bit anti-aliasing, no gamma) of a pixel whose summed
// (cover << 9) - area is `area`: under the non-zero rule clamped to 255, under
// the even-odd rule folded on the exact winding.
inline uint8_t coverage_of(int64_t area, bool even_odd) {
    int64_t cover = area >> (agg::poly_subpixel_shift * 2 + 1 - 8);
    if (cover < 0) cover = -cover;
    if (even_odd) {
        cover &= 511;
        if (cover > 256) cover = 512 - cover;
    }
    return uint8_t(cover > 255 ? 255 : cover);
}

// (cover << 9) - area in 64 bits.
inline int64_t cover_area(int64_t cover, int64_t area) { return cover * (int64_t(2) << agg::poly_subpixel_shift) - area; }

// A cell of AGG's cell walk whose cover and area are of type Sum (the walk adds
// into its fields).
template <class Sum>
struct WalkCell {
    // Whether the cell is summed away as the walk leaves it, never stored: a
    // cell of sums narrower than 64 bits must be (see CellWalk).
    static constexpr bool SUMMED_AS_LEFT = false;

    int x, y;
    Sum cover, area;

    void initial() {
        x = y = std::numeric_limits<int>::max();
        cover = area = 0;
    }
    void style(const WalkCell&) {}
    int not_equal(int ex, int ey, const WalkCell&) const {
        return int(((unsigned)ex - (unsigned)x) | ((unsigned)ey - (unsigned)y));
    }
};

// 64-bit sums: exact whatever the number of segments that end in one cell.
using CellSums = WalkCell<int64_t>;

// Feeds contours to AGG's cell walk as AGG's scanline rasteriser does: clipped
// to the box [-1, columns + 1] x [0, rows] of a tile, each contour closed at
// the next move, at a close and at the end. Its pieces of one segment run one
// way in y, so a segment adds at most 256 to the cover of a pixel, or of a
// row's cells left of any column, in all.
//
// `Walker` is the class made of it (CellWalk<Walker, Cell> is its base): after
// every segment the walk calls its segment_walked(), where a walker whose
// cells cannot take any number of segments hands the current one on.
template <class Walker, class Cell>
class CellWalk {
    // The walk carries a cell from segment to segment, and AGG's stored cells
    // keep their sums until the sweep: sums narrower than 64 bits would wrap.
    // Such cells are only for a walker that sums each one away as the walk
    // leaves it, and hands on the one it carries before its sums can pass
    // their range (the grid's GridCell).
    static_assert(sizeof(Cell::area) == sizeof(int64_t) || Cell::SUMMED_AS_LEFT,
                  "a cell of 32-bit sums is only for a walk that hands it on");

public:
    explicit CellWalk(unsigned block_limit) : cells_(block_limit) {}

    template <class VertexSource>
    void add_path(VertexSource& vs) {
        double x, y;
        vs.rewind(0);
        for (unsigned cmd; !agg::is_stop(cmd = vs.vertex(&x, &y));) {
            if (agg::is_move_to(cmd)) {
                close();
                clip_.move_to(start_x_ = Conv::upscale(x), start_y_ = Conv::upscale(y));
                open_ = false;
            } else if (agg::is_vertex(cmd)) {
                line_to(Conv::upscale(x), Conv::upscale(y));
                open_ = true;
            } else if (agg::is_close(cmd)) {
                close();
            }
        }
    }

    // Adds the closed contour through the n points as add_path adds a move
    // to the first, lines to the others and a close. A contour within the
    // clip box goes to the cells as the clipper would hand on its edges.
    void add_contour(const tessivor_core::Point* points, size_t n) {
        close();
        const bool within = std::all_of(points, points + n, [this](const tessivor_core::Point& p) {
            return !(p.x < box_.x1 || p.x > box_.x2 || p.y < box_.y1 || p.y > box_.y2);
        });
        if (within) {
            for (size_t i = 0; n > 1 && i < n; ++i) {
                const tessivor_core::Point &a = points[i], &b = points[i + 1 < n ? i + 1 : 0];
                cells_.line(Conv::xi(a.x), Conv::yi(a.y), Conv::xi(b.x), Conv::yi(b.y));
                static_cast<Walker*>(this)->segment_walked();
            }
            return;
        }
        clip_.move_to(start_x_ = Conv::upscale(points[0].x), start_y_ = Conv::upscale(points[0].y));
        for (size_t i = 1; i < n; ++i) line_to(Conv::upscale(points[i].x), Conv::upscale(points[i].y));
        open_ = n > 1;
        close();
    }

protected:
    using Conv = agg::ras_conv_dbl;

    void start(uint32_t columns, uint32_t rows) {
        open_ = false;
        cells_.reset();
        box_ = {Conv::upscale(-1.0), Conv::upscale(0.0), Conv::upscale(double(columns) + 1.0),
                Conv::upscale(double(rows))};
        clip_.clip_box(box_.x1, box_.y1, box_.x2, box_.y2);
    }

    void close() {
        if (open_) line_to(start_x_, start_y_);
        open_ = false;
    }

    void line_to(typename Conv::coord_type x, typename Conv::coord_type y) {
        clip_.line_to(cells_, x, y);
        static_cast<Walker*>(this)->segment_walked();
    }

    agg::rasterizer_cells_aa<Cell> cells_;
    agg::rasterizer_sl_clip<Conv> clip_;
    agg::rect_base<typename Conv::coord_type> box_{0, 0, 0, 0};  // the clipper's
    bool open_ = false;
    typename Conv::coord_type start_x_ = 0, start_y_ = 0;
};

// Calls span(x, len, covers) for every run of non-zero bytes of covers[x0, x1).
template <class Span>
void nonzero_runs(const uint8_t* covers, int x0, int x1, Span&& span) {
    int run = -1;
    for (int x = x0; x < x1; ++x) {
        if (covers[x] != 0) {
            if (run < 0) run = x;
        } else if (run >= 0) {
            span(run, x - run, covers + run);
            run = -1;
        }
    }
    if (run >= 0) span(run, x1 - run, covers + run);
}

}  // namespace tessivor_render_raster
