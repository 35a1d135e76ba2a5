#include "scene/image.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/buffer.hpp"
#include "base/error.hpp"
#include "base/limits.hpp"
#include "base/numeric.hpp"
#include "base/pool.hpp"
#include "base/spare_bytes.hpp"

namespace tessivor_core {

bool ImageData::holds_pixels() const {
    const auto bytes = rgba_bytes(width, height);
    return rgba && bytes && rgba->size() == *bytes;
}

ImageData ImageData::with_field(FieldValues values, std::vector<uint8_t> table) && {
    field = share(std::move(values));
    lut = share(std::move(table));
    return std::move(*this);
}

namespace resample {

AxisTaps AxisTaps::box_filter(uint32_t src, uint32_t dst) { return box_window(src, double(dst), 0, dst); }

AxisTaps AxisTaps::box_window(uint32_t src, double dst, uint64_t first, uint32_t count) {
    AxisTaps out;
    out.starts.reserve(size_t(count) + 1);
    out.starts.push_back(0);
    const double s = double(src) / dst;
    for (uint64_t i = first; i < first + count; ++i) {
        const double x0 = double(i) * s;
        const double x1 = s + x0;
        uint32_t lo = std::min(saturate_u32(std::floor(x0)), src - 1);  // src - 1 wraps for src == 0
        const uint32_t min_end = lo + 1, max_end = src;
        if (min_end > max_end)
            internal_error("min > max. min = " + std::to_string(min_end) + ", max = " + std::to_string(max_end));
        const uint32_t end = std::clamp(saturate_u32(std::ceil(x1)), min_end, max_end);
        const size_t first_tap = out.taps.size();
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
            for (size_t t = first_tap; t < out.taps.size(); ++t) out.taps[t].weight *= k;
        } else {
            out.taps.push_back({lo, 1.0f});
        }
        out.starts.push_back(uint32_t(out.taps.size()));
    }
    return out;
}

}  // namespace resample

namespace {

using resample::AxisTaps;

template <size_t N>
using Lanes = std::array<float, N>;

template <size_t N>
void add_weighted(Lanes<N>& acc, float w, const Lanes<N>& p) {
    for (size_t c = 0; c < N; ++c) acc[c] += w * p[c];
}

// The source indices [lo, hi) that the taps of destinations [d0, d1) read:
// every destination has at least one tap, and taps only move forwards.
std::pair<uint32_t, uint32_t> source_range(const AxisTaps& t, uint32_t d0, uint32_t d1) {
    return {t.taps[t.starts[d0]].index, t.taps[t.starts[d1] - 1].index + 1};
}

// Intermediate pixels one block aims for, and the most output pixels it makes.
constexpr double BLOCK_PIXELS = double(1 << 16);
constexpr double BLOCK_OUTPUT = double(1 << 18);

uint32_t clamp_count(double v, uint32_t hi) { return std::clamp<uint32_t>(saturate_u32(v), 1, hi); }

// The separable box filter from sw x sh to the w x h pixels whose taps are
// xt and yt (a whole image, or a window of a larger one): load(sy, sx) gives
// a source pixel's lanes, store(y, x, lanes) takes a finished output pixel. The pass
// whose intermediate is smaller runs first, and the output is made in blocks
// on the pool, each with the intermediate of its own pixels only, so the
// memory beside the source and the output stays small whatever the sizes.
// Every output pixel sums its taps in tap order as one whole-image pass after
// the other would: blocks change where the sums are kept, not the sums.
template <size_t N, class Load, class Store>
void separable(uint32_t sw, uint32_t sh, const AxisTaps& xt, const AxisTaps& yt, Load&& load, Store&& store) {
    const uint32_t w = uint32_t(xt.starts.size() - 1), h = uint32_t(yt.starts.size() - 1);
    const bool horizontal_first = uint64_t(w) * sh <= uint64_t(sw) * h;
    uint32_t rows, cols;
    if (horizontal_first) {
        // Strips of about 64 source rows (neighbouring strips both read the
        // rows they share), as many columns as the intermediate allows.
        rows = clamp_count(64.0 * h / sh, h);
        cols = clamp_count(BLOCK_PIXELS / (double(rows) * sh / h + 2), w);
    } else {
        // Blocks of about 4096 source columns, as many rows as fit.
        cols = clamp_count(4096.0 * w / sw, w);
        rows = clamp_count(BLOCK_PIXELS / (double(cols) * sw / w + 2), h);
    }
    if (double(rows) * cols > BLOCK_OUTPUT) {
        if (horizontal_first)
            cols = clamp_count(BLOCK_OUTPUT / rows, w);
        else
            rows = clamp_count(BLOCK_OUTPUT / cols, h);
    }
    const size_t strips = (size_t(h) + rows - 1) / rows, chunks = (size_t(w) + cols - 1) / cols;
    pool::for_each_item(strips * chunks, [&](size_t block) {
        const uint32_t y0 = uint32_t(block / chunks) * rows, y1 = std::min(h, y0 + rows);
        const uint32_t x0 = uint32_t(block % chunks) * cols, x1 = std::min(w, x0 + cols);
        const auto [sx0, sx1] = source_range(xt, x0, x1);
        // Kept by each thread: a block's intermediate is too large for the
        // allocator to recycle, and would be faulted in afresh every block.
        thread_local std::vector<Lanes<N>> mid, row;
        mid.clear();
        if (horizontal_first) {
            const auto [sy0, sy1] = source_range(yt, y0, y1);
            check_index(size_t(sy1) - 1, sh);
            check_index(size_t(sx1) - 1, sw);
            const size_t mw = x1 - x0;
            mid.resize(mw * (sy1 - sy0));
            row.resize(sx1 - sx0);
            for (uint32_t j = sy0; j < sy1; ++j) {
                for (uint32_t i = sx0; i < sx1; ++i) row[i - sx0] = load(j, i);
                Lanes<N>* out = &mid[(j - sy0) * mw];
                for (uint32_t x = x0; x < x1; ++x) {
                    Lanes<N> acc{};
                    for (uint32_t t = xt.starts[x]; t < xt.starts[x + 1]; ++t)
                        add_weighted(acc, xt.taps[t].weight, row[xt.taps[t].index - sx0]);
                    out[x - x0] = acc;
                }
            }
            for (uint32_t y = y0; y < y1; ++y)
                for (uint32_t x = x0; x < x1; ++x) {
                    Lanes<N> acc{};
                    for (uint32_t t = yt.starts[y]; t < yt.starts[y + 1]; ++t)
                        add_weighted(acc, yt.taps[t].weight, mid[(yt.taps[t].index - sy0) * mw + (x - x0)]);
                    store(y, x, acc);
                }
        } else {
            check_index(size_t(sx1) - 1, sw);
            const size_t mw = sx1 - sx0;
            mid.resize(mw * (y1 - y0));
            for (uint32_t y = y0; y < y1; ++y) {
                Lanes<N>* m = &mid[(y - y0) * mw];
                for (uint32_t t = yt.starts[y]; t < yt.starts[y + 1]; ++t) {
                    const auto [j, wt] = yt.taps[t];
                    check_index(j, sh);
                    for (uint32_t i = sx0; i < sx1; ++i) add_weighted(m[i - sx0], wt, load(j, i));
                }
                for (uint32_t x = x0; x < x1; ++x) {
                    Lanes<N> acc{};
                    for (uint32_t t = xt.starts[x]; t < xt.starts[x + 1]; ++t)
                        add_weighted(acc, xt.taps[t].weight, m[xt.taps[t].index - sx0]);
                    store(y, x, acc);
                }
            }
        }
    });
}

// A zero-filled vector of n items, cleared into huge pages when large.
template <class T>
std::vector<T> zeroed_buffer(size_t n) {
    std::vector<T> v;
    v.reserve(n);
    advise_huge_pages(v.data(), n * sizeof(T));
    v.resize(n);
    return v;
}

// The bytes of a resampled image, every one of which the resampler stores.
// The premultiplied ones are a render's, which hands them back to the spare
// buffers when it ends: they come from there, not cleared.
std::vector<uint8_t> output_bytes(size_t n, bool premultiply) {
    return premultiply ? spare_bytes(n) : zeroed_buffer<uint8_t>(n);
}

uint8_t clamp_to_byte(float v) {
    // trunc(clamp(v, 0, 255)); NaN gives 0.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return uint8_t(v);
}

// Colour bytes times alpha, (c * a + 127) / 255, when asked.
void finish_pixel(uint8_t* o, bool premultiply) {
    const uint32_t a = o[3];
    if (!premultiply || a == 255) return;
    for (int c = 0; c < 3; ++c) o[c] = uint8_t((o[c] * a + 127) / 255);
}

// The resampled bytes (premultiplied when asked) of an image whose rgba holds
// its pixels; the values' field stays alone.
std::vector<uint8_t> resample_rgba(const ImageData& src, const AxisTaps& xt, const AxisTaps& yt, bool premultiply) {
    const uint32_t w = uint32_t(xt.starts.size() - 1), h = uint32_t(yt.starts.size() - 1);
    const float k = 1.0f / 255.0f;
    const uint8_t* bytes = src.rgba->data();
    const size_t sw = src.width;
    std::vector<uint8_t> out = output_bytes(size_t(w) * h * 4, premultiply);
    // Colour premultiplied by alpha, alpha kept in 0..255.
    auto load = [&](uint32_t y, uint32_t x) {
        const uint8_t* p = bytes + (size_t(y) * sw + x) * 4;
        const float a = p[3];
        const float ak = a * k;
        return Lanes<4>{float(p[0]) * ak, float(p[1]) * ak, float(p[2]) * ak, a};
    };
    auto store = [&](uint32_t y, uint32_t x, const Lanes<4>& v) {
        uint8_t* o = out.data() + (size_t(y) * w + x) * 4;
        if (v[3] > 0.0f) {
            const float q = 255.0f / v[3];
            for (int c = 0; c < 3; ++c) o[c] = clamp_to_byte(v[c] * q + 0.5f);
            o[3] = clamp_to_byte(v[3] + 0.5f);
            finish_pixel(o, premultiply);
        } else {
            o[0] = o[1] = o[2] = o[3] = 0;  // fully transparent areas carry no colour
        }
    };
    separable<4>(src.width, src.height, xt, yt, load, store);
    return out;
}

// The resampled bytes (premultiplied when asked) of an image with a value
// field and table, and the new field when `values` is given.
std::vector<uint8_t> resample_field(const ImageData& src, const AxisTaps& xt, const AxisTaps& yt, bool premultiply,
                                    FieldValues* values) {
    const uint32_t w = uint32_t(xt.starts.size() - 1), h = uint32_t(yt.starts.size() - 1);
    const float* field = src.field->data();
    const uint8_t* lut = src.lut->data();
    const size_t sw = src.width;
    std::vector<uint8_t> out = output_bytes(size_t(w) * h * 4, premultiply);
    if (values) {
        // Every value is stored below.
        values->reserve(size_t(w) * h);
        advise_huge_pages(values->data(), size_t(w) * h * sizeof(float));
        values->resize(size_t(w) * h);
    }
    // Lanes: the value where it is finite, and its weight.
    auto load = [&](uint32_t y, uint32_t x) {
        const float v = field[size_t(y) * sw + x];
        return std::isfinite(v) ? Lanes<2>{v, 1.0f} : Lanes<2>{0.0f, 0.0f};
    };
    auto store = [&](uint32_t y, uint32_t x, const Lanes<2>& r) {
        const size_t p = size_t(y) * w + x;
        uint8_t* o = out.data() + p * 4;
        const float sum = r[0], coverage = r[1];
        if (!(coverage > 0.0f)) {
            o[0] = o[1] = o[2] = o[3] = 0;
            if (values) (*values)[p] = std::nanf("");
            return;
        }
        const float m = sum / coverage;
        const float u = std::isnan(m) ? m : std::clamp(m, 0.0f, 1.0f);
        // round(u * 255), halves away from zero (u is NaN or in 0..1, where
        // adding a half in double is exact and truncating is flooring).
        const double half_up = double(u * 255.0f) + 0.5;
        const size_t index = half_up >= 1.0 ? std::min<size_t>(size_t(half_up), 255) : 0;
        for (int c = 0; c < 3; ++c) o[c] = lut[index * 4 + c];
        o[3] = clamp_to_byte(float(lut[index * 4 + 3]) * coverage + 0.5f);
        finish_pixel(o, premultiply);
        if (values) (*values)[p] = u;
    };
    separable<2>(src.width, src.height, xt, yt, load, store);
    return out;
}

enum class Mode { Field, Rgba, Fallback };

Mode mode_for(const ImageData& image, uint32_t w, uint32_t h) {
    // Both modes allocate the target (and a small intermediate per block);
    // sizes whose byte counts overflow fall back.
    const bool sizes = image.width != 0 && image.height != 0 && w != 0 && h != 0 && rgba_bytes(w, h);
    const size_t pixels = size_t(image.width) * image.height;
    if (sizes && image.field && image.lut && image.field->size() == pixels && image.lut->size() == 1024)
        return Mode::Field;
    if (sizes && image.holds_pixels()) return Mode::Rgba;
    return Mode::Fallback;
}

}  // namespace

ImageData ImageData::resampled_to(uint32_t w, uint32_t h) const {
    switch (mode_for(*this, w, h)) {
    case Mode::Field: {
        FieldValues values;
        std::vector<uint8_t> out =
            resample_field(*this, AxisTaps::box_filter(width, w), AxisTaps::box_filter(height, h), false, &values);
        return ImageData{share(std::move(out)), nullptr, nullptr, w, h}.with_field(
            std::move(values), std::vector<uint8_t>(*lut));
    }
    case Mode::Rgba:
        return ImageData{
            share(resample_rgba(*this, AxisTaps::box_filter(width, w), AxisTaps::box_filter(height, h), false)),
            nullptr, nullptr, w, h};
    case Mode::Fallback:
        break;
    }
    std::vector<uint8_t> copy = rgba ? *rgba : std::vector<uint8_t>{};
    return ImageData{share(std::move(copy)), nullptr, nullptr, w, h};
}

std::vector<uint8_t> ImageData::premultiplied_at(uint32_t w, uint32_t h) const {
    switch (mode_for(*this, w, h)) {
    case Mode::Field:
        return resample_field(*this, AxisTaps::box_filter(width, w), AxisTaps::box_filter(height, h), true, nullptr);
    case Mode::Rgba:
        return resample_rgba(*this, AxisTaps::box_filter(width, w), AxisTaps::box_filter(height, h), true);
    case Mode::Fallback:
        break;
    }
    std::vector<uint8_t> copy = rgba ? *rgba : std::vector<uint8_t>{};
    // A buffer that does not match its size may end in part of a pixel: only whole pixels are touched.
    for (size_t i = 0; i + 4 <= copy.size(); i += 4) finish_pixel(&copy[i], true);
    return copy;
}

ImageData ImageData::window_of(double full_w, double full_h, const PixelWindow& window) const {
    const uint32_t w = window.width, h = window.height;
    if (!holds_pixels() || w == 0 || h == 0 || !rgba_bytes(w, h)) return {};
    if (full_w == width && full_h == height) {
        // The native pixels: a cut.
        if (window.x + w > width || window.y + h > height) return {};
        std::vector<uint8_t> out(size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y)
            std::copy_n(rgba->data() + (size_t(window.y + y) * width + window.x) * 4, size_t(w) * 4,
                        out.data() + size_t(y) * w * 4);
        return ImageData{share(std::move(out)), nullptr, nullptr, w, h};
    }
    const AxisTaps xt = AxisTaps::box_window(width, full_w, window.x, w);
    const AxisTaps yt = AxisTaps::box_window(height, full_h, window.y, h);
    std::vector<uint8_t> out = mode_for(*this, w, h) == Mode::Field ? resample_field(*this, xt, yt, false, nullptr)
                                                                     : resample_rgba(*this, xt, yt, false);
    return ImageData{share(std::move(out)), nullptr, nullptr, w, h};
}

}  // namespace tessivor_core
