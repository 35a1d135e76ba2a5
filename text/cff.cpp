#include "text/cff.hpp"

#include <optional>

namespace tessivor_text {

namespace {

// Top DICT operators read here. A two-byte operator (the escape byte, then
// another) is numbered ESCAPED + its second byte.
constexpr uint32_t ESCAPED = 1200;
constexpr uint32_t OP_CHARSET = 15, OP_CHAR_STRINGS = 17, OP_ESCAPE = 12, OP_ROS = ESCAPED + 30;
constexpr uint32_t LAST_OPERATOR = 21;  // bytes 0..21 are operators
// Operand encodings: first bytes of a 16-bit and a 32-bit integer and of a
// real; single bytes SMALL_FIRST..SMALL_LAST are -107..107, then two-byte
// integers of either sign.
constexpr uint32_t INT16 = 28, INT32 = 29, REAL = 30;
constexpr uint32_t SMALL_FIRST = 32, SMALL_LAST = 246, POSITIVE_LAST = 250, NEGATIVE_LAST = 254;
constexpr uint32_t REAL_END_NIBBLE = 0x0F;
// Charsets 0..2 are the predefined ones, which serve name-keyed fonts only.
constexpr int64_t LAST_PREDEFINED_CHARSET = 2;
constexpr size_t MAX_OPERANDS = 48;

struct Index {
    uint32_t count = 0;
    size_t end = 0;                     // the first byte after the INDEX
    size_t first = 0, first_end = 0;    // the bytes of its first item
};

// The INDEX structure at `at`; nothing when it runs past the table.
std::optional<Index> read_index(ByteSpan cff, size_t at) {
    Index ix;
    ix.count = be_u16(cff, at);
    if (ix.count == 0) {
        ix.end = ix.first = ix.first_end = at + 2;
        return at + 2 <= cff.size() ? std::optional(ix) : std::nullopt;
    }
    const uint32_t size = be_u8(cff, at + 2);
    if (size < 1 || size > 4) return std::nullopt;
    const auto offset = [&](uint32_t i) {
        uint32_t v = 0;
        for (uint32_t k = 0; k < size; ++k) v = v << 8 | be_u8(cff, at + 3 + size_t(i) * size + k);
        return v;
    };
    const size_t base = at + 3 + size_t(ix.count + 1) * size - 1;  // offsets count from 1
    ix.end = base + offset(ix.count);
    ix.first = base + offset(0);
    ix.first_end = base + offset(1);
    if (ix.end > cff.size() || ix.first > ix.first_end || ix.first_end > ix.end) return std::nullopt;
    return ix;
}

}  // namespace

CffGlyphKeys cff_glyph_keys(ByteSpan cff) {
    CffGlyphKeys keys;
    const auto names = read_index(cff, be_u8(cff, 2));  // after the header, whose size is byte 2
    const auto top = names ? read_index(cff, names->end) : std::nullopt;
    if (!top || top->count == 0) return keys;

    // The first Top DICT: operands, then their operator.
    bool ros = false;
    int64_t charset = 0, charstrings = -1;
    int64_t operands[MAX_OPERANDS];
    size_t n = 0;
    for (size_t i = top->first; i < top->first_end;) {
        const uint32_t b = be_u8(cff, i);
        int64_t value;
        if (b <= LAST_OPERATOR) {
            const uint32_t op = b == OP_ESCAPE ? ESCAPED + be_u8(cff, i + 1) : b;
            i += b == OP_ESCAPE ? 2 : 1;
            if (op == OP_ROS) ros = true;
            if (op == OP_CHARSET && n > 0) charset = operands[n - 1];
            if (op == OP_CHAR_STRINGS && n > 0) charstrings = operands[n - 1];
            n = 0;
            continue;
        }
        if (b == INT16) {
            value = int16_t(be_u16(cff, i + 1)), i += 3;
        } else if (b == INT32) {
            value = int32_t(uint32_t(be_u16(cff, i + 1)) << 16 | be_u16(cff, i + 3)), i += 5;
        } else if (b == REAL) {  // nibbles up to the end mark; not an offset
            ++i;
            while (i < top->first_end && (be_u8(cff, i) & 0x0F) != REAL_END_NIBBLE &&
                   (be_u8(cff, i) >> 4) != REAL_END_NIBBLE)
                ++i;
            ++i;
            value = 0;
        } else if (b >= SMALL_FIRST && b <= SMALL_LAST) {
            value = int64_t(b) - 139, i += 1;
        } else if (b > SMALL_LAST && b <= POSITIVE_LAST) {
            value = (int64_t(b) - 247) * 256 + be_u8(cff, i + 1) + 108, i += 2;
        } else if (b > POSITIVE_LAST && b <= NEGATIVE_LAST) {
            value = -(int64_t(b) - 251) * 256 - be_u8(cff, i + 1) - 108, i += 2;
        } else {
            return keys;  // a reserved byte: not a DICT we can read
        }
        if (n < MAX_OPERANDS) operands[n++] = value;
    }
    if (!ros) {
        keys.keying = CffKeying::Names;
        return keys;
    }

    // A CID-keyed font: the charset names the CID of every glyph after .notdef.
    const auto glyphs = charstrings > 0 ? read_index(cff, size_t(charstrings)) : std::nullopt;
    if (!glyphs || charset <= LAST_PREDEFINED_CHARSET) return keys;
    std::vector<uint16_t> cids(glyphs->count, 0);
    size_t at = size_t(charset);
    const uint32_t format = be_u8(cff, at++);
    for (uint32_t gid = 1; gid < glyphs->count;) {
        if (at + 2 > cff.size()) return keys;
        if (format == 0) {  // one CID per glyph
            cids[gid++] = be_u16(cff, at), at += 2;
            continue;
        }
        if (format != 1 && format != 2) return keys;
        // Ranges: a first CID and how many follow it, in one byte (format 1) or two.
        const uint32_t first = be_u16(cff, at);
        const uint32_t left = format == 1 ? be_u8(cff, at + 2) : be_u16(cff, at + 2);
        at += format == 1 ? 3 : 4;
        for (uint32_t k = 0; k <= left && gid < glyphs->count; ++k) cids[gid++] = uint16_t(first + k);
    }
    keys.keying = CffKeying::Cids;
    keys.cids = std::move(cids);
    return keys;
}

}  // namespace tessivor_text
