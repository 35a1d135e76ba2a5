// Float-to-integer conversions shared by every component: saturating, NaN to
// 0 (negatives too for the unsigned ones), halves rounded away from zero where
// rounding is asked.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace tessivor_core {

template <class U>
inline U saturate_unsigned(double v) {
    if (!(v > 0.0)) return 0;  // NaN and negatives
    if (v >= double(std::numeric_limits<U>::max())) return std::numeric_limits<U>::max();
    return U(v);
}

inline uint32_t saturate_u32(double v) { return saturate_unsigned<uint32_t>(v); }
inline uint64_t saturate_u64(double v) { return saturate_unsigned<uint64_t>(v); }
inline uint8_t saturate_u8(double v) { return saturate_unsigned<uint8_t>(v); }

// Truncates toward zero, saturating at both ends; NaN gives 0.
template <class I>
inline I saturate_signed(double v) {
    if (std::isnan(v)) return 0;
    if (v >= -double(std::numeric_limits<I>::min())) return std::numeric_limits<I>::max();
    if (v <= double(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    return I(v);
}

inline int64_t saturate_i64(double v) { return saturate_signed<int64_t>(v); }
inline int32_t saturate_i32(double v) { return saturate_signed<int32_t>(v); }

// Minimum and maximum that ignore a NaN operand (NaN only when both are);
// of two equal operands, the first.
template <class T>
inline T fmin_nan(T a, T b) {
    if (a != a) return b;
    if (b != b) return a;
    return b < a ? b : a;
}
template <class T>
inline T fmax_nan(T a, T b) {
    if (a != a) return b;
    if (b != b) return a;
    return a < b ? b : a;
}

// Round halves away from zero, then convert with saturation.
inline uint32_t round_u32(double v) { return saturate_u32(std::round(v)); }
inline uint8_t round_u8(double v) { return saturate_u8(std::round(v)); }

}  // namespace tessivor_core
