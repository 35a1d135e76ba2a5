// Coverage of a dense draw, summed per pixel of its tile.
//
// AGG's scanline rasteriser keeps a cell (16 bytes) for every pixel an edge
// crosses and sorts them by row and column before its sweep: a tile that a
// busy drawing crosses a million times holds a million cells, sorts them, and
// must be cut into row pieces to bound that memory. The grid takes the same
// cells from the same clipper and cell walk, but adds each into the cover
// and area of its pixel at once: a fixed memory of two integers per pixel of
// the tile, no sort, no pieces. The sweep then reads every pixel of a row in
// order; AGG's sweep sums the cells of a column in the same way before it
// turns them into coverage, so the coverage is the same, byte for byte.
#pragma once

#include <agg_rasterizer_cells_aa.h>
#include <agg_rasterizer_sl_clip.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "scene/scene.hpp"

namespace tessivor_render_raster {

class CoverageGrid;

// The cell AGG's cell walk fills; it carries the grid it is summed into.
struct GridCell {
    int x, y, cover, area;
    CoverageGrid* grid = nullptr;

    void initial() {
        x = y = std::numeric_limits<int>::max();
        cover = area = 0;
    }
    void style(const GridCell& c) { grid = c.grid; }
    int not_equal(int ex, int ey, const GridCell&) const {
        return int(((unsigned)ex - (unsigned)x) | ((unsigned)ey - (unsigned)y));
    }
};

}  // namespace tessivor_render_raster

// The grid's cells are summed as the walk leaves them, not kept (defined
// below, once the grid is complete).
template <>
inline void agg::rasterizer_cells_aa<tessivor_render_raster::GridCell>::add_curr_cell();

namespace tessivor_render_raster {

class CoverageGrid {
public:
    // Tiles at most this wide are drawn through a grid (2 MiB at 32 rows).
    static constexpr uint32_t MAX_COLUMNS = 8192;

    CoverageGrid();

    // Starts a draw into a tile `columns` wide and `rows` high, clipped as
    // the scanline rasteriser clips it: to columns [-1, columns + 1] and
    // rows [0, rows].
    void begin(uint32_t columns, uint32_t rows, tessivor_core::FillRule rule);

    // Adds a vertex source's contours in tile coordinates, each closed, as
    // AGG's rasteriser adds them.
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
                clip_.line_to(cells_, Conv::upscale(x), Conv::upscale(y));
                open_ = true;
            } else if (agg::is_close(cmd)) {
                close();
            }
        }
    }

    // Calls span(y, x, len, covers) for every run of non-zero coverage on the
    // tile's rows [first, end), columns clipped to [0, columns); clears the
    // grid for the next draw.
    template <class Span>
    void sweep(int first, int end, Span&& span) {
        close();
        cells_.sort_cells();  // flushes the last cell; nothing is kept to sort
        for (int y = 0; y < int(rows_); ++y) {
            if (lo_[y] > hi_[y]) continue;
            if (y >= first && y < end) sweep_row(y, span);
            clear_row(y);
        }
    }

    // Sums one cell of AGG's cell walk into its pixel.
    void add(const GridCell& c) {
        if (c.y < 0 || c.y >= int(rows_) || c.x < -1 || c.x > int(columns_) + 1) return;
        const size_t i = size_t(c.y) * stride_ + size_t(c.x + 1);
        sums_[i].cover = wrapping_add(sums_[i].cover, c.cover);
        sums_[i].area = wrapping_add(sums_[i].area, c.area);
        if (c.x < lo_[c.y]) lo_[c.y] = c.x;
        if (c.x > hi_[c.y]) hi_[c.y] = c.x;
    }

private:
    using Conv = agg::ras_conv_dbl;
    struct Sum {
        int cover = 0, area = 0;
    };

    void close() {
        if (open_) clip_.line_to(cells_, start_x_, start_y_);
        open_ = false;
    }

    // The coverage of one row's pixels from its first to its last cell: AGG's
    // sweep gives a pixel with cells alpha((cover << 9) - area), the cover
    // summed from the row's start through the pixel, and a pixel between
    // cells alpha(cover << 9); a pixel's missing cell adds no area, so both
    // read the same. Past the last cell a row's cover is zero.
    template <class Span>
    void sweep_row(int y, Span& span) {
        const Sum* row = sums_.data() + size_t(y) * stride_ + 1;  // row[x] for x >= -1
        int cover = 0;
        for (int x = lo_[y]; x < 0; ++x) cover = wrapping_add(cover, row[x].cover);
        const int x_end = std::min(hi_[y] + 1, int(columns_));
        int run = -1;  // first column of the current run of non-zero coverage
        for (int x = std::max(lo_[y], 0); x < x_end; ++x) {
            cover = wrapping_add(cover, row[x].cover);
            const uint8_t a = alpha(int(unsigned(cover) * (2u << agg::poly_subpixel_shift) - unsigned(row[x].area)));
            alphas_[size_t(x)] = a;
            if (a != 0 && run < 0) run = x;
            if (a == 0 && run >= 0) {
                span(y, run, x - run, alphas_.data() + run);
                run = -1;
            }
        }
        if (run >= 0) span(y, run, x_end - run, alphas_.data() + run);
    }

    void clear_row(int y) {
        Sum* row = sums_.data() + size_t(y) * stride_ + 1;
        for (int x = lo_[y]; x <= hi_[y]; ++x) row[x] = {};
        lo_[y] = std::numeric_limits<int>::max();
        hi_[y] = std::numeric_limits<int>::min();
    }

    // Sums of a pixel that a drawing crosses millions of times may pass the
    // integers' range: they wrap, as AGG's own sums do in practice, without
    // leaving the defined arithmetic.
    static int wrapping_add(int a, int b) { return int(unsigned(a) + unsigned(b)); }

    // AGG's coverage of a summed area (8-bit anti-aliasing, no gamma).
    uint8_t alpha(int area) const {
        int cover = area >> (agg::poly_subpixel_shift * 2 + 1 - 8);
        if (cover < 0) cover = -cover;
        if (even_odd_) {
            cover &= 511;
            if (cover > 256) cover = 512 - cover;
        }
        return uint8_t(cover > 255 ? 255 : cover);
    }

    agg::rasterizer_cells_aa<GridCell> cells_;
    agg::rasterizer_sl_clip<Conv> clip_;
    std::vector<Sum> sums_;  // rows_ rows of stride_ pixels, from column -1
    std::vector<int> lo_, hi_;  // per row, the first and last column with a cell
    std::vector<uint8_t> alphas_;  // one row's coverage
    uint32_t columns_ = 0, rows_ = 0;
    size_t stride_ = 0;
    bool even_odd_ = false;
    bool open_ = false;
    Conv::coord_type start_x_ = 0, start_y_ = 0;
};

}  // namespace tessivor_render_raster

template <>
inline void agg::rasterizer_cells_aa<tessivor_render_raster::GridCell>::add_curr_cell() {
    if (m_curr_cell.area | m_curr_cell.cover) m_curr_cell.grid->add(m_curr_cell);
}
