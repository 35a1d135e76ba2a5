// The variable-length-code LZW of GIF image data.
#include <bit>
#include <vector>

#include "codec/gif.hpp"

namespace tessivor_codec {

namespace {

constexpr uint32_t MAX_CODES = 4096;  // 12-bit codes

// Appends bytes as data sub-blocks of at most 255 bytes, each after its length.
class SubBlocks {
public:
    explicit SubBlocks(std::vector<uint8_t>& out) : out_(out) { open(); }
    void put(uint8_t byte) {
        if (out_.size() - length_at_ == 256) {
            out_[length_at_] = 255;
            open();
        }
        out_.push_back(byte);
    }
    // Closes the last sub-block (dropped when empty) and writes the terminator.
    void finish() {
        const size_t n = out_.size() - length_at_ - 1;
        if (n == 0)
            out_.pop_back();
        else
            out_[length_at_] = uint8_t(n);
        out_.push_back(0);
    }

private:
    void open() {
        length_at_ = out_.size();
        out_.push_back(0);
    }
    std::vector<uint8_t>& out_;
    size_t length_at_ = 0;
};

// Codes packed least significant bit first.
class BitWriter {
public:
    explicit BitWriter(SubBlocks& blocks) : blocks_(blocks) {}
    void put(uint32_t code, uint32_t width) {
        bits_ |= uint64_t(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            blocks_.put(uint8_t(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    void flush() {
        if (count_ > 0) blocks_.put(uint8_t(bits_));
        bits_ = 0, count_ = 0;
    }

private:
    SubBlocks& blocks_;
    uint64_t bits_ = 0;
    uint32_t count_ = 0;
};

// The string table: (prefix code, next index) -> code, open addressing.
// Entries of earlier generations count as empty, so a reset costs nothing.
class StringTable {
public:
    StringTable() : slots_(SIZE) {}
    void reset() { ++generation_; }
    // The code of prefix followed by index, or -1.
    int find(uint32_t prefix, uint8_t index) const {
        const uint32_t key = prefix << 8 | index;
        for (uint32_t h = hash(key);; h = (h + 1) & (SIZE - 1)) {
            const Slot& s = slots_[h];
            if (s.generation != generation_) return -1;
            if (s.key == key) return int(s.code);
        }
    }
    void insert(uint32_t prefix, uint8_t index, uint32_t code) {
        const uint32_t key = prefix << 8 | index;
        uint32_t h = hash(key);
        while (slots_[h].generation == generation_) h = (h + 1) & (SIZE - 1);
        slots_[h] = Slot{key, code, generation_};
    }

private:
    static constexpr uint32_t SIZE = 2 * MAX_CODES;  // at most half full
    static uint32_t hash(uint32_t key) { return (key * 2654435761u) >> (32 - 13); }
    struct Slot {
        uint32_t key = 0;
        uint32_t code = 0;
        uint32_t generation = 0;
    };
    std::vector<Slot> slots_;
    uint32_t generation_ = 1;
};
static_assert(2 * MAX_CODES == 1u << 13);

}  // namespace

std::vector<uint8_t> lzw_image_data(std::span<const uint8_t> indices) {
    uint8_t largest = 0;
    for (uint8_t i : indices) largest = std::max(largest, i);
    const uint32_t min_size = std::max<uint32_t>(2, uint32_t(std::bit_width(largest)));
    const uint32_t clear = 1u << min_size, end = clear + 1;

    std::vector<uint8_t> out;
    out.reserve(indices.size() / 2 + 16);
    out.push_back(uint8_t(min_size));
    SubBlocks blocks(out);
    BitWriter bits(blocks);
    StringTable table;
    uint32_t width = min_size + 1, next = end + 1;
    // The decoder adds each entry one code after the encoder does, so the
    // codes widen after a code is emitted while `next`, the first code not
    // yet assigned, no longer fits the width: checked before the new entry.
    auto widen = [&] {
        if (next == (1u << width) && width < 12) ++width;
    };
    bits.put(clear, width);
    if (!indices.empty()) {
        uint32_t prefix = indices[0];
        for (size_t i = 1; i < indices.size(); ++i) {
            const uint8_t c = indices[i];
            if (const int code = table.find(prefix, c); code >= 0) {
                prefix = uint32_t(code);
                continue;
            }
            bits.put(prefix, width);
            widen();
            if (next == MAX_CODES) {
                // Table full: start over.
                bits.put(clear, width);
                table.reset();
                width = min_size + 1, next = end + 1;
            } else {
                table.insert(prefix, c, next);
                ++next;
            }
            prefix = c;
        }
        bits.put(prefix, width);
        widen();
    }
    bits.put(end, width);
    bits.flush();
    blocks.finish();
    return out;
}

}  // namespace tessivor_codec
