// Reading OpenType (sfnt) font files: the tables of one face of a font or
// collection, and the face facts the font database and the metrics need. The
// tables' fields are read through the views in font_tables.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/font_tables.hpp"

namespace tessivor_text {

// Number of faces in a font file: the collection's count, 1 for a single
// font, 0 when the bytes are not a font file.
uint32_t face_count(ByteSpan file);

// The start of face `index` inside a font or collection file.
std::optional<uint32_t> face_offset(ByteSpan file, uint32_t index);

// One face: its tables, located in the file's bytes. A table whose record
// points outside the file is treated as absent.
struct Face {
    ByteSpan file;
    using Table = TableRecord;
    std::vector<Table> tables;

    ByteSpan table(uint32_t t) const;  // empty when absent
    bool has(uint32_t t) const;
    uint16_t units_per_em() const;

    // The view of a table (HeadTable, Os2Table, ...); over no bytes when absent.
    template <class View>
    View table() const {
        return View{table(View::TAG)};
    }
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
