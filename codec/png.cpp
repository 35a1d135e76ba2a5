/*
 * Writes PNG files: every chunk is framed as big-endian length, type, data and a CRC-32 over type
 * and data. png_encode checks the buffer length, has FrameStream filter and deflate the rows into
 * one zlib stream, and png_file wraps that stream in signature, IHDR, optional pHYs, IDAT and
 * IEND. The second png_file builds the single IDAT straight from separately deflated pieces,
 * combining their checksums instead of recomputing them over the joined output.
 */
#include "codec/png.hpp"

#include "base/limits.hpp"
#include "base/pool.hpp"
#include "codec/bytes.hpp"
#include "codec/checksum.hpp"
#include "codec/deflate.hpp"
#include "codec/frame_stream.hpp"
#include "codec/png_filter.hpp"

namespace tessivor_codec {

// The CRC starts at type_at, so it covers the type and data but not the length field.
void write_chunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data) {
    put_be32(out, uint32_t(data.size()));
    const size_t type_at = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, crc32_of(std::span(out).subspan(type_at)));
}

void write_ihdr(std::vector<uint8_t>& out, uint32_t width, uint32_t height) {
    std::vector<uint8_t> d;
    put_be32(d, width);
    put_be32(d, height);
    // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace methods all 0.
    d.insert(d.end(), {8, 6, 0, 0, 0});
    write_chunk(out, "IHDR", d);
}

void write_phys(std::vector<uint8_t>& out, uint32_t pixels_per_metre) {
    std::vector<uint8_t> d;
    put_be32(d, pixels_per_metre);
    put_be32(d, pixels_per_metre);
    // Unit 1 means the density is per metre.
    d.push_back(1);
    write_chunk(out, "pHYs", d);
}

void write_fctl(std::vector<uint8_t>& out, uint32_t sequence, uint32_t width, uint32_t height, uint16_t delay_num,
                uint16_t delay_den) {
    std::vector<uint8_t> d;
    put_be32(d, sequence);
    put_be32(d, width);
    put_be32(d, height);
    // The frame's x and y offsets are both 0.
    put_be32(d, 0);
    put_be32(d, 0);
    put_be16(d, delay_num);
    put_be16(d, delay_den);
    // Dispose and blend operations are both 0.
    d.push_back(0);
    d.push_back(0);
    write_chunk(out, "fcTL", d);
}

void write_data_chunks(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> zlib,
                       size_t max_chunk) {
    size_t at = 0;
    // A do-while, so an empty stream still produces one empty chunk.
    do {
        const size_t n = std::min(max_chunk, zlib.size() - at);
        write_chunk(out, type, zlib.subspan(at, n));
        at += n;
    } while (at < zlib.size());
}

tessivor_core::Result<void> check_frame_len(size_t len, uint64_t row_bytes, uint32_t width, uint32_t height,
                                            std::string_view what) {
    // The length must equal row_bytes × height exactly; for example, width 10 and height 3 give
    // row_bytes 40 and an expected 120.
    const std::optional<size_t> product = tessivor_core::checked_mul(row_bytes, height);
    if (product && len == *product) return {};
    const uint64_t expected = tessivor_core::mul_sat(row_bytes, height);  // no buffer is that long
    return tessivor_core::fail(std::string(what) + " is " + std::to_string(len) + " bytes, expected " +
                               std::to_string(expected) + " for " + std::to_string(width) + " x " +
                               std::to_string(height));
}

std::vector<uint8_t> frame_zlib(std::span<const uint8_t> pixels, size_t row_bytes, size_t rows, bool parallel,
                                size_t chunk) {
    FrameStream stream(row_bytes, rows, parallel, chunk);
    stream.rows_ready(pixels.data(), 0, rows);
    return stream.finish();
}

tessivor_core::Result<std::vector<uint8_t>> png_encode(std::span<const uint8_t> rgba, uint32_t width,
                                                       uint32_t height, std::optional<uint32_t> pixels_per_metre,
                                                       bool parallel) {
    // Computed in 64 bits so that width × 4 cannot wrap; once the check passes, the product equals
    // a real buffer length, so the size_t cast keeps its value.
    const uint64_t row_bytes = uint64_t(width) * 4;
    if (auto ok = check_frame_len(rgba.size(), row_bytes, width, height, "pixel buffer"); !ok)
        return std::unexpected(ok.error());
    return png_file(width, height, pixels_per_metre, frame_zlib(rgba, size_t(row_bytes), height, parallel));
}

std::vector<uint8_t> png_file(uint32_t width, uint32_t height, std::optional<uint32_t> pixels_per_metre,
                              std::span<const uint8_t> zlib) {
    std::vector<uint8_t> out;
    out.reserve(zlib.size() + 128);
    out.insert(out.end(), std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE));
    write_ihdr(out, width, height);
    if (pixels_per_metre) write_phys(out, *pixels_per_metre);
    write_data_chunks(out, "IDAT", zlib);
    write_chunk(out, "IEND", {});
    return out;
}

}  // namespace tessivor_codec

namespace tessivor_codec {

std::vector<uint8_t> png_file(uint32_t width, uint32_t height, std::optional<uint32_t> pixels_per_metre,
                              const std::vector<DeflatedChunk>& pieces) {
    // For example, three pieces of 100 bytes give 2 + 4 + 300 = 306 bytes of IDAT data.
    size_t length = 2 + 4;  // header and Adler-32 around the pieces
    for (const auto& c : pieces) length += c.data.size();
    // A stream too long for one chunk is joined and left to write_data_chunks to split.
    if (length > PNG_MAX_CHUNK) return png_file(width, height, pixels_per_metre, zlib_of_chunks(pieces));
    // The IDAT checksum from the pieces' own, made on the pool.
    std::vector<uint32_t> crcs(pieces.size());
    // The work runs in parallel only when there is more than one piece.
    tessivor_core::pool::for_each(pieces.size(), pieces.size() > 1,
                                  [&](size_t i) { crcs[i] = crc32_of(pieces[i].data); });
    std::vector<uint8_t> out;
    out.reserve(length + 128);
    out.insert(out.end(), std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE));
    write_ihdr(out, width, height);
    if (pixels_per_metre) write_phys(out, *pixels_per_metre);
    put_be32(out, uint32_t(length));
    const size_t type_at = out.size();
    // The zlib header 0x78 0x9C follows the type; both are included in the CRC computed next.
    out.insert(out.end(), {'I', 'D', 'A', 'T', 0x78, 0x9C});
    uint32_t crc = crc32_of(std::span(out).subspan(type_at)), adler = 1;
    for (size_t i = 0; i < pieces.size(); ++i) {
        out.insert(out.end(), pieces[i].data.begin(), pieces[i].data.end());
        // Each piece's own CRC and its length extend the running CRC and Adler-32, so the copied
        // bytes are not scanned again.
        crc = crc32_combine_of(crc, crcs[i], pieces[i].data.size());
        adler = adler32_combine_of(adler, pieces[i].adler, pieces[i].length);
    }
    const size_t tail_at = out.size();
    put_be32(out, adler);
    // The Adler-32 trailer is part of the IDAT data, so the CRC must run over it before the CRC
    // itself is written.
    crc = crc32_continue(crc, std::span(out).subspan(tail_at));
    put_be32(out, crc);
    write_chunk(out, "IEND", {});
    return out;
}

}  // namespace tessivor_codec
