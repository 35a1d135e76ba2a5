/*
 * Encodes straight-alpha RGBA8 pixels as a minimal PNG. Each row is filtered with whichever of the
 * five standard filters scores lowest, the filtered rows are deflated into one zlib stream, and
 * the result is framed as IHDR, IDAT and IEND chunks, each with its length and CRC.
 */
#include "render-svg/embedded_png.hpp"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "core/error.hpp"

namespace tessivor_render_svg {

namespace {

// Writes v big-endian, as every PNG integer is stored.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// The length counts only the data, and the CRC covers the four type bytes plus the data, so start
// is taken after the length is written.
void write_chunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, size_t size) {
    put_u32(out, uint32_t(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32_z(crc, out.data() + start, out.size() - start);
    put_u32(out, uint32_t(crc));
}

// Chooses whichever of left, up and upper-left is closest to a + b - c, with ties going to left,
// then up. For example, a=10, b=20, c=15 gives p=15, pa=5, pb=5 and pc=0, so the result is 15.
uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Filter `type` of one row, 4 bytes per pixel, into out.
void apply_filter(int type, const uint8_t* row, const uint8_t* prev, uint8_t* out, size_t n) {
    // For the first pixel, a and c are 0. On the first row, prev is the zero row. The uint8_t cast
    // wraps each difference modulo 256.
    for (size_t i = 0; i < n; ++i) {
        const int a = i >= 4 ? row[i - 4] : 0, b = prev[i], c = i >= 4 ? prev[i - 4] : 0;
        int pred = 0;
        switch (type) {
            case 1: pred = a; break;
            case 2: pred = b; break;
            case 3: pred = (a + b) / 2; break;
            case 4: pred = paeth(a, b, c); break;
        }
        out[i] = uint8_t(row[i] - pred);
    }
}

uint64_t score(const uint8_t* bytes, size_t n) {
    uint64_t sum = 0;
    // Bytes are read as signed, so residues just above 0 and just below 256 both score low: 255
    // counts as 1.
    for (size_t i = 0; i < n; ++i) sum += uint64_t(std::abs(int(int8_t(bytes[i]))));
    return sum;
}

}  // namespace

std::vector<uint8_t> embedded_png(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    const size_t row_bytes = size_t(width) * 4;
    // Filtered rows: a filter byte, then the row filtered by the candidate
    // with the smallest sum of absolute signed bytes (ties to the lower type).
    std::vector<uint8_t> filtered(size_t(height) * (row_bytes + 1));
    const std::vector<uint8_t> zero_row(row_bytes, 0);
    std::vector<uint8_t> scratch(row_bytes);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = rgba.data() + y * row_bytes;
        const uint8_t* prev = y ? row - row_bytes : zero_row.data();
        uint8_t* out = filtered.data() + y * (row_bytes + 1);
        int best = 0;
        uint64_t best_score = UINT64_MAX;
        for (int type = 0; type < 5; ++type) {
            apply_filter(type, row, prev, scratch.data(), row_bytes);
            const uint64_t s = score(scratch.data(), row_bytes);
            if (s < best_score) best = type, best_score = s;
        }
        out[0] = uint8_t(best);
        // Filtering runs again straight into the output, because scratch now holds the last
        // candidate's result, not the best one.
        apply_filter(best, row, prev, out + 1, row_bytes);
    }

    // compressBound sizes the buffer so compress2 has room for any input. zlen then comes back as
    // the actual compressed length.
    uLongf zlen = compressBound(uLong(filtered.size()));
    std::vector<uint8_t> zdata(zlen);
    if (compress2(zdata.data(), &zlen, filtered.data(), uLong(filtered.size()), 6) != Z_OK)
        tessivor_core::internal_error("deflate of an in-memory buffer cannot fail");
    zdata.resize(zlen);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.reserve(zdata.size() + 64);
    std::array<uint8_t, 13> ihdr{};
    // Width and height fill the first eight bytes big-endian. The zero-initialised last three
    // bytes select the standard compression method, the standard filter method and no interlacing.
    for (int i = 0; i < 4; ++i) ihdr[i] = uint8_t(width >> (24 - 8 * i)), ihdr[4 + i] = uint8_t(height >> (24 - 8 * i));
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 6;  // RGBA
    write_chunk(png, "IHDR", ihdr.data(), ihdr.size());
    write_chunk(png, "IDAT", zdata.data(), zdata.size());
    write_chunk(png, "IEND", nullptr, 0);
    return png;
}

}  // namespace tessivor_render_svg
