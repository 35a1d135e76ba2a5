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

// The five filter scores of a row in one pass: the sum of signed_abs over the
// row filtered by None, Sub, Up, Average and Paeth.
template <size_t bpp>
void score_filters(const uint8_t* cur, const uint8_t* prev, size_t n, uint64_t score[5]) {
    uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    auto add = [&](int x, int a, int b, int c) {
        s0 += signed_abs(x);
        s1 += signed_abs(x - a);
        s2 += signed_abs(x - b);
        s3 += signed_abs(x - ((a + b) >> 1));
        s4 += signed_abs(x - paeth(a, b, c));
    };
    for (size_t i = 0; i < std::min(n, bpp); ++i) add(cur[i], 0, prev[i], 0);
    for (size_t i = bpp; i < n; ++i) add(cur[i], cur[i - bpp], prev[i], prev[i - bpp]);
    score[0] = s0, score[1] = s1, score[2] = s2, score[3] = s3, score[4] = s4;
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
        for (size_t i = bpp; i < n; ++i) out[i] = uint8_t(cur[i] - cur[i - bpp]);
        break;
    case 2:
        for (size_t i = 0; i < n; ++i) out[i] = uint8_t(cur[i] - prev[i]);
        break;
    case 3:
        for (size_t i = 0; i < head; ++i) out[i] = uint8_t(cur[i] - (prev[i] >> 1));
        for (size_t i = bpp; i < n; ++i) out[i] = uint8_t(cur[i] - ((unsigned(cur[i - bpp]) + prev[i]) >> 1));
        break;
    default:
        for (size_t i = 0; i < head; ++i) out[i] = uint8_t(cur[i] - paeth(0, prev[i], 0));
        for (size_t i = bpp; i < n; ++i) out[i] = uint8_t(cur[i] - paeth(cur[i - bpp], prev[i], prev[i - bpp]));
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
