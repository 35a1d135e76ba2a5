#include "codec/deflate_join.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace tessivor_codec {

// The bit reader loads eight bytes at once as one little-endian word.
static_assert(std::endian::native == std::endian::little, "the deflate walker reads words in little-endian order");

namespace {

// The deflate format's bits, least significant first, with zeros read past
// the end (a walk that goes there fails its length checks).
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint32_t peek(unsigned n) const {  // n <= 32
        const size_t byte = pos_ >> 3;
        uint64_t v = 0;
        if (byte + 8 <= size_) {
            std::memcpy(&v, data_ + byte, 8);  // least significant byte first: the host order (asserted above)
        } else {
            for (size_t i = 0; byte + i < size_ && i < 8; ++i) v |= uint64_t(data_[byte + i]) << (8 * i);
        }
        return uint32_t((v >> (pos_ & 7)) & ((uint64_t(1) << n) - 1));
    }
    uint32_t take(unsigned n) {
        const uint32_t v = peek(n);
        pos_ += n;
        return v;
    }
    void skip(size_t n) { pos_ += n; }
    void align() { pos_ = (pos_ + 7) & ~size_t(7); }
    size_t pos() const { return pos_; }
    bool past_end() const { return pos_ > size_ * 8; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// What a symbol stands for, packed with its code length into one table
// entry: bits 0-3 the code length, 4-7 the count of extra bits that follow the
// code, 8-9 the kind, 16-31 the literal, symbol or base value.
enum Kind : uint32_t { LITERAL = 0, LENGTH = 1, END = 2, INVALID = 3 };

constexpr uint32_t info(Kind kind, uint32_t extra, uint32_t value) { return value << 16 | kind << 8 | extra << 4; }

constexpr uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DIST_BASE[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

constexpr std::array<uint32_t, 288> LITLEN_INFO = [] {
    std::array<uint32_t, 288> a{};
    for (uint32_t s = 0; s < 256; ++s) a[s] = info(LITERAL, 0, s);
    a[256] = info(END, 0, 0);
    for (uint32_t s = 257; s < 286; ++s) a[s] = info(LENGTH, LENGTH_EXTRA[s - 257], LENGTH_BASE[s - 257]);
    a[286] = a[287] = info(INVALID, 0, 0);
    return a;
}();
constexpr std::array<uint32_t, 32> DIST_INFO = [] {
    std::array<uint32_t, 32> a{};
    for (uint32_t s = 0; s < 30; ++s) a[s] = info(LITERAL, DIST_EXTRA[s], DIST_BASE[s]);
    a[30] = a[31] = info(INVALID, 0, 0);
    return a;
}();
constexpr std::array<uint32_t, 19> SYMBOL_INFO = [] {
    std::array<uint32_t, 19> a{};
    for (uint32_t s = 0; s < 19; ++s) a[s] = info(LITERAL, 0, s);
    return a;
}();

// A canonical Huffman code: codes of up to PRIMARY bits through one small
// table indexed by the next PRIMARY input bits (kept in the first level of
// cache), the rare longer ones code by code.
class Code {
public:
    // False for a set of lengths that over-subscribes the code, or leaves
    // codes unused other than beside a lone one-bit code (`complete` codes
    // may not even do that), as zlib judges them.
    bool build(const uint8_t* lengths, size_t count, const uint32_t* infos, bool complete = false) {
        infos_ = infos;
        per_length_.fill(0);
        for (size_t s = 0; s < count; ++s) ++per_length_[lengths[s]];
        per_length_[0] = 0;
        int left = 1;
        unsigned longest = 0;
        for (unsigned len = 1; len < 16; ++len) {
            left = left * 2 - per_length_[len];
            if (left < 0) return false;
            if (per_length_[len]) longest = len;
        }
        if (left > 0 && longest > 0 && (longest > 1 || complete)) return false;
        // Symbols in code order, and the table of the short codes.
        std::array<uint16_t, 16> offset{}, next{};
        for (unsigned len = 1; len < 15; ++len) offset[len + 1] = uint16_t(offset[len] + per_length_[len]);
        for (unsigned len = 1, code = 0; len < 16; ++len) next[len] = uint16_t(code = (code + per_length_[len - 1]) << 1);
        table_.fill(0);
        for (size_t s = 0; s < count; ++s) {
            const unsigned len = lengths[s];
            if (!len) continue;
            by_code_[offset[len]++] = uint16_t(s);
            if (len > PRIMARY) continue;
            uint32_t code = next[len]++, reversed = 0;
            for (unsigned i = 0; i < len; ++i, code >>= 1) reversed = reversed << 1 | (code & 1);
            for (uint32_t i = reversed; i < table_.size(); i += uint32_t(1) << len) table_[i] = infos[s] | len;
        }
        return true;
    }

    // The entry of the next symbol, its code skipped; 0 where the input
    // matches no code.
    uint32_t next(BitReader& in) const {
        const uint32_t e = table_[in.peek(PRIMARY)];
        if (e) {
            in.skip(e & 15);
            return e;
        }
        // A longer code: the canonical decoding, one bit at a time.
        const uint32_t bits = in.peek(15);
        int code = 0, first = 0, index = 0;
        for (unsigned len = 1; len < 16; ++len) {
            code |= int((bits >> (len - 1)) & 1);
            const int n = per_length_[len];
            if (code - n < first) {
                in.skip(len);
                return infos_[by_code_[size_t(index + code - first)]] | len;
            }
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        return 0;
    }

private:
    static constexpr unsigned PRIMARY = 10;
    std::array<uint32_t, size_t(1) << PRIMARY> table_;
    std::array<uint16_t, 16> per_length_;
    std::array<uint16_t, 320> by_code_;
    const uint32_t* infos_ = nullptr;
};

uint32_t extra_bits(uint32_t e) { return (e >> 4) & 15; }
Kind kind(uint32_t e) { return Kind((e >> 8) & 3); }
uint32_t value(uint32_t e) { return e >> 16; }

struct Walker {
    Code litlen, dist, lengths_code;

    // The lengths of a dynamic block's two codes, then the codes.
    bool read_dynamic(BitReader& in) {
        const unsigned hlit = in.take(5) + 257, hdist = in.take(5) + 1, hclen = in.take(4) + 4;
        if (hlit > 286 || hdist > 30) return false;
        static constexpr uint8_t ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        uint8_t cl[19] = {};
        for (unsigned i = 0; i < hclen; ++i) cl[ORDER[i]] = uint8_t(in.take(3));
        if (!lengths_code.build(cl, 19, SYMBOL_INFO.data(), true)) return false;
        uint8_t lens[286 + 30] = {};
        for (unsigned i = 0; i < hlit + hdist;) {
            const uint32_t e = lengths_code.next(in);
            if (!e || in.past_end()) return false;
            const uint32_t sym = value(e);
            if (sym < 16) {
                lens[i++] = uint8_t(sym);
                continue;
            }
            unsigned repeat;
            uint8_t same = 0;
            if (sym == 16) {
                if (i == 0) return false;
                same = lens[i - 1];
                repeat = 3 + in.take(2);
            } else if (sym == 17) {
                repeat = 3 + in.take(3);
            } else {
                repeat = 11 + in.take(7);
            }
            if (i + repeat > hlit + hdist) return false;
            while (repeat--) lens[i++] = same;
        }
        if (lens[256] == 0) return false;  // no end code
        return litlen.build(lens, hlit, LITLEN_INFO.data()) && dist.build(lens + hlit, hdist, DIST_INFO.data());
    }

    // The fixed codes, complete over 288 and 32 symbols (the last two of
    // each never valid).
    void fixed_codes() {
        uint8_t lens[288 + 32];
        std::fill(lens, lens + 144, 8);
        std::fill(lens + 144, lens + 256, 9);
        std::fill(lens + 256, lens + 280, 7);
        std::fill(lens + 280, lens + 288, 8);
        std::fill(lens + 288, lens + 320, 5);
        litlen.build(lens, 288, LITLEN_INFO.data());
        dist.build(lens + 288, 32, DIST_INFO.data());
    }

    // The symbols of one Huffman-coded block up to its end code; `produced`
    // counts the bytes they stand for.
    bool walk_symbols(BitReader& in, size_t& produced) {
        for (;;) {
            const uint32_t e = litlen.next(in);
            if (!e || in.past_end()) return false;
            switch (kind(e)) {
                case LITERAL:
                    ++produced;
                    continue;
                case END:
                    return true;
                case INVALID:
                    return false;
                case LENGTH:
                    break;
            }
            const size_t length = value(e) + in.take(extra_bits(e));
            const uint32_t d = dist.next(in);
            if (!d || kind(d) == INVALID) return false;
            const size_t distance = value(d) + in.take(extra_bits(d));
            if (distance > produced) return false;  // before the stream's start
            produced += length;
        }
    }
};

struct Blocks {
    size_t final_start = 0;  // bit offset of the final block's header
    size_t end = 0;          // bit offset just past the final block
};

// Walks the blocks without making their bytes: stored blocks are skipped by
// their length, coded blocks decoded symbol by symbol.
bool find_blocks(const std::vector<uint8_t>& raw, size_t decoded_length, Blocks& blocks) {
    Walker w;
    BitReader in(raw.data(), raw.size());
    size_t produced = 0;
    for (;;) {
        const size_t start = in.pos();
        const bool is_final = in.take(1);
        const unsigned type = in.take(2);
        if (type == 0) {
            in.align();
            const uint32_t len = in.take(16), nlen = in.take(16);
            if ((len ^ 0xFFFF) != nlen) return false;
            in.skip(size_t(len) * 8);
            produced += len;
        } else if (type == 1 || type == 2) {
            if (type == 1)
                w.fixed_codes();
            else if (!w.read_dynamic(in))
                return false;
            if (!w.walk_symbols(in, produced)) return false;
        } else {
            return false;
        }
        if (in.past_end() || produced > decoded_length) return false;
        if (is_final) {
            blocks.final_start = start;
            blocks.end = in.pos();
            break;
        }
    }
    return produced == decoded_length && (blocks.end + 7) / 8 == raw.size();
}

}  // namespace

bool to_flushed_piece(std::vector<uint8_t>& raw, size_t decoded_length) {
    Blocks blocks;
    if (raw.empty() || !find_blocks(raw, decoded_length, blocks)) return false;
    raw[blocks.final_start / 8] &= uint8_t(~(1u << (blocks.final_start % 8)));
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
