// Coverage of a dense draw, summed per pixel of its tile.
//
// A cell walk leaves a cell for every pixel an edge crosses; stored and
// sorted by row and column (sorted_cells.hpp), a tile that a busy drawing
// crosses a million times holds a million cells. The grid takes the same
// cells from the same clipper and cell walk, but adds each into the cover and
// area of its pixel at once: a fixed memory of two sums per pixel, no sort.
// The sweep then reads every pixel of a row in order; AGG's sweep sums the
// cells of a column in the same way before it turns them into coverage, so
// the coverage is the same, byte for byte.
//
// A tile wider than the grid is summed in windows of its columns, one walk of
// the draw per window. The walk is the whole tile's (clipped to the tile),
// and cells left of the window add into the column before it, of which only
// the cover is read, all that reaches the window's pixels: each window holds
// exactly the sums of the tile's walk. Cells right of it add into the column
// after it, which is never read but ends the row's last run there.
//
// The grid's sums are 32-bit (`NarrowGrid`), half the memory and cache of
// 64-bit ones. They hold every pixel but one crossed some 16,000 times over (a
// contour traced again and again, thousands of points within a pixel); the
// grid notes when an area it reads passes their range, or when a draw has so
// many segments that a cover could, and such a draw is summed again in a
// `WideGrid`, whose 64-bit sums hold any.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "render-raster/cell_walk.hpp"
#include "scene/scene.hpp"

namespace tessivor_render_raster {

template <class Int>
class CoverageGrid;

// The cell AGG's cell walk fills, of 32-bit sums, handed on before they pass
// their range; it carries the grid it is summed into.
template <class Int>
struct GridCell : WalkCell<int32_t> {
    static constexpr bool SUMMED_AS_LEFT = true;

    CoverageGrid<Int>* grid = nullptr;

    void style(const GridCell& c) { grid = c.grid; }
};

}  // namespace tessivor_render_raster

// The grid's cells are summed as the walk leaves them, never stored. AGG's
// cell walk (agg_rasterizer_cells_aa.h) is specialised for them in three
// members, which name its private members m_curr_cell and m_style_cell:
// - set_curr_cell, called for every cell the walk enters: AGG's own, but
//   inlined into its line and render_hline together with the grid's add, so
//   that a cell costs a few instructions where GCC would make it a call (8 %
//   of a dense draw's);
// - add_curr_cell (defined below, once the grid is complete): the cell is
//   added into its pixel instead of stored;
// - sort_cells, with which the grid hands the cell the walk carries on: it is
//   added and the walk starts a fresh one, as AGG's does before it sorts.
// Should AGG rename or retype those members, this fails to compile; should
// its walk use them otherwise, the grid no longer gives the coverage of AGG's
// own rasteriser, which tests/cpp/render_raster_coverage_grid.cpp compares
// across hand-ons.
#define TESSIVOR_GRID_CELL_WALK(Int)                                                                         \
    template <>                                                                                            \
    [[gnu::always_inline]] inline void                                                                     \
    agg::rasterizer_cells_aa<tessivor_render_raster::GridCell<Int>>::add_curr_cell();                     \
    template <>                                                                                            \
    [[gnu::always_inline]] inline void agg::rasterizer_cells_aa<tessivor_render_raster::GridCell<Int>>::set_curr_cell( \
        int x, int y) {                                                                                    \
        static_assert(std::is_same_v<decltype(m_curr_cell), cell_type> &&                                  \
                      std::is_same_v<decltype(m_style_cell), cell_type>);                                  \
        if (m_curr_cell.not_equal(x, y, m_style_cell)) {                                                   \
            add_curr_cell();                                                                               \
            m_curr_cell.style(m_style_cell);                                                               \
            m_curr_cell.x = x;                                                                             \
            m_curr_cell.y = y;                                                                             \
            m_curr_cell.cover = 0;                                                                         \
            m_curr_cell.area = 0;                                                                          \
        }                                                                                                  \
    }                                                                                                      \
    template <>                                                                                            \
    inline void agg::rasterizer_cells_aa<tessivor_render_raster::GridCell<Int>>::sort_cells() {            \
        add_curr_cell();                                                                                   \
        m_curr_cell.initial();                                                                             \
    }
TESSIVOR_GRID_CELL_WALK(int32_t)
TESSIVOR_GRID_CELL_WALK(int64_t)
#undef TESSIVOR_GRID_CELL_WALK

namespace tessivor_render_raster {

// Columns of a window at most: 4 MiB of 32-bit sums at 32 rows, what a band
// sums into while it draws. What a painter keeps between bands is bounded
// apart, and lower (KEPT_GRID_BYTES, rasterize.cpp): the bands of a page
// wider than some 8,000 px make their grid anew, which costs them little
// beside a dense draw (at one thread the same time a pixel on pages 8,000,
// 12,000 and 16,000 px wide).
inline constexpr uint32_t GRID_COLUMNS = 16384;

// The columns of each window of a tile `columns` wide (the last one may be
// narrower): as few windows of at most `most` columns as it takes, of about
// equal width.
inline uint32_t window_columns(uint32_t columns, uint32_t most) {
    const uint32_t windows = (columns + most - 1) / most;
    return windows == 0 ? 1 : (columns + windows - 1) / windows;
}

template <class Int>
class CoverageGrid : public CellWalk<CoverageGrid<Int>, GridCell<Int>> {
public:
    explicit CoverageGrid(uint32_t max_columns = GRID_COLUMNS);

    uint32_t window_columns(uint32_t columns) const { return tessivor_render_raster::window_columns(columns, max_window_); }

    // Starts a draw into a tile `columns` wide and `rows` high, clipped as
    // the scanline rasteriser clips it (to columns [-1, columns + 1] and rows
    // [0, rows]), summing the window of window_columns(columns) columns from
    // `window_x0`.
    void begin(uint32_t columns, uint32_t rows, tessivor_core::FillRule rule, uint32_t window_x0);

    // Drops what was added since begin, as if nothing had been.
    void clear();

    // Ends the draw: closes its last contour and hands on the cell the walk
    // carries, the last of its sums. Then, when no sum the sweep reads passed
    // the range of the grid's sums, calls span(y, x, len, covers) for every
    // run of non-zero coverage on the tile's rows [first, end), x counted from
    // the window's first column, and returns true; when one did, calls
    // nothing and returns false: the draw must be summed again in a wider
    // grid. Only then is the grid's word on its range final (the last cell
    // can pass it). Either way the grid is cleared for the next draw.
    template <class Span>
    bool sweep(int first, int end, Span&& span) {
        this->close();
        this->cells_.sort_cells();  // hands the last cell on
        const bool exact = !overflowed();
        if (!exact) first = end = 0;
        for (int y = 0; y < int(rows_); ++y) {
            if (lo_[y] > hi_[y]) continue;
            if (y >= first && y < end) sweep_row(y, span);
            clear_row(y);
        }
        return exact;
    }

    // Sums one cell of AGG's cell walk into its pixel of the window; a cell
    // left of it into the column before it, one right of it into the column
    // after it.
    [[gnu::always_inline]] void add(const GridCell<Int>& c) {
        if (unsigned(c.y) >= rows_) return;
        const int x = std::clamp(c.x - window_x0_, -1, int(window_));
        Sum& s = sums_[size_t(c.y) * stride_ + size_t(x + 1)];
        if constexpr (std::is_same_v<Int, int64_t>) {
            s.cover += c.cover;
            s.area += c.area;
        } else {
            // The covers cannot pass their range unless the draw has more
            // segments than overflowed() allows; the areas are tested.
            s.cover = Int(uint32_t(s.cover) + uint32_t(c.cover));
            if (__builtin_add_overflow(s.area, c.area, &s.area)) [[unlikely]]
                overflowed_ |= x >= 0 && x < int(window_);  // the only areas the sweep reads
        }
        if (x < lo_[c.y]) lo_[c.y] = x;
        if (x > hi_[c.y]) hi_[c.y] = x;
    }

    // The memory the grid holds.
    size_t bytes() const { return sums_.capacity() * sizeof(Sum) + alphas_.capacity(); }

private:
    friend class CellWalk<CoverageGrid, GridCell<Int>>;

    // The cell the walk carries holds 32-bit sums: it is handed on into the
    // grid every HAND_ON_SEGMENTS segments, before they can pass their range.
    // One segment adds at most 3 * 512 * 256 to its area (the clipper cuts it
    // in up to three pieces, each adding at most 512 * 256), so 4,096 of them
    // stay within 2^31.
    static constexpr uint32_t HAND_ON_SEGMENTS = 4096;

    [[gnu::always_inline]] void segment_walked() {
        if (--segments_left_ == 0) [[unlikely]] {
            segments_left_ = HAND_ON_SEGMENTS;
            ++hand_ons_;
            this->cells_.sort_cells();  // hands the cell on
        }
    }

    // Segments walked since begin.
    uint64_t segments() const { return hand_ons_ * HAND_ON_SEGMENTS + (HAND_ON_SEGMENTS - segments_left_); }

    // Whether a sum the sweep reads passed the range of the grid's sums since
    // begin (never for 64-bit sums); final once the last cell is handed on.
    bool overflowed() const {
        if constexpr (std::is_same_v<Int, int64_t>) return false;
        // A segment adds at most 256 to a cover the sweep reads.
        return overflowed_ || segments() > uint64_t(std::numeric_limits<Int>::max()) / 256;
    }

    struct Sum {
        Int cover = 0, area = 0;
    };

    // The coverage of one row's pixels from its first to its last cell: AGG's
    // sweep gives a pixel with cells alpha((cover << 9) - area), the cover
    // summed from the row's start through the pixel, and a pixel between
    // cells alpha(cover << 9); a pixel's missing cell adds no area, so both
    // read the same. Past the last cell a row's cover is zero.
    template <class Span>
    void sweep_row(int y, Span& span) {
        const Sum* row = sums_.data() + size_t(y) * stride_ + 1;  // row[x] for x >= -1
        int64_t cover = lo_[y] < 0 ? row[-1].cover : 0;
        const int x0 = std::max(lo_[y], 0), x1 = std::min(hi_[y] + 1, int(window_));
        for (int x = x0; x < x1; ++x) {
            cover += row[x].cover;
            alphas_[size_t(x)] = coverage_of(cover_area(cover, row[x].area), even_odd_);
        }
        nonzero_runs(alphas_.data(), x0, x1, [&](int x, int len, const uint8_t* covers) { span(y, x, len, covers); });
    }

    void clear_row(int y) {
        Sum* row = sums_.data() + size_t(y) * stride_ + 1;
        for (int x = lo_[y]; x <= hi_[y]; ++x) row[x] = {};
        lo_[y] = std::numeric_limits<int>::max();
        hi_[y] = std::numeric_limits<int>::min();
    }

    std::vector<Sum> sums_;  // rows_ rows of stride_ pixels, from the column before the window to the one after
    std::vector<int> lo_, hi_;  // per row, the first and last column with a cell
    std::vector<uint8_t> alphas_;  // one row's coverage
    uint32_t max_window_, columns_ = 0, rows_ = 0, window_ = 0;
    int window_x0_ = 0;
    size_t stride_ = 0;
    bool even_odd_ = false, overflowed_ = false;
    uint32_t segments_left_ = HAND_ON_SEGMENTS;  // until the cell is handed on
    uint64_t hand_ons_ = 0;
};

using NarrowGrid = CoverageGrid<int32_t>;
using WideGrid = CoverageGrid<int64_t>;

extern template class CoverageGrid<int32_t>;
extern template class CoverageGrid<int64_t>;

}  // namespace tessivor_render_raster

#define TESSIVOR_GRID_CELL_ADD(Int)                                                                         \
    template <>                                                                                            \
    [[gnu::always_inline]] inline void                                                                     \
    agg::rasterizer_cells_aa<tessivor_render_raster::GridCell<Int>>::add_curr_cell() {                    \
        if (m_curr_cell.area | m_curr_cell.cover) m_curr_cell.grid->add(m_curr_cell);                      \
    }
TESSIVOR_GRID_CELL_ADD(int32_t)
TESSIVOR_GRID_CELL_ADD(int64_t)
#undef TESSIVOR_GRID_CELL_ADD
