#include "codec/deflate.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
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

// What a piece's deflate needs: libdeflate's compressor of one level (656
// KiB at levels 2-9) and room for the worst case of its output. The room is not zeroed: only the pages written are ever touched, a
// few for a piece of a figure.
struct DeflateState {
    struct FreeCompressor {
        void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
    };
    int level = 6;
    std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor;
    std::unique_ptr<uint8_t[]> room;
    size_t room_size = 0;
};

// States kept between pieces, shared by every thread. Making a state costs
// more than deflating a small piece, and its pages are faulted in anew each
// time. So while a DeflateSession is open (an export runs), every state put
// back is kept: each worker finds a warm one for its next piece. With no
// session open, at most IDLE_STATES are kept, those put back last. A state is
// held by one piece at a time.
constexpr size_t IDLE_STATES = 2;

struct Store {
    std::mutex mutex;
    std::vector<std::unique_ptr<DeflateState>> kept;  // the last put back at the end
    size_t sessions = 0;
};

Store& store() {
    static Store s;
    return s;
}

// Frees what is kept beyond the idle bound. Allocates nothing: it runs when
// a session closes, in a destructor.
void trim(std::vector<std::unique_ptr<DeflateState>>& kept) {
    if (kept.size() > IDLE_STATES) kept.erase(kept.begin(), kept.end() - ptrdiff_t(IDLE_STATES));
}

std::unique_ptr<DeflateState> take_state(int level) {
    level = std::clamp(level, 1, 9);
    {
        Store& s = store();
        std::lock_guard lock(s.mutex);
        for (size_t i = s.kept.size(); i-- > 0;) {
            if (s.kept[i]->level != level) continue;
            std::unique_ptr<DeflateState> state = std::move(s.kept[i]);
            s.kept.erase(s.kept.begin() + ptrdiff_t(i));
            return state;
        }
    }
    auto state = std::make_unique<DeflateState>();
    state->level = level;
    state->compressor.reset(libdeflate_alloc_compressor(level));
    if (!state->compressor) throw std::bad_alloc();
    return state;
}

void put_back(std::unique_ptr<DeflateState> state) {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    s.kept.push_back(std::move(state));
    if (s.sessions == 0) trim(s.kept);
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
    std::unique_ptr<DeflateState> state = take_state(level);
    libdeflate_compressor* comp = state->compressor.get();
    const size_t bound = libdeflate_deflate_compress_bound(comp, input.size());
    if (state->room_size < bound) {
        state->room = std::make_unique_for_overwrite<uint8_t[]>(bound);
        state->room_size = bound;
    }
    uint8_t* out = state->room.get();
    const size_t n = libdeflate_deflate_compress(comp, input.data(), input.size(), out, bound);
    if (n == 0) tessivor_core::internal_error("deflate of an in-memory buffer cannot fail");
    c.data.reserve(n + 5);  // room for the empty stored block
    c.data.assign(out, out + n);
    put_back(std::move(state));
    if (!last && !to_flushed_piece(c.data, input.size())) {
        zlib_fallbacks.fetch_add(1, std::memory_order_relaxed);
        zlib_deflate(c, input, last, level);
    }
}

}  // namespace

DeflateSession::DeflateSession() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    ++s.sessions;
}

DeflateSession::~DeflateSession() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    if (--s.sessions == 0) trim(s.kept);
}

size_t deflate_states_kept() {
    Store& s = store();
    std::lock_guard lock(s.mutex);
    return s.kept.size();
}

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
    const DeflateSession session;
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
