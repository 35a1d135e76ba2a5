/*
 * Computes page rectangles for a figure in one pass. solve checks that the track and axes records
 * can be allocated, splits the grid box (the page inside the margin, below the suptitle band and
 * left of the legend band) into column and row tracks with tracks, then places each axes on its
 * cell or span. solve_axes cuts a cell into title, label, tick and colorbar bands and leaves the
 * rest as the plot. Most widths and heights are clamped to zero instead of going negative.
 */
#include "layout/solve.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/limits.hpp"

namespace tessivor_layout::solve {

namespace {

// The larger of v and 0; NaN gives 0.
double clamp0(double v) { return v > 0.0 ? v : 0.0; }

// Refuses grids whose tracks and axes records would not fit in memory, before
// anything is allocated (a count near 2^64 would otherwise abort the call).
tessivor_core::Result<void> check_size(size_t nr, size_t nc, double axes) {
    // Computed in double so huge counts cannot overflow: a start and a size per track, plus one
    // AxesLayout per axes.
    const double bytes = (double(nr) + double(nc)) * double(2 * sizeof(double)) + axes * double(sizeof(AxesLayout));
    if (bytes <= tessivor_core::ALLOC_LIMIT) return {};
    return tessivor_core::fail(
        tessivor_core::alloc_limit_message(
            "solve_layout would allocate " + std::to_string(nr) + " x " + std::to_string(nc) + " grid cells", bytes,
            "reduce nrows or ncols"),
        tessivor_core::ErrorKind::Memory);
}

AxesLayout solve_axes(const Rect& cell, const CellBands& b) {
    // The plot starts after the y-label band by the larger of left_min_w and the tick width.
    // Example: cell.x 100, ylabel_w 10, y_tick_w 12, left_min_w 30 gives 100 + 10 + 18 + 12 = 140.
    const double plot_x = clamp0(b.left_min_w - b.y_tick_w) + (b.y_tick_w + (b.ylabel_w + cell.x));
    const double plot_y = b.title_h + cell.y;
    const double right = cell.x + cell.w;
    const double vbar_x = right - b.cbar_w;
    const double plot_w = clamp0((vbar_x - b.right_pad_w) - plot_x);
    // Both colorbar sizes are taken off, whichever colorbar is reported.
    const double plot_h = clamp0(((((cell.y + cell.h) - b.xlabel_h) - b.x_tick_h) - b.cbar_h) - plot_y);
    const double plot_bottom = plot_y + plot_h;
    const double xlabel_y = b.x_tick_h + plot_bottom;

    AxesLayout a;
    a.cell = cell;
    a.plot = {plot_x, plot_y, plot_w, plot_h};
    a.title = {cell.x, cell.y, cell.w, b.title_h};
    a.xlabel = {plot_x, xlabel_y, plot_w, b.xlabel_h};
    a.ylabel = {cell.x, cell.y, b.ylabel_w, cell.h};
    a.x_tick = {plot_x, plot_bottom, plot_w, b.x_tick_h};
    a.y_tick = {b.ylabel_w + cell.x, plot_y, b.y_tick_w, plot_h};
    // A horizontal colorbar takes the plot's width below the x-label band; otherwise the vertical
    // band runs the cell's full height at its right edge.
    if (b.cbar_h > 0.0)
        a.cbar = {plot_x, b.xlabel_h + xlabel_y, plot_w, b.cbar_h};
    else
        a.cbar = {vbar_x, cell.y, b.cbar_w, cell.h};
    return a;
}

}  // namespace

Tracks tracks(size_t n, const std::optional<std::vector<double>>& ratios, double total, double gap) {
    Tracks t;
    if (n == 0) return t;
    // One bad ratio discards the whole list.
    const bool weighted = ratios && ratios->size() == n &&
                          std::all_of(ratios->begin(), ratios->end(),
                                      [](double r) { return std::isfinite(r) && r > 0.0; });
    auto weight = [&](size_t i) { return weighted ? (*ratios)[i] : 1.0; };
    double sum = -0.0;
    for (size_t i = 0; i < n; ++i) sum += weight(i);
    // Gaps come off first. Example: n = 2, total 100, gap 10, ratios {1, 2} leave 90, giving sizes
    // 30 and 60 at starts 0 and 40.
    const double avail = clamp0(total - gap * (double(n) - 1.0));
    t.sizes.resize(n);
    t.starts.resize(n);
    double start = 0.0;
    for (size_t i = 0; i < n; ++i) {
        t.sizes[i] = (avail * weight(i)) / sum;
        t.starts[i] = start;
        start = start + (gap + t.sizes[i]);
    }
    return t;
}

tessivor_core::Result<Layout> solve(const FigureSpec& spec) {
    const double m = spec.outer_margin;
    const double content_w = clamp0(spec.width - (m + m));
    const double content_h = clamp0(spec.height - (m + m));
    const double grid_w = clamp0(content_w - spec.legend_w);
    const double grid_h = clamp0(content_h - spec.suptitle_h);
    const double top = m + spec.suptitle_h;
    // Zero rows or columns act as one, so both track lists are non-empty and the indexing in place
    // stays in range.
    const size_t nc = std::max<size_t>(spec.ncols, 1);
    const size_t nr = std::max<size_t>(spec.nrows, 1);

    const double axes_count = spec.spans ? double(spec.spans->size()) : double(nr) * double(nc);
    if (auto ok = check_size(nr, nc, axes_count); !ok) return std::unexpected(ok.error());

    const Tracks cols = tracks(nc, spec.width_ratios, grid_w, spec.wspace);
    const Tracks rows = tracks(nr, spec.height_ratios, grid_h, spec.hspace);

    auto place = [&](const Span& s, size_t band_index) {
        const size_t r0 = std::min(s.row, nr - 1);
        const size_t c0 = std::min(s.col, nc - 1);
        // Spans are clamped to the grid: zero counts act as 1, the saturating add keeps a huge
        // span from wrapping, and the end stops at the last track. Example: 3 rows, row 2, rowspan
        // 5 gives r0 = r1 = 2.
        const size_t r1 = std::min(nr, tessivor_core::add_sat(r0, std::max<size_t>(s.rowspan, 1))) - 1;
        const size_t c1 = std::min(nc, tessivor_core::add_sat(c0, std::max<size_t>(s.colspan, 1))) - 1;
        Rect cell;
        cell.x = m + cols.starts[c0];
        cell.y = top + rows.starts[r0];
        // From the start of the first track to the end of the last, so the gaps between spanned
        // tracks belong to the cell.
        cell.w = clamp0((cols.starts[c1] + cols.sizes[c1]) - cols.starts[c0]);
        cell.h = clamp0((rows.starts[r1] + rows.sizes[r1]) - rows.starts[r0]);
        // Records beyond the end of the list count as all zeros.
        const CellBands bands = band_index < spec.cells.size() ? spec.cells[band_index] : CellBands{};
        return solve_axes(cell, bands);
    };

    Layout out;
    if (spec.spans) {
        out.axes.reserve(spec.spans->size());
        for (size_t i = 0; i < spec.spans->size(); ++i) out.axes.push_back(place((*spec.spans)[i], i));
    } else {
        out.axes.reserve(nr * nc);
        for (size_t i = 0; i < nr; ++i)
            for (size_t j = 0; j < nc; ++j) out.axes.push_back(place(Span{i, j, 1, 1}, i * nc + j));
    }
    out.suptitle = {m, m, content_w, spec.suptitle_h};
    // Not clamped: a legend wider than the content box reaches left of the margin.
    out.legend = {(m + content_w) - spec.legend_w, top, spec.legend_w, grid_h};
    return out;
}

}  // namespace tessivor_layout::solve
