// Raw deflate in independent pieces, deflated in parallel on the pool, and
// the zlib stream they make together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessivor_codec {

// Bytes of input deflated per independent piece.
inline constexpr size_t DEFLATE_CHUNK = 262'144;

// The compressor of the pieces. libdeflate is about twice as fast at level 6
// for about 1 % more bytes; zlib keeps the bytes that other formats already
// hold stable.
enum class Encoder { libdeflate, zlib };

struct DeflatedChunk {
    std::vector<uint8_t> data;  // raw deflate; an empty stored block (as a sync flush) ends every chunk but the last
    uint32_t adler = 1;         // Adler-32 of the chunk's input
    size_t length = 0;          // input bytes
};

// ceil(length / chunk) pieces, at least one.
size_t chunk_count(size_t length, size_t chunk);

// One piece at deflate `level` (1..9): ending byte-aligned after an empty
// stored block with no final block, as a sync flush ends it, unless it is the
// last.
DeflatedChunk deflate_chunk(std::span<const uint8_t> input, bool last, int level = 6,
                            Encoder encoder = Encoder::libdeflate);

// Independent raw-deflate pieces of `chunk` input bytes at deflate `level`
// (1..9), which concatenate into one deflate stream. `parallel` false keeps
// the work on the calling thread.
std::vector<DeflatedChunk> deflate_parallel(std::span<const uint8_t> input, bool parallel = true,
                                            size_t chunk = DEFLATE_CHUNK, int level = 6,
                                            Encoder encoder = Encoder::libdeflate);

// Open while an export deflates its pieces: the deflate state of every
// thread that deflated one (libdeflate's compressor, 656 KiB up to level 9)
// is kept for its next piece. Once the last open session closes, all but a
// couple of states are freed. Sessions may be opened from several threads at
// once, and nested.
class DeflateSession {
public:
    DeflateSession();
    ~DeflateSession();
    DeflateSession(const DeflateSession&) = delete;
    DeflateSession& operator=(const DeflateSession&) = delete;
};

// The deflate states kept now.
size_t deflate_states_kept();

// Pieces that libdeflate made but that could not be reopened as part of a
// longer stream (deflate_join.hpp), so that zlib made them again, since the
// process started. The stream is right either way, only slower.
uint64_t zlib_fallback_count();

// The zlib stream of the pieces in order: the header (78 9C at level 6), the
// pieces, the Adler-32 of their input combined.
std::vector<uint8_t> zlib_of_chunks(const std::vector<DeflatedChunk>& chunks, int level = 6);

// The zlib stream of the input: the header (78 9C at level 6), the pieces,
// the Adler-32 of the whole input.
std::vector<uint8_t> zlib_stream(std::span<const uint8_t> input, bool parallel = true, size_t chunk = DEFLATE_CHUNK,
                                 int level = 6, Encoder encoder = Encoder::libdeflate);

}  // namespace tessivor_codec
