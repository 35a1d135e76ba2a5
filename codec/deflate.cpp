#include "codec/deflate.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <new>

#include "base/error.hpp"
#include "base/pool.hpp"
#include "codec/bytes.hpp"
#include "codec/checksum.hpp"
#include "codec/deflate_join.hpp"

namespace tessivor_codec {

size_t chunk_count(size_t length, size_t chunk) {
    return std::max<size_t>((length + chunk - 1) / chunk, 1);  // an empty input still ends the stream
}

namespace {

// libdeflate's compressors, one per level, kept by each thread: making one
// costs more than deflating a small piece.
libdeflate_compressor* compressor(int level) {
    struct Kept {
        std::array<libdeflate_compressor*, 13> by_level{};
        ~Kept() {
            for (auto* c : by_level)
                if (c) libdeflate_free_compressor(c);
        }
    };
    thread_local Kept kept;
    auto*& c = kept.by_level[size_t(std::clamp(level, 1, 12))];
    if (!c) c = libdeflate_alloc_compressor(std::clamp(level, 1, 12));
    if (!c) throw std::bad_alloc();
    return c;
}

// zlib, with a sync flush or finish. zlib counts bytes in uInt (32 bits): the
// input and the room for output are handed to it in slices no longer than that.
void zlib_deflate(DeflatedChunk& c, std::span<const uint8_t> input, bool last, int level) {
    constexpr size_t MAX_SLICE = std::numeric_limits<uInt>::max();
    z_stream z{};
    const int init = deflateInit2(&z, std::clamp(level, 1, 9), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (init == Z_MEM_ERROR) throw std::bad_alloc();  // out of memory, not a fault of the encoder
    if (init != Z_OK) tessivor_core::internal_error("deflate of an in-memory buffer cannot fail");
    c.data.resize(input.size() + input.size() / 64 + 128);
    size_t read = 0, written = 0;
    for (;;) {
        if (z.avail_in == 0 && read < input.size()) {
            const size_t n = std::min(input.size() - read, MAX_SLICE);
            z.next_in = const_cast<Bytef*>(input.data() + read);
            z.avail_in = uInt(n);
            read += n;
        }
        const bool all_in = read == input.size();
        const int flush = !all_in ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        if (written == c.data.size()) c.data.resize(c.data.size() + std::max<size_t>(c.data.size(), 4096));
        const size_t room = std::min(c.data.size() - written, MAX_SLICE);
        z.next_out = c.data.data() + written;
        z.avail_out = uInt(room);
        const int rc = deflate(&z, flush);
        written += room - z.avail_out;
        if (rc == Z_STREAM_ERROR) {
            deflateEnd(&z);
            tessivor_core::internal_error("deflate of an in-memory buffer cannot fail");
        }
        if (all_in && z.avail_in == 0 && (last ? rc == Z_STREAM_END : z.avail_out > 0)) break;
    }
    deflateEnd(&z);
    c.data.resize(written);
}

std::atomic<uint64_t> zlib_fallbacks{0};

// libdeflate writes whole streams only: a piece other than the last is then
// reopened after its final block (deflate_join.hpp), or made by zlib should
// that fail.
void libdeflate_deflate(DeflatedChunk& c, std::span<const uint8_t> input, bool last, int level) {
    libdeflate_compressor* comp = compressor(level);
    // Written into the thread's kept scratch first, then copied at its size:
    // a fresh buffer of the worst-case size would be faulted in page by page
    // on every export.
    thread_local std::vector<uint8_t> scratch;
    const size_t bound = libdeflate_deflate_compress_bound(comp, input.size());
    if (scratch.size() < bound) scratch.resize(bound);
    const size_t n = libdeflate_deflate_compress(comp, input.data(), input.size(), scratch.data(), bound);
    if (n == 0) tessivor_core::internal_error("deflate of an in-memory buffer cannot fail");
    c.data.reserve(n + 5);  // room for the empty stored block
    c.data.assign(scratch.begin(), scratch.begin() + ptrdiff_t(n));
    if (!last && !to_flushed_piece(c.data, input.size())) {
        zlib_fallbacks.fetch_add(1, std::memory_order_relaxed);
        zlib_deflate(c, input, last, level);
    }
}

}  // namespace

uint64_t zlib_fallback_count() { return zlib_fallbacks.load(std::memory_order_relaxed); }

DeflatedChunk deflate_chunk(std::span<const uint8_t> input, bool last, int level, Encoder encoder) {
    DeflatedChunk c;
    c.length = input.size();
    c.adler = adler32_of(input);
    if (encoder == Encoder::libdeflate)
        libdeflate_deflate(c, input, last, level);
    else
        zlib_deflate(c, input, last, level);
    return c;
}

std::vector<DeflatedChunk> deflate_parallel(std::span<const uint8_t> input, bool parallel, size_t chunk, int level,
                                            Encoder encoder) {
    const size_t n = chunk_count(input.size(), chunk);
    std::vector<DeflatedChunk> out(n);
    tessivor_core::pool::for_each(n, parallel, [&](size_t i) {
        const size_t begin = i * chunk;
        out[i] = deflate_chunk(input.subspan(begin, std::min(chunk, input.size() - begin)), i + 1 == n, level, encoder);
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

std::vector<uint8_t> zlib_stream(std::span<const uint8_t> input, bool parallel, size_t chunk, int level,
                                 Encoder encoder) {
    return zlib_of_chunks(deflate_parallel(input, parallel, chunk, level, encoder), level);
}

}  // namespace tessivor_codec
