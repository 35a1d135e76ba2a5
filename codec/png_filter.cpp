#include "codec/png_filter.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/pool.hpp"

namespace tessivor_codec {

namespace {

int paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// |v| of a filtered byte read as a signed 8-bit number.
inline uint32_t signed_abs(int v) { return uint32_t(std::abs(int(int8_t(uint8_t(v))))); }

// The same in 16-bit lanes, for the loops below: written without calls or
// wider types so that the compiler turns them into vector code.
inline int16_t abs16(int16_t v) { return v < 0 ? int16_t(-v) : v; }
inline uint16_t signed_abs16(int16_t v) { return uint16_t(abs16(int16_t(int8_t(v)))); }
inline int16_t paeth16(int16_t a, int16_t b, int16_t c) {
    const int16_t pa = abs16(int16_t(b - c)), pb = abs16(int16_t(a - c)), pc = abs16(int16_t(a + b - 2 * c));
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Bytes handled together: a fixed count lets the compiler vectorise the loop
// body outright at -O2.
constexpr size_t LANES = 16;

// out[i] = f(i) for i in [from, n): LANES bytes at a time through a local
// buffer (which cannot alias the rows f reads), then the rest one by one.
template <class F>
void fill_lanes(uint8_t* out, size_t from, size_t n, F f) {
    size_t i = from;
    for (; i + LANES <= n; i += LANES) {
        uint8_t lane[LANES];
        for (size_t k = 0; k < LANES; ++k) lane[k] = f(i + k);
        std::copy(lane, lane + LANES, out + i);
    }
    for (; i < n; ++i) out[i] = f(i);
}

// The five filter scores of a row in one pass: the sum of signed_abs over the
// row filtered by None, Sub, Up, Average and Paeth.
template <size_t bpp>
void score_filters(const uint8_t* cur, const uint8_t* prev, size_t n, uint64_t score[5]) {
    uint64_t s[5] = {};
    auto add = [&](int x, int a, int b, int c) {
        s[0] += signed_abs(x);
        s[1] += signed_abs(x - a);
        s[2] += signed_abs(x - b);
        s[3] += signed_abs(x - ((a + b) >> 1));
        s[4] += signed_abs(x - paeth(a, b, c));
    };
    for (size_t i = 0; i < std::min(n, bpp); ++i) add(cur[i], 0, prev[i], 0);
    size_t i = bpp;
    while (i + LANES <= n) {
        // 16-bit sums per lane, flushed before 256 rounds of at most 128 each
        // could overflow them.
        uint16_t lane[5][LANES] = {};
        const size_t last = std::min(n - LANES, i + 255 * LANES);
        for (; i <= last; i += LANES) {
            for (size_t k = 0; k < LANES; ++k) {
                const int16_t x = cur[i + k], a = cur[i + k - bpp], b = prev[i + k], c = prev[i + k - bpp];
                lane[0][k] += signed_abs16(x);
                lane[1][k] += signed_abs16(int16_t(x - a));
                lane[2][k] += signed_abs16(int16_t(x - b));
                lane[3][k] += signed_abs16(int16_t(x - ((a + b) >> 1)));
                lane[4][k] += signed_abs16(int16_t(x - paeth16(a, b, c)));
            }
        }
        for (size_t f = 0; f < 5; ++f)
            for (size_t k = 0; k < LANES; ++k) s[f] += lane[f][k];
    }
    for (; i < n; ++i) add(cur[i], cur[i - bpp], prev[i], prev[i - bpp]);
    std::copy(s, s + 5, score);
}

template <size_t bpp>
void apply(uint8_t type, const uint8_t* cur, const uint8_t* prev, uint8_t* out, size_t n) {
    const size_t head = std::min(n, bpp);  // bytes whose left neighbours count as 0
    switch (type) {
    case 0:
        std::copy(cur, cur + n, out);
        break;
    case 1:
        std::copy(cur, cur + head, out);
        fill_lanes(out, bpp, n, [&](size_t i) { return uint8_t(cur[i] - cur[i - bpp]); });
        break;
    case 2:
        fill_lanes(out, 0, n, [&](size_t i) { return uint8_t(cur[i] - prev[i]); });
        break;
    case 3:
        for (size_t i = 0; i < head; ++i) out[i] = uint8_t(cur[i] - (prev[i] >> 1));
        fill_lanes(out, bpp, n,
                   [&](size_t i) { return uint8_t(cur[i] - ((uint16_t(cur[i - bpp]) + uint16_t(prev[i])) >> 1)); });
        break;
    default:
        for (size_t i = 0; i < head; ++i) out[i] = uint8_t(cur[i] - paeth(0, prev[i], 0));
        fill_lanes(out, bpp, n,
                   [&](size_t i) { return uint8_t(cur[i] - paeth16(cur[i - bpp], prev[i], prev[i - bpp])); });
        break;
    }
}

template <size_t bpp>
void filter_rows(std::span<const uint8_t> pixels, size_t row_bytes, size_t rows, bool parallel, uint8_t* out) {
    const std::vector<uint8_t> zero_row(row_bytes, 0);
    tessivor_core::pool::for_each(rows, parallel, [&](size_t r) {
        const uint8_t* cur = pixels.data() + r * row_bytes;
        const uint8_t* prev = r == 0 ? zero_row.data() : cur - row_bytes;
        uint64_t scores[5];
        score_filters<bpp>(cur, prev, row_bytes, scores);
        uint8_t best = 0;
        for (uint8_t f = 1; f < 5; ++f)
            if (scores[f] < scores[best]) best = f;  // ties go to the lower filter
        uint8_t* slot = out + r * (row_bytes + 1);
        slot[0] = best;
        apply<bpp>(best, cur, prev, slot + 1, row_bytes);
    });
}

}  // namespace

void apply_filter(uint8_t type, const uint8_t* cur, const uint8_t* prev, uint8_t* out, size_t row_bytes, size_t bpp) {
    switch (bpp) {
        case 1: return apply<1>(type, cur, prev, out, row_bytes);
        case 3: return apply<3>(type, cur, prev, out, row_bytes);
        default: return apply<4>(type, cur, prev, out, row_bytes);
    }
}

std::vector<uint8_t> filter_scanlines(std::span<const uint8_t> pixels, size_t row_bytes, size_t rows, bool parallel,
                                      size_t bpp) {
    std::vector<uint8_t> out(rows * (row_bytes + 1));
    switch (bpp) {
        case 1: filter_rows<1>(pixels, row_bytes, rows, parallel, out.data()); break;
        case 3: filter_rows<3>(pixels, row_bytes, rows, parallel, out.data()); break;
        default: filter_rows<4>(pixels, row_bytes, rows, parallel, out.data()); break;
    }
    return out;
}

}  // namespace tessivor_codec
