// Reading OpenType (sfnt) font files: the table directory of one face of a
// font or collection, big-endian fields, and the face facts the font database
// and the metrics need. Every read is bounds-checked: fields past the end of
// a table read as 0.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// Number of faces in a font file: the collection's count, 1 for a single
// font, 0 when the bytes are not a font file.
uint32_t face_count(ByteSpan file);

// The start of face `index` inside a font or collection file.
std::optional<uint32_t> face_offset(ByteSpan file, uint32_t index);

// One face: its tables, located in the file's bytes. A table whose record
// points outside the file is treated as absent.
struct Face {
    ByteSpan file;
    struct Table {
        uint32_t tag, offset, length;
    };
    std::vector<Table> tables;

    ByteSpan table(uint32_t t) const;  // empty when absent
    bool has(uint32_t t) const;
    uint16_t units_per_em() const;
};

// Parses face `index` of a font file. Nothing unless the face is usable: an
// sfnt header, a head table with a units-per-em of 16..16384, an hhea table
// and a maxp table with at least one glyph. Shaping, metrics and the font
// database share this one validity check.
std::optional<Face> parse_face(ByteSpan file, uint32_t index);
bool usable(const Face& face);
bool is_sfnt_version(uint32_t version);

enum class FontStyle { Normal, Italic, Oblique };

// What the font database keeps of a face.
struct FaceInfo {
    std::vector<std::string> families;  // distinct, English first; the first is the primary name
    std::string post_script_name;       // empty when the face has none
    uint16_t weight = 400;              // 1..1000
    uint16_t stretch = 5;               // 1 (ultra-condensed) .. 9 (ultra-expanded)
    FontStyle style = FontStyle::Normal;
};
FaceInfo face_info(const Face& face);

}  // namespace tessivor_text
