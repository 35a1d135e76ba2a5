#include "codec/deflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "codec/bytes.hpp"
#include "codec/checksum.hpp"
#include "core/error.hpp"
#include "core/pool.hpp"

namespace tessivor_codec {

size_t chunk_count(size_t length, size_t chunk) {
    return std::max<size_t>((length + chunk - 1) / chunk, 1);  // an empty input still ends the stream
}

DeflatedChunk deflate_chunk(std::span<const uint8_t> input, bool last, int level) {
    DeflatedChunk c;
    c.length = input.size();
    c.adler = adler32_of(input);
    z_stream z{};
    const int init = deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (init == Z_MEM_ERROR) throw std::bad_alloc();  // out of memory, not a fault of the encoder
    if (init != Z_OK) tessivor_core::internal_error("deflate of an in-memory buffer cannot fail");
    c.data.resize(input.size() + input.size() / 64 + 128);
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = uInt(input.size());
    size_t written = 0;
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
        if (last ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0)) break;
    }
    deflateEnd(&z);
    c.data.resize(written);
    return c;
}

std::vector<DeflatedChunk> deflate_parallel(std::span<const uint8_t> input, bool parallel, size_t chunk, int level) {
    const size_t n = chunk_count(input.size(), chunk);
    std::vector<DeflatedChunk> out(n);
    tessivor_core::pool::for_each(n, parallel, [&](size_t i) {
        const size_t begin = i * chunk;
        out[i] = deflate_chunk(input.subspan(begin, std::min(chunk, input.size() - begin)), i + 1 == n, level);
    });
    return out;
}

std::vector<uint8_t> zlib_of_chunks(const std::vector<DeflatedChunk>& chunks, int level) {
    size_t total = 0;
    for (const auto& c : chunks) total += c.data.size();
    std::vector<uint8_t> out;
    out.reserve(2 + total + 4);
    // The header's level field (FLEVEL) says how hard the compressor worked;
    // its check bits make the two bytes a multiple of 31.
    const uint8_t flevel = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
    const uint8_t cmf = 0x78, flg = uint8_t(flevel << 6);
    out.push_back(cmf);
    out.push_back(uint8_t(flg + (31 - (cmf * 256 + flg) % 31) % 31));
    uLong adler = adler32(0L, Z_NULL, 0);
    for (const auto& c : chunks) {
        out.insert(out.end(), c.data.begin(), c.data.end());
        adler = adler32_combine(adler, c.adler, z_off_t(c.length));
    }
    put_be32(out, uint32_t(adler));
    return out;
}

std::vector<uint8_t> zlib_stream(std::span<const uint8_t> input, bool parallel, size_t chunk, int level) {
    return zlib_of_chunks(deflate_parallel(input, parallel, chunk, level), level);
}

}  // namespace tessivor_codec
