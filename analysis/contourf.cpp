/*
 * Renders filled contours into an RGBA buffer. After the grid and allocation guards, each output
 * pixel is mapped back to a fractional grid position, the four surrounding nodes are interpolated
 * bilinearly, the band is found among the edges by a linear scan, and that band's four bytes are
 * copied from band_lut. Rows are drawn in blocks in parallel on the shared pool, and each block
 * stops at its first row that reads past band_lut.
 */
#include "analysis/contourf.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "analysis/guards.hpp"
#include "base/limits.hpp"
#include "base/numeric.hpp"
#include "base/pool.hpp"

namespace tessivor_analysis {

tessivor_core::Result<BandImage> contourf_image(std::span<const double> values, size_t w, size_t h,
                                                std::span<const double> edges, std::span<const uint8_t> band_lut,
                                                size_t upsample) {
    if (auto ok = check_grid(values.size(), w, h, "contourf_image"); !ok) return std::unexpected(ok.error());
    // A grid with no cells, or fewer than two edges (no band at all), yields an empty image.
    if (w < 2 || h < 2 || edges.size() < 2) return BandImage{};

    // An upsample of 0 is treated as 1.
    const size_t up = std::max<size_t>(upsample, 1);
    BandImage out;
    // cells * up + 1 samples per axis, saturating (the guard below refuses it).
    out.width = tessivor_core::add_sat(tessivor_core::mul_sat(w - 1, up), 1);
    out.height = tessivor_core::add_sat(tessivor_core::mul_sat(h - 1, up), 1);
    if (auto ok = check_alloc("contourf_image",
                              std::to_string(out.width) + " x " + std::to_string(out.height) + " px",
                              double(out.width) * double(out.height) * 4.0);
        !ok)
        return std::unexpected(ok.error());
    const size_t width = out.width, height = out.height;
    // Every pixel starts at zero, so skipped pixels stay transparent.
    out.pixels.assign(width * height * 4, 0);

    const size_t n = edges.size();
    const double first = edges[0], last = edges[n - 1];
    // The tolerance scales with the span of the edges; edges from 0 to 10 give eps = 1e-8.
    const double eps = std::abs(last - first) * 1e-9;
    const double fup = double(up);

    // Returns the first byte index past the end of band_lut that the row
    // needs, if any; the row is left incomplete then.
    const auto draw_row = [&](size_t Y) -> std::optional<size_t> {
        const double fy = double(height - 1 - Y) / fup;  // image rows run from grid row h - 1 down to 0
        // The clamps make the last sample fall on a node: at Y = 0, fy = h - 1, so gy = gy1 = h -
        // 1 and ty = 0.
        const size_t gy = std::min<size_t>(tessivor_core::saturate_u64(std::floor(fy)), h - 1);
        const size_t gy1 = std::min(gy + 1, h - 1);
        const double ty = fy - double(gy);
        uint8_t* row = out.pixels.data() + Y * width * 4;
        for (size_t X = 0; X < width; ++X) {
            const double fx = double(X) / fup;
            // For example, with w = 3 and up = 2, X = 3 gives fx = 1.5, gx = 1, gx1 = 2, tx = 0.5.
            const size_t gx = std::min<size_t>(tessivor_core::saturate_u64(std::floor(fx)), w - 1);
            const size_t gx1 = std::min(gx + 1, w - 1);
            const double tx = fx - double(gx);
            const double q00 = values[gy * w + gx], q10 = values[gy * w + gx1];
            const double q01 = values[gy1 * w + gx], q11 = values[gy1 * w + gx1];
            // Any non-finite corner leaves the pixel transparent.
            if (!std::isfinite(q00) || !std::isfinite(q10) || !std::isfinite(q01) || !std::isfinite(q11)) continue;
            const double upper = q00 + tx * (q10 - q00);
            const double lower = q01 + tx * (q11 - q01);
            const double v = upper + ty * (lower - upper);
            if (v < first - eps || v > last + eps) continue;
            // Values within eps outside the outer edges join the outer bands.
            size_t band = n - 2;
            // With edges {0, 1, 2}, v = 0.5 gives band 0, while v = 1 or v = 1.5 keeps band 1; a
            // value equal to an inner edge goes to the band above it.
            for (size_t k = 0; k + 2 < n; ++k) {
                if (v < edges[k + 1]) {
                    band = k;
                    break;
                }
            }
            for (size_t b = 0; b < 4; ++b) {
                const size_t at = band * 4 + b;
                // Returning stops the row, and pixels already written in it stay.
                if (at >= band_lut.size()) return at;
                row[X * 4 + b] = band_lut[at];
            }
        }
        return std::nullopt;
    };

    // Rows in blocks; the first failure in raster order is the one reported.
    const size_t block = std::max<size_t>(1, 16384 / width);
    const size_t blocks = (height + block - 1) / block;
    std::vector<std::optional<size_t>> failure(blocks);
    tessivor_core::pool::for_each(blocks, [&](size_t b) {
        const size_t end = std::min(height, (b + 1) * block);
        for (size_t Y = b * block; Y < end && !failure[b]; ++Y) failure[b] = draw_row(Y);
    });
    for (const auto& at : failure)
        if (at) tessivor_core::check_index(*at, band_lut.size());
    return out;
}

}  // namespace tessivor_analysis
