#include "codec/deflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "codec/bytes.hpp"
#include "codec/checksum.hpp"
#include "core/error.hpp"
#include "core/pool.hpp"

namespace tessivor_codec {

std::vector<DeflatedChunk> deflate_parallel(std::span<const uint8_t> input, bool parallel, size_t chunk, int level) {
    const size_t n = std::max<size_t>((input.size() + chunk - 1) / chunk, 1);  // an empty input still ends the stream
    std::vector<DeflatedChunk> out(n);
    tessivor_core::pool::for_each(n, parallel, [&](size_t i) {
        const size_t begin = i * chunk, len = std::min(chunk, input.size() - begin);
        const bool last = i + 1 == n;
        DeflatedChunk& c = out[i];
        c.length = len;
        c.adler = adler32_of(input.subspan(begin, len));
        z_stream z{};
        const int init = deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        if (init == Z_MEM_ERROR) throw std::bad_alloc();  // out of memory, not a fault of the encoder
        if (init != Z_OK)
            tessivor_core::internal_error("deflate of an in-memory buffer cannot fail");
        c.data.resize(len + len / 64 + 128);
        z.next_in = const_cast<Bytef*>(input.data() + begin);
        z.avail_in = uInt(len);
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
    });
    return out;
}

std::vector<uint8_t> zlib_stream(std::span<const uint8_t> input, bool parallel, size_t chunk, int level) {
    const std::vector<DeflatedChunk> chunks = deflate_parallel(input, parallel, chunk, level);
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

}  // namespace tessivor_codec
