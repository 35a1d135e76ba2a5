/*
 * Encodes an RGBA pixel buffer as a PNG file. Each scanline gets the adaptive filter with the
 * lowest score, and the filtered rows are cut into pieces that are deflated independently, on the
 * worker pool when asked. The pieces are then joined into one zlib stream whose checksum is
 * combined from the pieces' Adler-32 values. png_encode checks the buffer length, then runs
 * filter_scanlines, deflate_parallel and frame_zlib in that order, and png_file wraps the stream
 * in signature, IHDR, optional pHYs, IDAT and IEND chunks. The chunk writers also cover the fcTL
 * chunk of animated PNG frames.
 */
#include "render-raster/png.hpp"

#include <zlib.h>

#include <cstdlib>

#include "core/pool.hpp"

namespace tessivor_render_raster {

namespace {

// Writes v big-endian, as PNG chunk fields and the zlib trailer require.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Runs f(i) for each i in [0, n): on the pool when parallel, else in index order on this thread;
// in the parallel case f must not rely on any order across indices.
template <class F>
void for_each_maybe_parallel(size_t n, bool parallel, F&& f) {
    if (parallel) {
        tessivor_core::pool::for_each(n, f);
    } else {
        for (size_t i = 0; i < n; ++i) f(i);
    }
}

// The PNG Paeth predictor from left a, above b and upper-left c picks whichever is closest to a +
// b - c, preferring a, then b, on ties; for example, a=10, b=20, c=10 give estimate 20 and
// distances 10, 0, 10, so b.
int paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// |v| of a filtered byte read as a signed 8-bit number.
inline uint32_t signed_abs(int v) { return uint32_t(std::abs(int(int8_t(uint8_t(v))))); }

// The five filter scores of a row in one pass: the sum of signed_abs over the
// row filtered by None, Sub, Up, Average and Paeth.
void score_filters(const uint8_t* cur, const uint8_t* prev, size_t n, uint64_t score[5]) {
    // These are minimum-sum-of-absolute-differences estimates, where a filtered byte near 0 or 255
    // counts as small: 255 reads as -1 and scores 1, while 200 reads as -56 and scores 56.
    constexpr size_t bpp = 4;
    uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    auto add = [&](int x, int a, int b, int c) {
        s0 += signed_abs(x);
        s1 += signed_abs(x - a);
        s2 += signed_abs(x - b);
        // The Average prediction floors (a + b) / 2, which matches filter 3 in apply_filter; for
        // example, a=3 and b=4 predict 3.
        s3 += signed_abs(x - ((a + b) >> 1));
        s4 += signed_abs(x - paeth(a, b, c));
    };
    // The first pixel's four bytes have no left neighbour, so a and c count as 0 there, as in
    // apply_filter.
    for (size_t i = 0; i < std::min(n, bpp); ++i) add(cur[i], 0, prev[i], 0);
    for (size_t i = bpp; i < n; ++i) add(cur[i], cur[i - bpp], prev[i], prev[i - bpp]);
    score[0] = s0, score[1] = s1, score[2] = s2, score[3] = s3, score[4] = s4;
}

}  // namespace

// Emits the length, the type, the data and a CRC-32 taken over type and data only, which is the
// PNG chunk layout; the length is written as 32 bits.
void write_chunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data) {
    put_u32(out, uint32_t(data.size()));
    const size_t type_at = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib's lengths are 32-bit: feed the data in pieces.
    const uint8_t* p = out.data() + type_at;
    size_t left = out.size() - type_at;
    while (left > 0) {
        // Each crc32 call takes at most 2^30 bytes so that its uInt length cannot wrap; for
        // example, 3 GiB of type and data goes in three pieces.
        const uInt n = uInt(std::min<size_t>(left, 1u << 30));
        crc = crc32(crc, p, n);
        p += n;
        left -= n;
    }
    put_u32(out, uint32_t(crc));
}

void write_ihdr(std::vector<uint8_t>& out, uint32_t width, uint32_t height) {
    std::vector<uint8_t> d;
    put_u32(d, width);
    put_u32(d, height);
    // These are bit depth 8, colour type 6 (RGBA), deflate compression, adaptive filtering and no
    // interlace, which match the 4 bytes per pixel the filters assume.
    d.insert(d.end(), {8, 6, 0, 0, 0});
    write_chunk(out, "IHDR", d);
}

void write_phys(std::vector<uint8_t>& out, uint32_t pixels_per_metre) {
    std::vector<uint8_t> d;
    put_u32(d, pixels_per_metre);
    put_u32(d, pixels_per_metre);
    // The same density is written for both axes, and unit byte 1 means pixels per metre.
    d.push_back(1);
    write_chunk(out, "pHYs", d);
}

// An animated-PNG frame control that covers the canvas from offset 0, 0, with a delay of delay_num
// / delay_den seconds, dispose op 0 and blend op 0.
void write_fctl(std::vector<uint8_t>& out, uint32_t sequence, uint32_t width, uint32_t height, uint16_t delay_num,
                uint16_t delay_den) {
    std::vector<uint8_t> d;
    put_u32(d, sequence);
    put_u32(d, width);
    put_u32(d, height);
    put_u32(d, 0);
    put_u32(d, 0);
    put_u16(d, delay_num);
    put_u16(d, delay_den);
    d.push_back(0);
    d.push_back(0);
    write_chunk(out, "fcTL", d);
}

void write_data_chunks(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> zlib,
                       size_t max_chunk) {
    size_t at = 0;
    // The do-while emits at least one chunk, so an empty stream still yields one chunk of this
    // type; for example, 2.5 MiB with a max_chunk of 1 MiB gives chunks of 1, 1 and 0.5 MiB.
    do {
        const size_t n = std::min(max_chunk, zlib.size() - at);
        write_chunk(out, type, zlib.subspan(at, n));
        at += n;
    } while (at < zlib.size());
}

tessivor_core::Result<void> check_frame_len(size_t len, uint64_t row_bytes, uint32_t width, uint32_t height,
                                            std::string_view what) {
    // The product is 64-bit so that width times height cannot wrap; for example, 3 x 2 pixels need
    // 12 * 2 = 24 bytes, and any other length fails with a message naming `what`.
    const uint64_t expected = row_bytes * uint64_t(height);
    if (uint64_t(len) == expected) return {};
    return tessivor_core::fail(std::string(what) + " is " + std::to_string(len) + " bytes, expected " +
                               std::to_string(expected) + " for " + std::to_string(width) + " x " +
                               std::to_string(height));
}

void apply_filter(uint8_t type, const uint8_t* cur, const uint8_t* prev, uint8_t* out, size_t n) {
    constexpr size_t bpp = 4;
    const size_t head = std::min(n, bpp);  // bytes whose left neighbours count as 0
    // The types are 0 None, 1 Sub, 2 Up, 3 Average, and anything else is Paeth; subtraction wraps
    // modulo 256 through the uint8_t casts, and a decoder undoes it by adding.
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

std::vector<uint8_t> filter_scanlines(std::span<const uint8_t> pixels, size_t row_bytes, size_t rows, bool parallel) {
    // Each output row is its filter byte followed by row_bytes filtered bytes, so a 3-pixel row
    // takes 13 bytes.
    std::vector<uint8_t> out(rows * (row_bytes + 1));
    const std::vector<uint8_t> zero_row(row_bytes, 0);
    for_each_maybe_parallel(rows, parallel, [&](size_t r) {
        const uint8_t* cur = pixels.data() + r * row_bytes;
        // Row 0 filters against a zero row, as PNG defines for the row above the image; other rows
        // read the unfiltered previous row, so rows are independent and may run in parallel.
        const uint8_t* prev = r == 0 ? zero_row.data() : cur - row_bytes;
        uint64_t scores[5];
        score_filters(cur, prev, row_bytes, scores);
        uint8_t best = 0;
        for (uint8_t f = 1; f < 5; ++f)
            if (scores[f] < scores[best]) best = f;  // ties go to the lower filter
        uint8_t* slot = out.data() + r * (row_bytes + 1);
        slot[0] = best;
        apply_filter(best, cur, prev, slot + 1, row_bytes);
    });
    return out;
}

std::vector<DeflatedChunk> deflate_parallel(std::span<const uint8_t> filtered, bool parallel, size_t chunk) {
    const size_t n = std::max<size_t>((filtered.size() + chunk - 1) / chunk, 1);  // an empty input still ends the stream
    std::vector<DeflatedChunk> out(n);
    for_each_maybe_parallel(n, parallel, [&](size_t i) {
        // chunk must be positive, since it divides above; chunk i covers [i*chunk, i*chunk+len),
        // so 10 bytes with a chunk of 4 give lengths 4, 4 and 2.
        const size_t begin = i * chunk, len = std::min(chunk, filtered.size() - begin);
        const bool last = i + 1 == n;
        DeflatedChunk& c = out[i];
        c.length = len;
        // Each piece's Adler-32 covers only its own input, and frame_zlib folds these together
        // with adler32_combine.
        c.adler = uint32_t(adler32(adler32(0L, Z_NULL, 0), filtered.data() + begin, uInt(len)));
        z_stream z{};
        // Level 6 with window bits -15 gives raw deflate with a 32 KiB window and no zlib header
        // or trailer, because frame_zlib writes those once for the joined stream; each piece
        // starts with an empty window, so no match crosses a piece boundary.
        if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            tessivor_core::internal_error("deflate of an in-memory buffer cannot fail");
        // The buffer starts a little above the input size and, whenever deflate fills it, grows by
        // its own size or 4096 bytes, whichever is more.
        c.data.resize(len + len / 64 + 128);
        z.next_in = const_cast<Bytef*>(filtered.data() + begin);
        z.avail_in = uInt(len);
        size_t written = 0;
        // Pieces other than the last end with a sync flush, which stops on a byte boundary without
        // a final block, so the pieces join into one valid deflate stream; only the last piece
        // finishes it.
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            if (written == c.data.size()) c.data.resize(c.data.size() + std::max<size_t>(c.data.size(), 4096));
            z.next_out = c.data.data() + written;
            z.avail_out = uInt(c.data.size() - written);
            const int rc = deflate(&z, flush);
            written = c.data.size() - z.avail_out;
            if (rc == Z_STREAM_ERROR) {
                deflateEnd(&z);
                tessivor_core::internal_error("deflate of an in-memory buffer cannot fail");
            }
            // A sync flush is done once all input is consumed and deflate left some output space
            // unused; otherwise the loop grows the buffer and calls deflate again.
            if (last ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0)) break;
        }
        deflateEnd(&z);
        c.data.resize(written);
    });
    return out;
}

// Gives the Adler-32 of two inputs joined, from their checksums and the second one's length, by
// modular arithmetic on the two 16-bit sums with BASE 65521; combining the empty-input value 1
// with any adler2 returns adler2, since sum1 = 1 + lo2 + 65520 reduces to lo2.
uint32_t adler32_combine(uint32_t adler1, uint32_t adler2, size_t len2) {
    constexpr uint32_t BASE = 65521;
    const uint32_t rem = uint32_t(len2 % BASE);
    uint32_t sum1 = adler1 & 0xFFFF;
    uint32_t sum2 = uint32_t((uint64_t(rem) * sum1) % BASE);
    sum1 += (adler2 & 0xFFFF) + BASE - 1;
    sum2 += (adler1 >> 16) + (adler2 >> 16) + BASE - rem;
    // sum1 can reach just under 3 * BASE and sum2 just under 4 * BASE, so these subtractions bring
    // both below BASE.
    if (sum1 >= BASE) sum1 -= BASE;
    if (sum1 >= BASE) sum1 -= BASE;
    if (sum2 >= (uint32_t(BASE) << 1)) sum2 -= (uint32_t(BASE) << 1);
    if (sum2 >= BASE) sum2 -= BASE;
    return sum1 | (sum2 << 16);
}

std::vector<uint8_t> frame_zlib(std::span<const uint8_t> pixels, size_t row_bytes, size_t rows, bool parallel,
                                size_t chunk) {
    const std::vector<uint8_t> filtered = filter_scanlines(pixels, row_bytes, rows, parallel);
    const std::vector<DeflatedChunk> chunks = deflate_parallel(filtered, parallel, chunk);
    size_t total = 0;
    for (const auto& c : chunks) total += c.data.size();
    std::vector<uint8_t> out;
    out.reserve(2 + total + 4);
    // 0x78 0x9C is the zlib header for deflate with a 32 KiB window at the default level, which
    // matches the -15 window bits used in deflate_parallel.
    out.push_back(0x78);
    out.push_back(0x9C);
    // 1 is the Adler-32 of no bytes, so the folding starts from the empty stream.
    uint32_t adler = 1;
    for (const auto& c : chunks) {
        out.insert(out.end(), c.data.begin(), c.data.end());
        adler = adler32_combine(adler, c.adler, c.length);
    }
    // This is the zlib trailer: the combined Adler-32 of every filtered byte, big-endian.
    put_u32(out, adler);
    return out;
}

tessivor_core::Result<std::vector<uint8_t>> png_encode(std::span<const uint8_t> rgba, uint32_t width,
                                                       uint32_t height, std::optional<uint32_t> pixels_per_metre,
                                                       bool parallel) {
    // row_bytes is computed in 64 bits so that width * 4 cannot wrap before the length check.
    const uint64_t row_bytes = uint64_t(width) * 4;
    if (auto ok = check_frame_len(rgba.size(), row_bytes, width, height, "pixel buffer"); !ok)
        return std::unexpected(ok.error());
    return png_file(width, height, pixels_per_metre, frame_zlib(rgba, size_t(row_bytes), height, parallel));
}

std::vector<uint8_t> png_file(uint32_t width, uint32_t height, std::optional<uint32_t> pixels_per_metre,
                              std::span<const uint8_t> zlib) {
    std::vector<uint8_t> out;
    out.reserve(zlib.size() + 128);
    // IHDR must come first, pHYs before the image data, and IEND last, which is the order PNG
    // requires.
    out.insert(out.end(), std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE));
    write_ihdr(out, width, height);
    if (pixels_per_metre) write_phys(out, *pixels_per_metre);
    write_data_chunks(out, "IDAT", zlib);
    write_chunk(out, "IEND", {});
    return out;
}

}  // namespace tessivor_render_raster
