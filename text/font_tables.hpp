// Named views over the sfnt structures read here: the collection header, the
// table directory, and the head, hhea, maxp, OS/2, post, name and cmap tables.
// A view is a struct over the bytes of one table with its fields by name; it
// reads them through the big-endian reader below, where a field past the end
// of the bytes reads as 0, so a short or damaged table gives zeros and never a
// read outside it. Views check nothing else: what a short table means is the
// caller's decision (see usable() in sfnt.hpp).
//
// To read another table (MATH, say), add a view the same way: its TAG, the
// table's `bytes`, one accessor per field at its offset in the table, and
// named constants for flag bits and record sizes. Offsets that depend on
// other fields (records, arrays, subtables) are worked out inside the view, so
// that callers use names only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tessivor_text {

using ByteSpan = std::span<const uint8_t>;

constexpr uint32_t tag(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

inline uint8_t be_u8(ByteSpan b, size_t off) { return off < b.size() ? b[off] : 0; }
inline uint16_t be_u16(ByteSpan b, size_t off) {
    return off <= b.size() && b.size() - off >= 2 ? uint16_t(b[off] << 8 | b[off + 1]) : 0;
}
inline int16_t be_i16(ByteSpan b, size_t off) { return int16_t(be_u16(b, off)); }
inline uint32_t be_u32(ByteSpan b, size_t off) {
    return off <= b.size() && b.size() - off >= 4
               ? uint32_t(b[off]) << 24 | uint32_t(b[off + 1]) << 16 | uint32_t(b[off + 2]) << 8 | b[off + 3]
               : 0;
}
// The bytes [off, off + len) of b, or an empty span when they are not all there.
inline ByteSpan sub(ByteSpan b, size_t off, size_t len) {
    return off <= b.size() && b.size() - off >= len ? b.subspan(off, len) : ByteSpan{};
}

// The start of a font collection file: its faces' offsets follow the header.
struct CollectionHeader {
    static constexpr uint32_t TAG = tag("ttcf");
    static constexpr size_t SIZE = 12;  // up to the offsets
    static constexpr size_t OFFSET_SIZE = 4;
    ByteSpan bytes;

    bool is_collection() const { return be_u32(bytes, 0) == TAG; }
    uint32_t num_fonts() const { return be_u32(bytes, 8); }
    uint32_t font_offset(uint32_t i) const { return be_u32(bytes, SIZE + size_t(i) * OFFSET_SIZE); }
};

// The start of one face: its sfnt version and number of tables. The table
// records follow it.
struct OffsetTable {
    static constexpr size_t SIZE = 12;
    ByteSpan bytes;

    uint32_t sfnt_version() const { return be_u32(bytes, 0); }
    uint16_t num_tables() const { return be_u16(bytes, 4); }
};

// Where one table of a face lies in its file.
struct TableRecord {
    uint32_t tag, offset, length;
};

// The table records after the offset table.
struct TableRecords {
    static constexpr size_t RECORD_SIZE = 16;
    ByteSpan bytes;

    TableRecord operator[](size_t i) const {
        const size_t r = i * RECORD_SIZE;
        return {be_u32(bytes, r), be_u32(bytes, r + 8), be_u32(bytes, r + 12)};
    }
};

struct HeadTable {
    static constexpr uint32_t TAG = tag("head");
    static constexpr size_t SIZE = 54;
    static constexpr uint16_t MAC_BOLD = 1 << 0, MAC_ITALIC = 1 << 1;  // mac_style bits
    ByteSpan bytes;

    uint16_t units_per_em() const { return be_u16(bytes, 18); }
    // The bounding box of all glyphs, in font units.
    int16_t x_min() const { return be_i16(bytes, 36); }
    int16_t y_min() const { return be_i16(bytes, 38); }
    int16_t x_max() const { return be_i16(bytes, 40); }
    int16_t y_max() const { return be_i16(bytes, 42); }
    uint16_t mac_style() const { return be_u16(bytes, 44); }
};

struct HheaTable {
    static constexpr uint32_t TAG = tag("hhea");
    static constexpr size_t SIZE = 36;
    ByteSpan bytes;

    uint16_t major_version() const { return be_u16(bytes, 0); }
    int16_t ascender() const { return be_i16(bytes, 4); }
    int16_t descender() const { return be_i16(bytes, 6); }
    int16_t line_gap() const { return be_i16(bytes, 8); }
};

struct MaxpTable {
    static constexpr uint32_t TAG = tag("maxp");
    static constexpr size_t MIN_SIZE = 6;  // version 0.5, the shortest
    ByteSpan bytes;

    uint16_t num_glyphs() const { return be_u16(bytes, 4); }
};

struct Os2Table {
    static constexpr uint32_t TAG = tag("OS/2");
    // fs_selection bits
    static constexpr uint16_t ITALIC = 1 << 0, USE_TYPO_METRICS = 1 << 7, OBLIQUE = 1 << 9;
    ByteSpan bytes;

    uint16_t version() const { return be_u16(bytes, 0); }
    uint16_t weight_class() const { return be_u16(bytes, 4); }
    uint16_t width_class() const { return be_u16(bytes, 6); }
    int16_t strikeout_size() const { return be_i16(bytes, 26); }
    int16_t strikeout_position() const { return be_i16(bytes, 28); }
    uint16_t fs_selection() const { return be_u16(bytes, 62); }
    uint16_t first_char_index() const { return be_u16(bytes, 64); }
    uint16_t last_char_index() const { return be_u16(bytes, 66); }
    int16_t typo_ascender() const { return be_i16(bytes, 68); }
    int16_t typo_descender() const { return be_i16(bytes, 70); }
    int16_t typo_line_gap() const { return be_i16(bytes, 72); }
    uint16_t win_ascent() const { return be_u16(bytes, 74); }
    uint16_t win_descent() const { return be_u16(bytes, 76); }
    int16_t x_height() const { return be_i16(bytes, 86); }    // version 2 on
    int16_t cap_height() const { return be_i16(bytes, 88); }  // version 2 on
};

struct PostTable {
    static constexpr uint32_t TAG = tag("post");
    ByteSpan bytes;

    int16_t underline_position() const { return be_i16(bytes, 8); }
    int16_t underline_thickness() const { return be_i16(bytes, 10); }
};

struct NameTable {
    static constexpr uint32_t TAG = tag("name");
    static constexpr size_t RECORDS = 6, RECORD_SIZE = 12;
    ByteSpan bytes;

    struct Record {
        uint16_t platform, encoding, language, name_id, length, offset;
    };

    uint16_t count() const { return be_u16(bytes, 2); }
    uint16_t storage_offset() const { return be_u16(bytes, 4); }  // where the strings start
    // Record i; nothing when the table ends inside it.
    std::optional<Record> record(uint16_t i) const {
        const size_t r = RECORDS + size_t(i) * RECORD_SIZE;
        if (sub(bytes, r, RECORD_SIZE).empty()) return std::nullopt;
        return Record{be_u16(bytes, r),     be_u16(bytes, r + 2), be_u16(bytes, r + 4),
                      be_u16(bytes, r + 6), be_u16(bytes, r + 8), be_u16(bytes, r + 10)};
    }
    // The record's string; empty when it is not all inside the table.
    ByteSpan string(const Record& rec) const {
        return sub(bytes, size_t(storage_offset()) + rec.offset, rec.length);
    }
};

struct CmapTable {
    static constexpr uint32_t TAG = tag("cmap");
    static constexpr size_t RECORDS = 4, RECORD_SIZE = 8;
    ByteSpan bytes;

    struct EncodingRecord {
        uint16_t platform, encoding;
        uint32_t offset;
    };

    uint16_t num_tables() const { return be_u16(bytes, 2); }
    // Encoding record i; nothing when the table ends inside it.
    std::optional<EncodingRecord> record(uint16_t i) const {
        const size_t r = RECORDS + size_t(i) * RECORD_SIZE;
        if (sub(bytes, r, RECORD_SIZE).empty()) return std::nullopt;
        return EncodingRecord{be_u16(bytes, r), be_u16(bytes, r + 2), be_u32(bytes, r + 4)};
    }
    // The record's subtable, up to the end of the cmap table; empty when it
    // starts outside.
    ByteSpan subtable(const EncodingRecord& rec) const {
        return rec.offset < bytes.size() ? bytes.subspan(rec.offset) : ByteSpan{};
    }
};

// A character-map subtable, with the fields of the formats read here.
struct CmapSubtable {
    ByteSpan bytes;

    uint16_t format() const { return be_u16(bytes, 0); }

    // Format 0: a glyph byte for each code below 256.
    uint8_t byte_glyph(uint32_t code) const { return be_u8(bytes, 6 + code); }

    // Format 4: segments of 16-bit codes, in four arrays of seg_count_x2 bytes.
    uint16_t seg_count_x2() const { return be_u16(bytes, 6); }
    uint16_t end_code(size_t seg) const { return be_u16(bytes, 14 + 2 * seg); }
    uint16_t start_code(size_t seg) const { return be_u16(bytes, 16 + size_t(seg_count_x2()) + 2 * seg); }
    uint16_t id_delta(size_t seg) const { return be_u16(bytes, 16 + 2 * size_t(seg_count_x2()) + 2 * seg); }
    uint16_t id_range_offset(size_t seg) const { return be_u16(bytes, range_offsets() + 2 * seg); }
    // The glyph array entry `index` places past the segment's id_range_offset
    // entry, counted from that entry's own position.
    uint16_t range_glyph(size_t seg, uint16_t range_offset, size_t index) const {
        return be_u16(bytes, range_offsets() + 2 * seg + range_offset + 2 * index);
    }

    // Formats 6 (16-bit codes) and 10 (32-bit): one glyph for each code of a
    // single range.
    uint32_t first_code() const { return format() == 10 ? be_u32(bytes, 12) : be_u16(bytes, 6); }
    uint32_t entry_count() const { return format() == 10 ? be_u32(bytes, 16) : be_u16(bytes, 8); }
    uint16_t range_entry(size_t index) const { return be_u16(bytes, (format() == 10 ? 20 : 10) + 2 * index); }

    // Formats 12 and 13: groups of codes, GROUP_SIZE bytes each.
    static constexpr size_t GROUPS = 16, GROUP_SIZE = 12;
    uint32_t num_groups() const { return be_u32(bytes, 12); }
    struct Group {
        uint32_t start, end, glyph;
    };
    // Group i; nothing when the subtable ends inside it.
    std::optional<Group> group(uint32_t i) const {
        const size_t g = GROUPS + size_t(i) * GROUP_SIZE;
        if (g + GROUP_SIZE > bytes.size()) return std::nullopt;
        return Group{be_u32(bytes, g), be_u32(bytes, g + 4), be_u32(bytes, g + 8)};
    }

private:
    size_t range_offsets() const { return 16 + 3 * size_t(seg_count_x2()); }
};

}  // namespace tessivor_text
