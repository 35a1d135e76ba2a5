// The coverage grid, in windows of any width, and the sorted cells must give
// exactly the coverage of AGG's scanline rasteriser under the same clip box:
// random contours reaching beyond the tile on every side, both fill rules, a
// draw dense enough to sum hundreds of cells per pixel, and a grid reused
// across draws and tile sizes. Where AGG's sums wrap, theirs do not: the
// grid's 32-bit sums say when they pass their range and are summed again.
#include <gtest/gtest.h>

#include <agg_rasterizer_scanline_aa.h>
#include <agg_scanline_u.h>

#include <random>
#include <vector>

#include "render-raster/coverage_grid.hpp"
#include "render-raster/sorted_cells.hpp"

using namespace tessivor_render_raster;
using tessivor_core::FillRule;

namespace {

struct Contour {
    std::vector<std::pair<double, double>> points;
};

// Contours as a vertex source; every other one left open (the rasterisers
// close it).
class Contours {
public:
    explicit Contours(const std::vector<Contour>& c) : c_(c) {}
    void rewind(unsigned) { k_ = 0, i_ = 0; }
    unsigned vertex(double* x, double* y) {
        while (k_ < c_.size()) {
            const auto& pts = c_[k_].points;
            if (i_ < pts.size()) {
                *x = pts[i_].first, *y = pts[i_].second;
                return i_++ == 0 ? agg::path_cmd_move_to : agg::path_cmd_line_to;
            }
            const bool close = k_ % 2 == 0 && !pts.empty();
            ++k_, i_ = 0;
            if (close) return unsigned(agg::path_cmd_end_poly) | unsigned(agg::path_flags_close);
        }
        return agg::path_cmd_stop;
    }

private:
    const std::vector<Contour>& c_;
    size_t k_ = 0, i_ = 0;
};

// A rectangle traced `times` times in one contour, its points made as they
// are read.
class TracedRectangle {
public:
    TracedRectangle(double x0, double y0, double x1, double y1, uint32_t times)
        : x_{x0, x1, x1, x0}, y_{y0, y0, y1, y1}, points_(uint64_t(times) * 4) {}
    void rewind(unsigned) { i_ = 0; }
    unsigned vertex(double* x, double* y) {
        if (i_ == points_) return agg::path_cmd_stop;
        *x = x_[i_ % 4], *y = y_[i_ % 4];
        return i_++ == 0 ? agg::path_cmd_move_to : agg::path_cmd_line_to;
    }

private:
    double x_[4], y_[4];
    uint64_t points_, i_ = 0;
};

using Coverage = std::vector<std::vector<uint8_t>>;  // rows of columns

Coverage agg_coverage(const std::vector<Contour>& contours, int columns, int rows, FillRule rule) {
    agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl> ras;
    agg::scanline32_u8 sl;
    ras.clip_box(-1.0, 0.0, columns + 1.0, double(rows));
    ras.filling_rule(rule == FillRule::EvenOdd ? agg::fill_even_odd : agg::fill_non_zero);
    Contours src(contours);
    ras.add_path(src);
    Coverage out(size_t(rows), std::vector<uint8_t>(size_t(columns), 0));
    if (!ras.rewind_scanlines()) return out;
    sl.reset(ras.min_x(), ras.max_x());
    while (ras.sweep_scanline(sl)) {
        if (sl.y() < 0 || sl.y() >= rows) continue;
        auto it = sl.begin();
        for (unsigned k = sl.num_spans(); k > 0; --k, ++it)
            for (int i = 0; i < it->len; ++i) {
                const int x = it->x + i;
                if (x >= 0 && x < columns) out[size_t(sl.y())][size_t(x)] = it->covers[i];
            }
    }
    return out;
}

// A window of the grid's coverage into `out`; false, and nothing written, when
// its sums overflowed (which the grid knows once it sweeps).
template <class Grid>
bool window_coverage(Grid& grid, const std::vector<Contour>& contours, int columns, int rows, FillRule rule,
                     int x0, int first, int end, Coverage& out) {
    grid.begin(uint32_t(columns), uint32_t(rows), rule, uint32_t(x0));
    Contours src(contours);
    grid.add_path(src);
    const int window = std::min(columns - x0, int(grid.window_columns(uint32_t(columns))));
    return grid.sweep(first, end < 0 ? rows : end, [&](int y, int x, int len, const uint8_t* covers) {
        EXPECT_GE(x, 0);
        EXPECT_LE(x + len, window);
        for (int i = 0; i < len; ++i) {
            EXPECT_NE(covers[i], 0);
            out[size_t(y)][size_t(x0 + x + i)] = covers[i];
        }
    });
}

// A painter's grids, of windows of at most `columns`.
struct Grids {
    explicit Grids(uint32_t columns = GRID_COLUMNS) : narrow(columns), wide(columns) {}
    NarrowGrid narrow;
    WideGrid wide;
};

// The grids' coverage, window by window; a window whose 32-bit sums overflow
// is summed again in the wide grid (counted in `wide`), as the renderer does.
Coverage grid_coverage(Grids& grids, const std::vector<Contour>& contours, int columns, int rows, FillRule rule,
                       int first = 0, int end = -1, int* wide = nullptr) {
    Coverage out(size_t(rows), std::vector<uint8_t>(size_t(columns), 0));
    const int step = int(grids.narrow.window_columns(uint32_t(columns)));
    for (int x0 = 0; x0 < columns; x0 += step) {
        if (window_coverage(grids.narrow, contours, columns, rows, rule, x0, first, end, out)) continue;
        EXPECT_TRUE(window_coverage(grids.wide, contours, columns, rows, rule, x0, first, end, out));
        if (wide) ++*wide;
    }
    return out;
}

Coverage sorted_coverage(SortedCells& cells, const std::vector<Contour>& contours, int columns, int rows,
                         FillRule rule) {
    cells.begin(uint32_t(columns), uint32_t(rows), rule);
    Contours src(contours);
    cells.add_path(src);
    Coverage out(size_t(rows), std::vector<uint8_t>(size_t(columns), 0));
    cells.sweep(0, rows, [&](int y, int x, int len, const uint8_t* covers) {
        EXPECT_GE(x, 0);
        EXPECT_LE(x + len, columns);
        for (int i = 0; i < len; ++i) {
            EXPECT_NE(covers[i], 0);
            out[size_t(y)][size_t(x + i)] = covers[i];
        }
    });
    return out;
}

// `n` contours of up to `points` points anywhere within `reach` pixels of the tile.
std::vector<Contour> random_contours(std::mt19937& rng, int n, int points, int columns, int rows, double reach) {
    std::uniform_real_distribution<double> x(-reach, columns + reach), y(-reach, rows + reach);
    std::uniform_int_distribution<int> count(1, points);
    std::vector<Contour> out(static_cast<size_t>(n));
    for (auto& c : out)
        for (int i = count(rng); i > 0; --i) c.points.push_back({x(rng), y(rng)});
    return out;
}

void expect_same(const Coverage& a, const Coverage& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t y = 0; y < a.size(); ++y)
        for (size_t x = 0; x < a[y].size(); ++x)
            ASSERT_EQ(int(a[y][x]), int(b[y][x])) << "row " << y << " column " << x;
}

}  // namespace

TEST(CoverageGrid, GivesTheScanlineRasterisersCoverage) {
    std::mt19937 rng(7);
    Grids grid, narrow(13);
    SortedCells cells;
    for (int round = 0; round < 200; ++round) {
        const int columns = 1 + round % 97, rows = 1 + round % 32;
        const FillRule rule = round % 3 == 0 ? FillRule::EvenOdd : FillRule::NonZero;
        const auto contours = random_contours(rng, 1 + round % 5, 12, columns, rows, round % 2 ? 40.0 : 2.0);
        SCOPED_TRACE(round);
        const Coverage expected = agg_coverage(contours, columns, rows, rule);
        expect_same(expected, grid_coverage(grid, contours, columns, rows, rule));
        expect_same(expected, grid_coverage(narrow, contours, columns, rows, rule));
        expect_same(expected, sorted_coverage(cells, contours, columns, rows, rule));
    }
}

TEST(CoverageGrid, SumsThatPassTheIntegersRangeDoNotWrap) {
    // A square traced 65,536 times: AGG's sums of its cover wrap to nothing
    // (256 * 65,536 << 9 = 2^32); its right edge runs within a pixel, whose
    // summed area passes 2^31 (65,536 * 2 * 253 * 256). Thousands of points
    // within one pixel. A square of half a pixel within one pixel traced
    // 131,072 times: the area of the one cell the walk carries from segment
    // to segment sums to 2^32 (131,072 * 2 * 128^2), nothing in 32 bits.
    std::vector<Contour> square(1), dot(1), spot(1);
    for (int i = 0; i < 65536; ++i)
        for (auto p : {std::pair{2.0, 2.0}, {7.99, 2.0}, {7.99, 8.0}, {2.0, 8.0}}) square[0].points.push_back(p);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> jitter(0, 0.01);
    dot[0].points.push_back({3.5, 3.5});
    for (int i = 0; i < 40000; ++i) dot[0].points.push_back({3.9 + jitter(rng), 3.9 + jitter(rng)});
    for (int i = 0; i < 131072; ++i)
        for (auto p : {std::pair{4.25, 4.25}, {4.75, 4.25}, {4.75, 4.75}, {4.25, 4.75}}) spot[0].points.push_back(p);
    Grids grid, narrow(3);
    SortedCells cells;
    for (const FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
        // an even winding is empty under the even-odd rule
        const int inside = rule == FillRule::NonZero ? 255 : 0;
        int wide = 0;
        for (const Coverage& c : {grid_coverage(grid, square, 10, 10, rule, 0, -1, &wide),
                                  grid_coverage(narrow, square, 10, 10, rule, 0, -1, &wide),
                                  sorted_coverage(cells, square, 10, 10, rule)}) {
            EXPECT_EQ(int(c[5][5]), inside);
            EXPECT_EQ(int(c[5][7]), inside);
            EXPECT_EQ(int(c[0][5]), 0);
        }
        EXPECT_EQ(wide, 2);  // the window holding column 7, in each grid, passed the 32-bit range
        const Coverage g = grid_coverage(grid, dot, 10, 10, rule, 0, -1, &wide);
        expect_same(g, sorted_coverage(cells, dot, 10, 10, rule));
        const Coverage s = grid_coverage(grid, spot, 10, 10, rule, 0, -1, &wide);
        expect_same(s, sorted_coverage(cells, spot, 10, 10, rule));
        EXPECT_EQ(int(s[4][4]), inside);
        // The grid goes back to 32-bit sums for the next draw, and to exact ones.
        const auto light = random_contours(rng, 3, 10, 10, 10, 4.0);
        const int before = wide;
        expect_same(agg_coverage(light, 10, 10, rule), grid_coverage(grid, light, 10, 10, rule, 0, -1, &wide));
        EXPECT_EQ(wide, before);
    }
}

TEST(CoverageGrid, CoversOfMoreSegmentsThanTheirRangeHoldsAreSummedWide) {
    // A rectangle with its sides on pixel borders leaves cells without area;
    // traced 2^24 times, its left column's cover sums to 256 * 2^24 = 2^32,
    // nothing in 32 bits. The grid does not test each cover: a segment adds
    // at most 256 to any, so a draw of fewer than 2^31 / 256 segments cannot
    // pass their range, and one of as many is summed wide.
    NarrowGrid narrow;
    for (const auto& [traces, wide] : {std::pair{(uint32_t(1) << 21) - 1, false}, {uint32_t(1) << 21, true}}) {
        TracedRectangle square(2.0, 1.0, 5.0, 3.0, traces);  // 4 * traces - 1 segments, then the close
        narrow.begin(8, 4, FillRule::NonZero, 0);
        narrow.add_path(square);
        Coverage out(4, std::vector<uint8_t>(8, 0));
        const bool swept = narrow.sweep(0, 4, [&](int y, int x, int len, const uint8_t* covers) {
            for (int i = 0; i < len; ++i) out[size_t(y)][size_t(x + i)] = covers[i];
        });
        EXPECT_EQ(swept, !wide) << traces;
        if (wide) {
            EXPECT_EQ(out, Coverage(4, std::vector<uint8_t>(8, 0))) << "nothing is swept";
            continue;
        }
        EXPECT_EQ(int(out[1][2]), 255);
        EXPECT_EQ(int(out[2][4]), 255);
        EXPECT_EQ(int(out[1][5]), 0);
        EXPECT_EQ(int(out[0][3]), 0);
    }
}

TEST(CoverageGrid, AnAreaThatPassesItsRangeInTheLastCellIsSummedWide) {
    // A square within one pixel, traced over and over: every segment adds to
    // the one cell the walk carries, handed on every 1,024 traces; its pixel's
    // area passes 2^31 after some 16,640 traces (2 * 254^2 each). Past that,
    // but before the next hand-on, only the last cell, handed on as the draw
    // ends, passes it: then, too, the window is summed wide.
    Grids grids;
    SortedCells cells;
    for (const int traces : {16384, 16700, 16775, 17000, 17408, 20000}) {
        std::vector<Contour> square(1);
        for (int i = 0; i < traces; ++i)
            for (auto p : {std::pair{2.002, 1.002}, {2.996, 1.002}, {2.996, 1.996}, {2.002, 1.996}})
                square[0].points.push_back(p);
        int wide = 0;
        const Coverage c = grid_coverage(grids, square, 5, 3, FillRule::NonZero, 0, -1, &wide);
        expect_same(sorted_coverage(cells, square, 5, 3, FillRule::NonZero), c);
        EXPECT_EQ(int(c[1][2]), 255) << traces;
        EXPECT_EQ(wide, traces > 16384 ? 1 : 0) << traces;
    }
}

TEST(CoverageGrid, SumsManyCellsPerPixel) {
    // Thousands of edges through a small tile: hundreds of cells per pixel,
    // covers and areas summed far beyond one pixel's.
    std::mt19937 rng(11);
    Grids grid;
    for (const FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
        const auto contours = random_contours(rng, 40, 200, 64, 32, 100.0);
        expect_same(agg_coverage(contours, 64, 32, rule), grid_coverage(grid, contours, 64, 32, rule));
    }
}

TEST(CoverageGrid, GivesTheScanlineRasterisersCoverageAcrossHandOns) {
    // The grid's walk is AGG's, specialised in members that name AGG's
    // private ones, and hands its cell on every 4,096 segments, in the middle
    // of a cell and of a contour: long contours over a small tile, whose sums
    // stay within AGG's range, give exactly AGG's coverage whichever segment
    // the hand-ons fall on.
    std::mt19937 rng(13);
    Grids grids;
    for (const int points : {4095, 4096, 4097, 12289}) {
        for (const FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
            std::uniform_real_distribution<double> x(-3.0, 27.0), y(-3.0, 19.0);
            std::vector<Contour> contours(1);  // closed at the end: `points` segments
            for (int i = 0; i < points; ++i) contours[0].points.push_back({x(rng), y(rng)});
            SCOPED_TRACE(points);
            expect_same(agg_coverage(contours, 24, 16, rule), grid_coverage(grids, contours, 24, 16, rule));
        }
    }
}

TEST(CoverageGrid, SweepsOnlyTheAskedRowsAndClearsTheRest) {
    std::mt19937 rng(3);
    Grids grid;
    const auto busy = random_contours(rng, 6, 30, 50, 32, 20.0);
    const Coverage whole = agg_coverage(busy, 50, 32, FillRule::NonZero);
    const Coverage part = grid_coverage(grid, busy, 50, 32, FillRule::NonZero, 10, 20);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(int(part[size_t(y)][size_t(x)]), y >= 10 && y < 20 ? int(whole[size_t(y)][size_t(x)]) : 0);
    // Whatever a draw left in the grid, the next one starts from nothing.
    const auto other = random_contours(rng, 2, 8, 50, 32, 5.0);
    expect_same(agg_coverage(other, 50, 32, FillRule::NonZero), grid_coverage(grid, other, 50, 32, FillRule::NonZero));
    expect_same(agg_coverage(other, 30, 7, FillRule::EvenOdd), grid_coverage(grid, other, 30, 7, FillRule::EvenOdd));
}
