#include "analysis/hexbin.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "analysis/guards.hpp"
#include "analysis/parts.hpp"
#include "base/numeric.hpp"

namespace tessivor_analysis {

namespace {

constexpr double SQRT3 = 1.7320508075688772;
constexpr size_t MIN_PART = size_t(1) << 16;

// An increasing extent: ends put in order, and an empty (or NaN) one widened by
// a tenth of each end's magnitude, or to +-0.1 around zero.
std::pair<double, double> extent(double lo, double hi) {
    if (hi < lo) std::swap(lo, hi);
    if (!(lo < hi)) {
        if (lo == 0.0 && hi == 0.0) return {-0.1, 0.1};
        lo = lo - std::abs(lo) * 0.1;
        hi = hi + std::abs(hi) * 0.1;
    }
    return {lo, hi};
}

struct Counts {
    std::vector<double> lattice1;  // index i * (ny + 1) + j
    std::vector<double> lattice2;  // index i * ny + j
};

}  // namespace

tessivor_core::Result<Hexbin> hexbin(std::span<const double> xs, std::span<const double> ys, size_t gridsize,
                                     double xlo, double xhi, double ylo, double yhi) {
    const size_t nx = std::max<size_t>(gridsize, 1);
    const size_t ny = std::max<uint64_t>(tessivor_core::saturate_u64(double(nx) / SQRT3), 1);
    const double cell_count = (double(nx) + 1.0) * (double(ny) + 1.0) + double(nx) * double(ny);
    const size_t n = std::min(xs.size(), ys.size());
    const auto parts = split_parts(n, std::max(MIN_PART, size_t(tessivor_core::saturate_u64(cell_count))));
    // Per cell: its count in every part, its output triple and its Python
    // cell, made while the triples are still held.
    const double bytes = cell_count * (8.0 * double(parts.size()) + 24.0 + RESULT_TRIPLE_BYTES);
    if (auto ok = check_alloc("hexbin", std::to_string(nx) + " x " + std::to_string(ny) + " cells", bytes); !ok)
        return std::unexpected(ok.error());
    const size_t n1 = (nx + 1) * (ny + 1), n2 = nx * ny;

    auto [x0, x1] = extent(xlo, xhi);
    const auto [y0, y1] = extent(ylo, yhi);
    // A hair of padding in x keeps points on the extent's ends inside.
    const double pad = (x1 - x0) * 1e-9;
    x0 = x0 - pad;
    x1 = x1 + pad;
    const double sx = (x1 - x0) / double(nx);
    const double sy = (y1 - y0) / double(ny);
    const double fnx = double(nx), fny = double(ny);

    auto partial = map_parts<Counts>(parts, [&](Part p) {
        Counts c{std::vector<double>(n1, 0.0), std::vector<double>(n2, 0.0)};
        for (size_t i = p.begin; i < p.end; ++i) {
            const double x = xs[i], y = ys[i];
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            const double tx = (x - x0) / sx;
            const double ty = (y - y0) / sy;
            const double rx = std::round(tx), ry = std::round(ty);  // halves away from zero
            const double d1 = (tx - rx) * (tx - rx) + 3.0 * ((ty - ry) * (ty - ry));
            const double fx = std::floor(tx), fy = std::floor(ty);
            const double ex = tx - fx - 0.5, ey = ty - fy - 0.5;
            const double d2 = ex * ex + 3.0 * (ey * ey);
            // A tie goes to lattice 1, a NaN distance to lattice 2; a point is
            // never moved to the other lattice when its cell does not exist.
            if (d2 >= d1) {
                if (rx >= 0.0 && rx <= fnx && ry >= 0.0 && ry <= fny)
                    c.lattice1[size_t(rx) * (ny + 1) + size_t(ry)] += 1.0;
            } else if (fx >= 0.0 && fx < fnx && fy >= 0.0 && fy < fny) {
                c.lattice2[size_t(fx) * ny + size_t(fy)] += 1.0;
            }
        }
        return c;
    });
    // Whole-number counts: the sums are exact in any order, merged in part order anyway.
    Counts total = std::move(partial[0]);
    for (size_t k = 1; k < partial.size(); ++k) {
        for (size_t i = 0; i < n1; ++i) total.lattice1[i] += partial[k].lattice1[i];
        for (size_t i = 0; i < n2; ++i) total.lattice2[i] += partial[k].lattice2[i];
    }

    Hexbin out;
    out.sx = sx;
    out.sy = sy;
    out.cells.reserve(n1 + n2);
    for (size_t j = 0; j <= ny; ++j)
        for (size_t i = 0; i <= nx; ++i)
            out.cells.push_back({x0 + double(i) * sx, y0 + double(j) * sy, total.lattice1[i * (ny + 1) + j]});
    for (size_t j = 0; j < ny; ++j)
        for (size_t i = 0; i < nx; ++i)
            out.cells.push_back(
                {x0 + (double(i) + 0.5) * sx, y0 + (double(j) + 0.5) * sy, total.lattice2[i * ny + j]});
    return out;
}

}  // namespace tessivor_analysis
