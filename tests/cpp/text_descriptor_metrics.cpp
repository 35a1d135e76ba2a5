// A font descriptor's metrics, read through the table views, against
// HarfBuzz's OpenType metrics of the same bytes, for the built-in faces and
// copies with their OS/2 and hhea tables changed.
#include <gtest/gtest.h>

#include <hb-ot.h>

#include <functional>
#include <vector>

#include "text/builtin_fonts.hpp"
#include "text/hb.hpp"
#include "text/metrics.hpp"

using namespace tessivor_text;

namespace {

using Patch = std::function<void(std::vector<uint8_t>&, const Face&)>;

// The offset of a table in the file.
size_t offset_of(const Face& face, uint32_t tag) {
    // Returns 0 when the table is absent, so a patch would then write at the start of the file.
    for (const Face::Table& t : face.tables)
        if (t.tag == tag) return t.offset;
    return 0;
}

void put_u16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    // Big-endian, as every field of an OpenType file is stored.
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

Patch os2_u16(size_t field, uint16_t v) {
    // Each patch resolves the table's offset from the face parsed before patching, so offsets come
    // from the unchanged bytes.
    return [=](std::vector<uint8_t>& b, const Face& f) { put_u16(b, offset_of(f, Os2Table::TAG) + field, v); };
}
Patch hhea_u16(size_t field, uint16_t v) {
    return [=](std::vector<uint8_t>& b, const Face& f) { put_u16(b, offset_of(f, HheaTable::TAG) + field, v); };
}
// The OS/2 table's record says it is `length` bytes long.
Patch os2_length(uint32_t length) {
    return [=](std::vector<uint8_t>& b, const Face& f) {
        // The table records sit after the offset table of face 0; if face_offset fails, the start
        // is taken as 0.
        const size_t start = face_offset(b, 0).value_or(0) + OffsetTable::SIZE;
        for (size_t i = 0; i < f.tables.size(); ++i) {
            // Each record begins with its tag; the four bytes at +12 are the record's length
            // field, written here big-endian.
            const size_t r = start + i * TableRecords::RECORD_SIZE;
            if (be_u32(b, r) == Os2Table::TAG)
                for (int k = 0; k < 4; ++k) b[r + 12 + k] = uint8_t(length >> (24 - 8 * k));
        }
    };
}

void expect_as_harfbuzz(BuiltinFont which, const std::vector<Patch>& patches, const char* what) {
    std::span<const uint8_t> original = builtin_font_bytes(which);
    std::vector<uint8_t> bytes(original.begin(), original.end());
    // Parsed before any patch is applied, so the patches find tables in the file as built.
    const std::optional<Face> face = parse_face(bytes, 0);
    ASSERT_TRUE(face);
    for (const Patch& p : patches) p(bytes, *face);
    // The patched bytes move into the shared buffer only after all patches ran; HarfBuzz and
    // descriptor_metrics then both read this same buffer.
    const tessivor_core::FontData font{tessivor_core::share(std::move(bytes)), 0};
    const auto shared = shared_face(font);
    ASSERT_TRUE(shared->face) << what;
    const DescriptorMetrics m = descriptor_metrics(*shared);
    HbFont hb = open_font(font);
    hb_position_t ascent = 0, descent = 0, cap = 0;
    // The fallback calls make HarfBuzz supply a value even when the tables lack or reject one,
    // which descriptor_metrics must match.
    hb_ot_metrics_get_position_with_fallback(hb.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &ascent);
    hb_ot_metrics_get_position_with_fallback(hb.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &descent);
    hb_ot_metrics_get_position_with_fallback(hb.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &cap);
    // Exact float equality: both sides must reach the same value, not merely a close one.
    EXPECT_EQ(m.ascent, float(ascent)) << what;
    EXPECT_EQ(m.descent, float(descent)) << what;
    EXPECT_EQ(m.cap_height, float(cap)) << what;
    // The italic angle is checked against HarfBuzz's slant angle for the same face.
    EXPECT_EQ(m.italic_angle, hb_style_get_value(hb.get(), HB_STYLE_TAG_SLANT_ANGLE)) << what;
}

}  // namespace

TEST(DescriptorMetrics, FollowTheOpenTypeRulesAsHarfBuzzReadsThem) {
    // OS/2 fields: version 0, fsSelection 62, typo ascender 68, descender 70,
    // weight 4, width 6, first and last character 64 and 66, x and cap
    // height 86 and 88. hhea: version 0, ascender 4, descender 6.
    constexpr uint16_t USE_TYPO = Os2Table::USE_TYPO_METRICS;
    // uint16_t(-700) and the like write two's-complement negatives into the signed fields; field
    // offsets follow the list in the comment above.
    const struct {
        const char* what;
        std::vector<Patch> patches;
    } cases[] = {
        {"as built", {}},
        {"typo metrics asked for by a version 3 table", {os2_u16(0, 3), os2_u16(62, USE_TYPO)}},
        {"typo metrics of zero", {os2_u16(0, 4), os2_u16(62, USE_TYPO), os2_u16(68, 0), os2_u16(70, 0)}},
        {"typo metrics of the wrong signs", {os2_u16(62, USE_TYPO), os2_u16(68, uint16_t(-700)), os2_u16(70, 300)}},
        {"an OS/2 table of zeros asking for typo metrics",
         {os2_u16(4, 0), os2_u16(6, 0), os2_u16(64, 0), os2_u16(66, 0), os2_u16(62, USE_TYPO)}},
        {"an OS/2 table shorter than its version", {os2_u16(62, USE_TYPO), os2_length(80)}},
        {"hhea values of the wrong signs", {os2_u16(62, 0), hhea_u16(4, uint16_t(-900)), hhea_u16(6, 200)}},
        {"hhea of version 0", {os2_u16(62, 0), hhea_u16(0, 0)}},
        {"hhea of version 2", {os2_u16(62, 0), hhea_u16(0, 2)}},
        {"an OS/2 table of version 1", {os2_u16(0, 1)}},
        {"no cap or x height", {os2_u16(86, 0), os2_u16(88, 0)}},
        {"an x height and no cap height", {os2_u16(86, 500), os2_u16(88, 0)}},
    };
    // Every case runs on each of these four faces, 48 checks of four metrics in all.
    for (BuiltinFont which : {BuiltinFont::LiberationSansRegular, BuiltinFont::LiberationSansItalic,
                              BuiltinFont::FiraMath, BuiltinFont::DejaVuSymbols})
        for (const auto& c : cases) expect_as_harfbuzz(which, c.patches, c.what);
}
