/*
 * Reads OpenType font and collection files. It finds where a face starts, builds that face's table
 * directory, and rejects faces that fail the usability check. It also derives what the font
 * database keeps of a face: family and PostScript names, decoded from the name table's UTF-16BE
 * and Mac Roman records, plus weight, stretch and style from OS/2, or from head's macStyle when
 * OS/2 is absent. parse_face must succeed before a Face's tables are read through the typed views.
 */
#include "text/sfnt.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace tessivor_text {

uint32_t face_count(ByteSpan file) {
    const CollectionHeader collection{file};
    if (collection.is_collection()) {
        uint32_t n = collection.num_fonts();
        // Every face needs an offset in the header.
        constexpr size_t HEADER = CollectionHeader::SIZE, OFFSET = CollectionHeader::OFFSET_SIZE;
        // A collection counts only when the file holds an offset for each of its stated faces
        // after the header; otherwise the file is treated as having no faces.
        return file.size() >= HEADER && (file.size() - HEADER) / OFFSET >= n ? n : 0;
    }
    // A single font needs at least a complete offset table to count as one face.
    return file.size() >= OffsetTable::SIZE ? 1 : 0;
}

std::optional<uint32_t> face_offset(ByteSpan file, uint32_t index) {
    if (index >= face_count(file)) return std::nullopt;
    const CollectionHeader collection{file};
    // A collection gives each face's start in its header; a single font starts at byte 0.
    if (collection.is_collection()) return collection.font_offset(index);
    return 0;
}

ByteSpan Face::table(uint32_t t) const {
    // Linear scan; the first record with the tag wins.
    for (const Table& rec : tables)
        if (rec.tag == t) return file.subspan(rec.offset, rec.length);
    return {};
}

bool Face::has(uint32_t t) const {
    return std::any_of(tables.begin(), tables.end(), [t](const Table& rec) { return rec.tag == t; });
}

uint16_t Face::units_per_em() const { return table<HeadTable>().units_per_em(); }

std::optional<Face> parse_face(ByteSpan file, uint32_t index) {
    std::optional<uint32_t> start = face_offset(file, index);
    if (!start) return std::nullopt;
    const OffsetTable header{sub(file, *start, OffsetTable::SIZE)};
    if (!is_sfnt_version(header.sfnt_version())) return std::nullopt;
    uint16_t count = header.num_tables();
    const TableRecords dir{sub(file, size_t(*start) + OffsetTable::SIZE, size_t(count) * TableRecords::RECORD_SIZE)};
    // The whole directory must lie in the file. A face that declares zero tables passes here and
    // is then rejected by usable.
    if (count > 0 && dir.bytes.empty()) return std::nullopt;
    Face face{file, {}};
    for (uint16_t i = 0; i < count; ++i) {
        Face::Table rec = dir[i];
        // Records whose range runs outside the file are skipped, so those tables read as absent.
        if (sub(file, rec.offset, rec.length).size() != rec.length) continue;
        // When a tag repeats, the first record is kept.
        if (!face.has(rec.tag)) face.tables.push_back(rec);
    }
    if (!usable(face)) return std::nullopt;
    return face;
}

bool is_sfnt_version(uint32_t version) {
    return version == 0x00010000 || version == tag("OTTO") || version == tag("true");
}

bool usable(const Face& face) {
    const HeadTable head = face.table<HeadTable>();
    uint16_t upem = head.units_per_em();
    // Both head's size and a units-per-em of 16..16384 are required, which keeps later divisions
    // by the em size away from zero.
    if (head.bytes.size() < HeadTable::SIZE || upem < 16 || upem > 16384) return false;
    if (face.table<HheaTable>().bytes.size() < HheaTable::SIZE) return false;
    const MaxpTable maxp = face.table<MaxpTable>();
    return maxp.bytes.size() >= MaxpTable::MIN_SIZE && maxp.num_glyphs() != 0;
}

namespace {

// Mac OS Roman, 0x80..0xFF.
constexpr char16_t MAC_ROMAN[128] = {
    0xC4,   0xC5,   0xC7,   0xC9,   0xD1,   0xD6,   0xDC,   0xE1,   0xE0,   0xE2,   0xE4,   0xE3,   0xE5,
    0xE7,   0xE9,   0xE8,   0xEA,   0xEB,   0xED,   0xEC,   0xEE,   0xEF,   0xF1,   0xF3,   0xF2,   0xF4,
    0xF6,   0xF5,   0xFA,   0xF9,   0xFB,   0xFC,   0x2020, 0xB0,   0xA2,   0xA3,   0xA7,   0x2022, 0xB6,
    0xDF,   0xAE,   0xA9,   0x2122, 0xB4,   0xA8,   0x2260, 0xC6,   0xD8,   0x221E, 0xB1,   0x2264, 0x2265,
    0xA5,   0xB5,   0x2202, 0x2211, 0x220F, 0x3C0,  0x222B, 0xAA,   0xBA,   0x3A9,  0xE6,   0xF8,   0xBF,
    0xA1,   0xAC,   0x221A, 0x192,  0x2248, 0x2206, 0xAB,   0xBB,   0x2026, 0xA0,   0xC0,   0xC3,   0xD5,
    0x152,  0x153,  0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0xF7,   0x25CA, 0xFF,   0x178,  0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0xB7,   0x201A, 0x201E, 0x2030, 0xC2,   0xCA,   0xC1,
    0xCB,   0xC8,   0xCD,   0xCE,   0xCF,   0xCC,   0xD3,   0xD4,   0xF8FF, 0xD2,   0xDA,   0xDB,   0xD9,
    0x131,  0x2C6,  0x2DC,  0xAF,   0x2D8,  0x2D9,  0x2DA,  0xB8,   0x2DD,  0x2DB,  0x2C7,
};

// Reads big-endian 16-bit units and ignores an odd trailing byte. A high surrogate followed by a
// low one is combined; for example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Any
// unpaired surrogate, including a high one at the end, becomes U+FFFD.
std::string from_utf16be(ByteSpan s) {
    std::string out;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        char32_t c = be_u16(s, i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < s.size()) {
            char32_t low = be_u16(s, i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        tessivor_core::append_utf8(out, c);
    }
    return out;
}

std::string from_mac_roman(ByteSpan s) {
    std::string out;
    // Bytes below 0x80 map to themselves; the others are looked up in the table by their offset
    // from 0x80.
    for (uint8_t b : s) tessivor_core::append_utf8(out, b < 0x80 ? char32_t(b) : char32_t(MAC_ROMAN[b - 0x80]));
    return out;
}

struct NameRecord {
    uint16_t name_id;
    bool english;
    std::string text;
};

// The decodable records of the name table, in table order.
std::vector<NameRecord> name_records(const NameTable& name) {
    std::vector<NameRecord> out;
    uint16_t count = name.count();
    for (uint16_t i = 0; i < count; ++i) {
        const std::optional<NameTable::Record> rec = name.record(i);
        // Reading stops at the first record that cannot be read, but a record with an empty string
        // is only skipped.
        if (!rec) break;
        ByteSpan raw = name.string(*rec);
        if (raw.empty()) continue;
        std::string text;
        bool english;
        // Unicode-platform records and Windows records in encodings 1 and 10 are UTF-16BE. On
        // Windows only language 0x0409 (US English) counts as English, while Unicode-platform
        // records always count.
        if (rec->platform == 0 || (rec->platform == 3 && (rec->encoding == 1 || rec->encoding == 10))) {
            text = from_utf16be(raw);
            english = rec->platform == 0 || rec->language == 0x0409;
        } else if (rec->platform == 1 && rec->encoding == 0) {
            text = from_mac_roman(raw);
            // On the Macintosh platform, language 0 is English.
            english = rec->language == 0;
        } else {
            continue;
        }
        // Records that decode to an empty string are dropped.
        if (!text.empty()) out.push_back({rec->name_id, english, std::move(text)});
    }
    return out;
}

// The distinct names with this id, English records first.
std::vector<std::string> names_with_id(const std::vector<NameRecord>& records, uint16_t id) {
    std::vector<std::string> out;
    // Two passes put English names first, and each text is kept once across both passes.
    for (bool english : {true, false})
        for (const NameRecord& r : records)
            if (r.name_id == id && r.english == english && std::find(out.begin(), out.end(), r.text) == out.end())
                out.push_back(r.text);
    return out;
}

}  // namespace

FaceInfo face_info(const Face& face) {
    FaceInfo info;
    std::vector<NameRecord> records = name_records(face.table<NameTable>());
    // Name id 16 is the typographic family; the legacy family, id 1, is used only when there is
    // none.
    info.families = names_with_id(records, 16);  // typographic family
    if (info.families.empty()) info.families = names_with_id(records, 1);
    // Name id 6 is the PostScript name; the first, English if any, is kept.
    std::vector<std::string> ps = names_with_id(records, 6);
    if (!ps.empty()) info.post_script_name = ps.front();

    const Os2Table os2 = face.table<Os2Table>();
    if (!os2.bytes.empty()) {
        uint16_t weight = os2.weight_class(), width = os2.width_class(), selection = os2.fs_selection();
        // Out-of-range values fall back to 400 and 5.
        info.weight = weight >= 1 && weight <= 1000 ? weight : 400;
        info.stretch = width >= 1 && width <= 9 ? width : 5;
        // When both bits are set, italic takes precedence over oblique.
        info.style = selection & Os2Table::ITALIC    ? FontStyle::Italic
                     : selection & Os2Table::OBLIQUE ? FontStyle::Oblique
                                                     : FontStyle::Normal;
    } else {
        // Without OS/2, stretch keeps its default of 5, and only bold and italic are read from
        // macStyle.
        uint16_t mac_style = face.table<HeadTable>().mac_style();
        info.weight = mac_style & HeadTable::MAC_BOLD ? 700 : 400;
        info.style = mac_style & HeadTable::MAC_ITALIC ? FontStyle::Italic : FontStyle::Normal;
    }
    return info;
}

}  // namespace tessivor_text
