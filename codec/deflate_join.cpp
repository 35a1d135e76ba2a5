#include "codec/deflate_join.hpp"

#include <zlib.h>

#include <new>

namespace tessivor_codec {

namespace {

// One raw inflater and its output scratch per thread, reset for each stream.
struct Inflater {
    z_stream z{};
    bool ready = false;
    std::vector<uint8_t> scratch = std::vector<uint8_t>(65'536);
    Inflater() {
        const int rc = inflateInit2(&z, -15);
        if (rc == Z_MEM_ERROR) throw std::bad_alloc();
        ready = rc == Z_OK;
    }
    ~Inflater() {
        if (ready) inflateEnd(&z);
    }
};

struct Blocks {
    size_t final_start = 0;  // bit offset of the final block's header
    size_t end = 0;          // bit offset just past the final block
};

// Decodes the stream with inflate stopping at every block boundary (Z_BLOCK).
// On such a stop data_type has bit 128 set, bit 64 once the final block has
// been read, and in its low three bits the bits of the last byte read that
// lie beyond the boundary.
bool find_blocks(const std::vector<uint8_t>& raw, size_t decoded_length, Blocks& blocks) {
    thread_local Inflater inf;
    if (!inf.ready || inflateReset(&inf.z) != Z_OK) return false;
    z_stream& z = inf.z;
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = uInt(raw.size());
    size_t decoded = 0;
    bool ended = false;
    for (;;) {
        z.next_out = inf.scratch.data();
        z.avail_out = uInt(inf.scratch.size());
        const int rc = inflate(&z, Z_BLOCK);
        decoded += inf.scratch.size() - z.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK) return false;  // damaged or cut short
        if (z.data_type & 128) {
            const size_t at = size_t(z.total_in) * 8 - (z.data_type & 7);
            if (z.data_type & 64) {
                blocks.end = at;
                ended = true;
            } else {
                blocks.final_start = at;
            }
        }
    }
    return ended && decoded == decoded_length && z.total_in == raw.size() && (blocks.end + 7) / 8 == raw.size();
}

}  // namespace

bool to_flushed_piece(std::vector<uint8_t>& raw, size_t decoded_length) {
    if (raw.size() > UINT32_MAX) return false;
    Blocks blocks;
    if (!find_blocks(raw, decoded_length, blocks)) return false;
    const uint8_t final_bit = uint8_t(1u << (blocks.final_start % 8));
    if (!(raw[blocks.final_start / 8] & final_bit)) return false;
    raw[blocks.final_start / 8] &= uint8_t(~final_bit);
    // The empty stored block: three zero header bits (not final, type 00),
    // zero bits to the byte boundary, then LEN 0000 and NLEN FFFF. The header
    // bits go into the last byte's padding when they fit.
    const unsigned used = blocks.end % 8;
    if (used != 0) raw.back() &= uint8_t((1u << used) - 1);
    if (used == 0 || used > 5) raw.push_back(0);
    raw.insert(raw.end(), {0x00, 0x00, 0xFF, 0xFF});
    return true;
}

}  // namespace tessivor_codec
