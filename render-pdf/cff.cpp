#include "render-pdf/cff.hpp"

#include <optional>

namespace tessivor_render_pdf {

using tessivor_text::be_u16;
using tessivor_text::be_u8;
using tessivor_text::ByteSpan;

namespace {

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
    const auto names = read_index(cff, be_u8(cff, 2));
    const auto top = names ? read_index(cff, names->end) : std::nullopt;
    if (!top || top->count == 0) return keys;

    // The first Top DICT: operands, then their operator.
    bool ros = false;
    int64_t charset = 0, charstrings = -1;
    int64_t operands[48];
    size_t n = 0;
    for (size_t i = top->first; i < top->first_end;) {
        const uint32_t b = be_u8(cff, i);
        int64_t value;
        if (b <= 21) {  // an operator
            const uint32_t op = b == 12 ? 1200 + be_u8(cff, i + 1) : b;
            i += b == 12 ? 2 : 1;
            if (op == 1230) ros = true;
            if (op == 15 && n > 0) charset = operands[n - 1];
            if (op == 17 && n > 0) charstrings = operands[n - 1];
            n = 0;
            continue;
        }
        if (b == 28) {
            value = int16_t(be_u16(cff, i + 1)), i += 3;
        } else if (b == 29) {
            value = int32_t(uint32_t(be_u16(cff, i + 1)) << 16 | be_u16(cff, i + 3)), i += 5;
        } else if (b == 30) {  // a real: nibbles up to the 0xf end mark; not an offset
            ++i;
            while (i < top->first_end && (be_u8(cff, i) & 0x0F) != 0x0F && (be_u8(cff, i) >> 4) != 0x0F) ++i;
            ++i;
            value = 0;
        } else if (b >= 32 && b <= 246) {
            value = int64_t(b) - 139, i += 1;
        } else if (b >= 247 && b <= 250) {
            value = (int64_t(b) - 247) * 256 + be_u8(cff, i + 1) + 108, i += 2;
        } else if (b >= 251 && b <= 254) {
            value = -(int64_t(b) - 251) * 256 - be_u8(cff, i + 1) - 108, i += 2;
        } else {
            return keys;  // a reserved byte: not a DICT we can read
        }
        if (n < 48) operands[n++] = value;
    }
    if (!ros) {
        keys.keying = CffKeying::Names;
        return keys;
    }

    // A CID-keyed font: the charset names the CID of every glyph after .notdef.
    const auto glyphs = charstrings > 0 ? read_index(cff, size_t(charstrings)) : std::nullopt;
    if (!glyphs || charset <= 2) return keys;  // the predefined charsets are for name-keyed fonts
    std::vector<uint16_t> cids(glyphs->count, 0);
    size_t at = size_t(charset);
    const uint32_t format = be_u8(cff, at++);
    for (uint32_t gid = 1; gid < glyphs->count;) {
        if (at + 2 > cff.size()) return keys;
        if (format == 0) {
            cids[gid++] = be_u16(cff, at), at += 2;
            continue;
        }
        if (format != 1 && format != 2) return keys;
        const uint32_t first = be_u16(cff, at);
        const uint32_t left = format == 1 ? be_u8(cff, at + 2) : be_u16(cff, at + 2);
        at += format == 1 ? 3 : 4;
        for (uint32_t k = 0; k <= left && gid < glyphs->count; ++k) cids[gid++] = uint16_t(first + k);
    }
    keys.keying = CffKeying::Cids;
    keys.cids = std::move(cids);
    return keys;
}

}  // namespace tessivor_render_pdf
