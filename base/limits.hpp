// Size limits and overflow-safe arithmetic shared by every component: one
// home for each bound, so that a renderer, an encoder and an analysis guard
// can never disagree on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessivor_core {

// The most bytes one call may allocate for a raster or an analysis result.
inline constexpr double ALLOC_LIMIT = 4e9;

// The message of a call refused for asking more than ALLOC_LIMIT bytes:
// "{what} ({bytes in GB, one decimal} GB, limit 4 GB); {advice}".
std::string alloc_limit_message(std::string_view what, double bytes, std::string_view advice);

// The most pixels an image embedded in a vector document is resampled to.
inline constexpr double PIXEL_CAP = 16'000'000.0;

// The widest RGBA row: its byte count must stay under 2^31.
inline constexpr uint32_t MAX_ROW_PIXELS = 536'870'911;

// Saturating unsigned arithmetic: UINT64_MAX instead of wrapping.
inline uint64_t add_sat(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
inline uint64_t mul_sat(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// Checked products for buffer sizes from caller-controlled dimensions:
// nothing when the product does not fit in size_t.
inline std::optional<size_t> checked_mul(size_t a, size_t b) {
    size_t r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}
inline std::optional<size_t> checked_mul(size_t a, size_t b, size_t c) {
    const auto ab = checked_mul(a, b);
    return ab ? checked_mul(*ab, c) : std::nullopt;
}

// Bytes of an RGBA8 image of width x height pixels, or nothing on overflow.
inline std::optional<size_t> rgba_bytes(uint64_t width, uint64_t height) { return checked_mul(width, height, 4); }

}  // namespace tessivor_core
