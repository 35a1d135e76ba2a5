#include "codec/png_filter.hpp"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/pool.hpp"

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

#if defined(__SSE2__)

// RGBA rows, the PNG files' own, sixteen bytes at a time with explicit vector
// code (faster than what the compiler makes of the loops above): every filter
// reads only the unfiltered rows, so the bytes of a row are independent.
namespace rgba {

constexpr size_t BPP = 4;
constexpr size_t VLANES = 16;

// The neighbours of bytes [i, i + 16); i is a multiple of 16.
struct Block {
    __m128i x, a, b, c;
};
inline Block block_at(const uint8_t* cur, const uint8_t* prev, size_t i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
    if (i == 0) return {x, _mm_slli_si128(x, BPP), b, _mm_slli_si128(b, BPP)};
    return {x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i - BPP)), b,
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i - BPP))};
}

inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// floor((a + b) / 2) per byte: the rounded-up average less the dropped half.
inline __m128i average(__m128i a, __m128i b) {
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// The Paeth predictor of eight bytes widened to 16 bits.
inline __m128i paeth16(__m128i a, __m128i b, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
    const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i not_b = _mm_cmpgt_epi16(pb, pc);
    return select(not_a, select(not_b, c, b), a);
}

inline __m128i paeth_block(const Block& k) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = paeth16(_mm_unpacklo_epi8(k.a, zero), _mm_unpacklo_epi8(k.b, zero),
                               _mm_unpacklo_epi8(k.c, zero));
    const __m128i hi = paeth16(_mm_unpackhi_epi8(k.a, zero), _mm_unpackhi_epi8(k.b, zero),
                               _mm_unpackhi_epi8(k.c, zero));
    return _mm_sub_epi8(k.x, _mm_packus_epi16(lo, hi));
}

template <int F>
inline __m128i filter_block(const Block& k) {
    if constexpr (F == 0) return k.x;
    if constexpr (F == 1) return _mm_sub_epi8(k.x, k.a);
    if constexpr (F == 2) return _mm_sub_epi8(k.x, k.b);
    if constexpr (F == 3) return _mm_sub_epi8(k.x, average(k.a, k.b));
    if constexpr (F == 4) return paeth_block(k);
}

// Sum of the signed magnitudes of 16 filtered bytes, in two 64-bit halves:
// min(v, -v) read unsigned is |v| read signed (0x80 gives 128).
inline __m128i magnitude(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero);
}

inline uint64_t sum64(__m128i v) {
    return uint64_t(_mm_cvtsi128_si64(v)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}

// Rows of at least 16 bytes.
void score(const uint8_t* cur, const uint8_t* prev, size_t n, uint64_t score[5]) {
    const size_t whole = n / VLANES * VLANES;
    __m128i s0 = _mm_setzero_si128(), s1 = s0, s2 = s0, s3 = s0, s4 = s0;
    for (size_t i = 0; i < whole; i += VLANES) {
        const Block k = block_at(cur, prev, i);
        s0 = _mm_add_epi64(s0, magnitude(filter_block<0>(k)));
        s1 = _mm_add_epi64(s1, magnitude(filter_block<1>(k)));
        s2 = _mm_add_epi64(s2, magnitude(filter_block<2>(k)));
        s3 = _mm_add_epi64(s3, magnitude(filter_block<3>(k)));
        s4 = _mm_add_epi64(s4, magnitude(filter_block<4>(k)));
    }
    score[0] = sum64(s0), score[1] = sum64(s1), score[2] = sum64(s2), score[3] = sum64(s3), score[4] = sum64(s4);
    for (size_t i = whole; i < n; ++i) {
        const int x = cur[i], a = cur[i - BPP], b = prev[i], c = prev[i - BPP];
        score[0] += signed_abs(x);
        score[1] += signed_abs(x - a);
        score[2] += signed_abs(x - b);
        score[3] += signed_abs(x - ((a + b) >> 1));
        score[4] += signed_abs(x - paeth(a, b, c));
    }
}

template <int F>
void apply_blocks(const uint8_t* cur, const uint8_t* prev, uint8_t* out, size_t whole) {
    for (size_t i = 0; i < whole; i += VLANES)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), filter_block<F>(block_at(cur, prev, i)));
}

// Rows of at least 16 bytes: the whole 16-byte groups vectorised, the rest
// byte by byte.
void apply(uint8_t type, const uint8_t* cur, const uint8_t* prev, uint8_t* out, size_t n) {
    const size_t whole = n / VLANES * VLANES;
    switch (type) {
        case 0: std::copy(cur, cur + n, out); return;
        case 1: apply_blocks<1>(cur, prev, out, whole); break;
        case 2: apply_blocks<2>(cur, prev, out, whole); break;
        case 3: apply_blocks<3>(cur, prev, out, whole); break;
        default: apply_blocks<4>(cur, prev, out, whole); break;
    }
    for (size_t i = whole; i < n; ++i) {
        const int x = cur[i], a = cur[i - BPP], b = prev[i], c = prev[i - BPP];
        const int pred[5] = {0, a, b, (a + b) >> 1, paeth(a, b, c)};
        out[i] = uint8_t(x - pred[type]);
    }
}

}  // namespace rgba

#endif

// Chooses the filter of one row and writes the filter byte and the filtered
// row into slot.
template <size_t bpp>
void filter_one(const uint8_t* cur, const uint8_t* prev, uint8_t* slot, size_t row_bytes) {
    uint64_t scores[5];
    bool vector = false;
#if defined(__SSE2__)
    vector = bpp == 4 && row_bytes >= 16;
    if (vector) rgba::score(cur, prev, row_bytes, scores);
#endif
    if (!vector) score_filters<bpp>(cur, prev, row_bytes, scores);
    uint8_t best = 0;
    for (uint8_t f = 1; f < 5; ++f)
        if (scores[f] < scores[best]) best = f;  // ties go to the lower filter
    slot[0] = best;
#if defined(__SSE2__)
    if (vector) return rgba::apply(best, cur, prev, slot + 1, row_bytes);
#endif
    apply<bpp>(best, cur, prev, slot + 1, row_bytes);
}

template <size_t bpp>
void filter_rows(std::span<const uint8_t> pixels, size_t row_bytes, size_t rows, bool parallel, uint8_t* out) {
    const std::vector<uint8_t> zero_row(row_bytes, 0);
    tessivor_core::pool::for_each(rows, parallel, [&](size_t r) {
        const uint8_t* cur = pixels.data() + r * row_bytes;
        filter_one<bpp>(cur, r == 0 ? zero_row.data() : cur - row_bytes, out + r * (row_bytes + 1), row_bytes);
    });
}

}  // namespace

void apply_filter(uint8_t type, const uint8_t* cur, const uint8_t* prev, uint8_t* out, size_t row_bytes, size_t bpp) {
    switch (bpp) {
        case 1: return apply<1>(type, cur, prev, out, row_bytes);
        case 3: return apply<3>(type, cur, prev, out, row_bytes);
        default:
#if defined(__SSE2__)
            if (row_bytes >= 16) return rgba::apply(type, cur, prev, out, row_bytes);
#endif
            return apply<4>(type, cur, prev, out, row_bytes);
    }
}

void filter_row(const uint8_t* cur, const uint8_t* prev, uint8_t* slot, size_t row_bytes) {
    filter_one<4>(cur, prev, slot, row_bytes);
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
