/*
 * Resamples images held as shared RGBA bytes, optionally with a scalar field and a 256-entry RGBA
 * lookup table, using box-filter weights. AxisTaps::box_filter precomputes each output index's
 * source indices and normalized weights, and pass applies them one axis at a time in pool tasks.
 * resampled_to picks a path by what the image holds. With a matching field and a 1024-byte table,
 * it averages the finite field values and recolours them through the table. Otherwise it averages
 * alpha-premultiplied RGBA, or copies the bytes unchanged.
 */
#include "core/image.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/error.hpp"
#include "core/limits.hpp"
#include "core/numeric.hpp"
#include "core/pool.hpp"

namespace tessivor_core {

bool ImageData::holds_pixels() const {
    const auto bytes = rgba_bytes(width, height);
    // rgba_bytes yields an optional byte count for the dimensions; pixels count as held only when
    // the buffer exists and its size equals that count.
    return rgba && bytes && rgba->size() == *bytes;
}

// Rvalue-qualified: it attaches the values and table as new shared buffers and moves the image
// out, for use on temporaries.
ImageData ImageData::with_field(std::vector<float> values, std::vector<uint8_t> table) && {
    field = share(std::move(values));
    lut = share(std::move(table));
    return std::move(*this);
}

namespace resample {

// Output i covers the source interval [i*s, i*s + s) with s = src / dst. Each overlapping source
// index gets its overlap length as weight, normalized to sum to 1. The taps for i run from
// starts[i] up to starts[i+1]. With src 4 and dst 2, output 0 takes sources 0 and 1 at 0.5 each.
// With src 2 and dst 4, output 1 covers [0.5, 1) and takes source 0 at weight 1.
AxisTaps AxisTaps::box_filter(uint32_t src, uint32_t dst) {
    AxisTaps out;
    out.starts.reserve(size_t(dst) + 1);
    out.starts.push_back(0);
    const double s = double(src) / double(dst);
    for (uint32_t i = 0; i < dst; ++i) {
        const double x0 = double(i) * s;
        const double x1 = s + x0;
        uint32_t lo = std::min(saturate_u32(std::floor(x0)), src - 1);  // src - 1 wraps for src == 0
        const uint32_t min_end = lo + 1, max_end = src;
        if (min_end > max_end)
            internal_error("min > max. min = " + std::to_string(min_end) + ", max = " + std::to_string(max_end));
        const uint32_t end = std::clamp(saturate_u32(std::ceil(x1)), min_end, max_end);
        const size_t first = out.taps.size();
        double sum = 0.0;
        for (uint32_t j = lo; j < end; ++j) {
            const double overlap = std::min(x1, double(j) + 1.0) - std::max(x0, double(j));
            if (overlap > 0.0) {
                out.taps.push_back({j, float(overlap)});
                sum += overlap;
            }
        }
        if (sum > 0.0) {
            const float k = float(1.0 / sum);
            for (size_t t = first; t < out.taps.size(); ++t) out.taps[t].weight *= k;
        } else {
            // When no source cell overlaps by a positive length, the output falls back to source
            // lo at full weight, so every output has a tap.
            out.taps.push_back({lo, 1.0f});
        }
        out.starts.push_back(uint32_t(out.taps.size()));
    }
    return out;
}

}  // namespace resample

namespace {

using Px = std::array<float, 4>;
using resample::AxisTaps;

// One separable pass over rows (horizontal) or columns (vertical) of a
// width x height grid of 4-lane pixels, producing the resampled grid.
std::vector<Px> pass(const std::vector<Px>& in, uint32_t width, uint32_t height, const AxisTaps& taps,
                     bool horizontal) {
    const uint32_t dst = uint32_t(taps.starts.size() - 1);
    const uint32_t out_w = horizontal ? dst : width;
    const uint32_t out_h = horizontal ? height : dst;
    std::vector<Px> out(size_t(out_w) * out_h, Px{0, 0, 0, 0});
    // Rows are independent: in tasks of about 64K pixels on the pool.
    const uint32_t rows_per_task = std::max<uint32_t>(1, uint32_t((size_t(1) << 16) / std::max<uint32_t>(out_w, 1)));
    const size_t tasks = (size_t(out_h) + rows_per_task - 1) / rows_per_task;
    pool::for_each(tasks, tasks > 1, [&](size_t task) {
        const uint32_t y_end = uint32_t(std::min<size_t>(out_h, (task + 1) * rows_per_task));
        for (uint32_t y = uint32_t(task * rows_per_task); y < y_end; ++y) {
            for (uint32_t x = 0; x < out_w; ++x) {
                const uint32_t i = horizontal ? x : y;
                Px acc{0, 0, 0, 0};
                for (uint32_t t = taps.starts[i]; t < taps.starts[i + 1]; ++t) {
                    const auto [j, w] = taps.taps[t];
                    const size_t src = horizontal ? size_t(y) * width + j : size_t(j) * width + x;
                    check_index(src, in.size());
                    const Px& p = in[src];
                    for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
                }
                out[size_t(y) * out_w + x] = acc;
            }
        }
    });
    return out;
}

// f(p) for every pixel p < n, in pieces of 64K pixels on the pool.
template <class F>
void in_pieces(size_t n, F f) {
    constexpr size_t PIECE = size_t(1) << 16;
    const size_t pieces = (n + PIECE - 1) / PIECE;
    pool::for_each(pieces, pieces > 1, [&](size_t k) {
        for (size_t p = k * PIECE, end = std::min(n, p + PIECE); p < end; ++p) f(p);
    });
}

uint8_t clamp_to_byte(float v) {
    // trunc(clamp(v, 0, 255)); NaN gives 0.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return uint8_t(v);
}

ImageData resample_rgba(const ImageData& src, uint32_t w, uint32_t h) {
    const uint32_t sw = src.width, sh = src.height;
    const AxisTaps xt = AxisTaps::box_filter(sw, w);
    const AxisTaps yt = AxisTaps::box_filter(sh, h);
    const float k = 1.0f / 255.0f;
    const auto& bytes = *src.rgba;
    std::vector<Px> pre(size_t(sw) * sh);
    in_pieces(pre.size(), [&](size_t p) {
        // Colour lanes are premultiplied by alpha / 255 while alpha stays in 0..255, so
        // transparent pixels add no colour to the averages.
        const float a = bytes[p * 4 + 3];
        const float ak = a * k;
        pre[p] = Px{float(bytes[p * 4]) * ak, float(bytes[p * 4 + 1]) * ak, float(bytes[p * 4 + 2]) * ak, a};
    });
    std::vector<Px> result;
    // Horizontal-first leaves an intermediate of w*sh pixels, vertical-first one of sw*h; the
    // smaller one is chosen.
    if (uint64_t(w) * sh <= uint64_t(sw) * h) {
        result = pass(pass(pre, sw, sh, xt, true), w, sh, yt, false);
    } else {
        result = pass(pass(pre, sw, sh, yt, false), sw, h, xt, true);
    }
    std::vector<uint8_t> out(size_t(w) * h * 4, 0);
    in_pieces(result.size(), [&](size_t p) {
        const Px& v = result[p];
        // Pixels whose averaged alpha is 0 stay transparent black. The others are divided back by
        // alpha and rounded by adding 0.5 before truncation.
        if (v[3] > 0.0f) {
            const float q = 255.0f / v[3];
            for (int c = 0; c < 3; ++c) out[p * 4 + c] = clamp_to_byte(v[c] * q + 0.5f);
            out[p * 4 + 3] = clamp_to_byte(v[3] + 0.5f);
        }
    });
    return ImageData{share(std::move(out)), nullptr, nullptr, w, h};
}

ImageData resample_field(const ImageData& src, uint32_t w, uint32_t h) {
    const uint32_t sw = src.width, sh = src.height;
    const AxisTaps xt = AxisTaps::box_filter(sw, w);
    const AxisTaps yt = AxisTaps::box_filter(sh, h);
    const auto& field = *src.field;
    const auto& lut = *src.lut;
    std::vector<Px> in(size_t(sw) * sh, Px{0, 0, 0, 0});
    for (size_t p = 0; p < in.size(); ++p) {
        // Lane 0 carries the value and lane 1 a coverage of 1. After filtering, lane 0 / lane 1 is
        // therefore the mean of the finite values only.
        if (std::isfinite(field[p])) in[p] = Px{field[p], 1.0f, 0, 0};
    }
    const std::vector<Px> result = pass(pass(in, sw, sh, xt, true), w, sh, yt, false);
    std::vector<uint8_t> out(size_t(w) * h * 4, 0);
    std::vector<float> values(size_t(w) * h, std::nanf(""));
    for (size_t p = 0; p < result.size(); ++p) {
        const float sum = result[p][0], coverage = result[p][1];
        if (!(coverage > 0.0f)) continue;
        const float m = sum / coverage;
        const float u = std::isnan(m) ? m : std::clamp(m, 0.0f, 1.0f);
        // For u in 0..1 the index is round(u * 255); for example, 0.5 gives 128.
        const size_t index = std::min<uint32_t>(saturate_u32(std::round(u * 255.0f)), 255);
        for (int c = 0; c < 3; ++c) out[p * 4 + c] = lut[index * 4 + c];
        // Table alpha is scaled by coverage, so half coverage with alpha 255 gives 255 * 0.5 + 0.5
        // = 128.
        out[p * 4 + 3] = clamp_to_byte(float(lut[index * 4 + 3]) * coverage + 0.5f);
        values[p] = u;
    }
    return ImageData{share(std::move(out)), nullptr, nullptr, w, h}.with_field(std::move(values),
                                                                               std::vector<uint8_t>(lut));
}

}  // namespace

ImageData ImageData::resampled_to(uint32_t w, uint32_t h) const {
    // Both modes allocate the target and an intermediate of the source's size;
    // sizes whose byte counts overflow fall back.
    const bool sizes = width != 0 && height != 0 && w != 0 && h != 0 && rgba_bytes(w, h) &&
                       checked_mul(size_t(width) * height, sizeof(float) * 4);
    const size_t pixels = size_t(width) * height;
    if (sizes && field && lut && field->size() == pixels && lut->size() == 1024) return resample_field(*this, w, h);
    if (sizes && holds_pixels()) return resample_rgba(*this, w, h);
    // Zero or overflowing sizes, or unmatched buffers, end here: whatever bytes exist are copied
    // and labelled with the new dimensions.
    std::vector<uint8_t> copy = rgba ? *rgba : std::vector<uint8_t>{};
    return ImageData{share(std::move(copy)), nullptr, nullptr, w, h};
}

}  // namespace tessivor_core
