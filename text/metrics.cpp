/*
 * Derives a face's vertical metrics from its hhea, OS/2, post and head tables. raw_vmetrics keeps
 * them in font units, y up, for layout. scale_vmetrics converts them to points on a downward y,
 * and font_vmetrics applies it to the raw values held by the font's shared face.
 * descriptor_metrics follows separate fallback rules and also asks HarfBuzz for the cap height and
 * slant.
 */
#include "text/metrics.hpp"

#include <hb-ot.h>

#include <cmath>
#include <cstdlib>

#include "base/error.hpp"
#include "text/hb.hpp"

namespace tessivor_text {

RawVMetrics raw_vmetrics(const Face& face) {
    RawVMetrics m;
    float upem = float(face.units_per_em());
    m.units_per_em = upem;

    const HheaTable hhea = face.table<HheaTable>();
    const Os2Table os2 = face.table<Os2Table>();
    const PostTable post = face.table<PostTable>();
    bool has_os2 = face.has(Os2Table::TAG);
    int typo_ascender = os2.typo_ascender(), typo_descender = os2.typo_descender(), typo_line_gap = os2.typo_line_gap();
    // Typographic metrics are used only from OS/2 version 4 on, and only when fsSelection sets the
    // USE_TYPO_METRICS bit.
    bool use_typo = has_os2 && os2.version() >= 4 && (os2.fs_selection() & Os2Table::USE_TYPO_METRICS);
    if (use_typo) {
        m.ascender = float(typo_ascender);
        m.descender = float(typo_descender);
        m.line_gap = float(typo_line_gap);
    } else {
        int ascender = hhea.ascender(), descender = hhea.descender(), line_gap = hhea.line_gap();
        // For example, an hhea ascender of 0 with a typographic ascender of 800 becomes 800. If
        // the typographic value is 0 as well, the Windows ascent is used instead.
        if (ascender == 0 || descender == 0) {
            // Fonts with empty hhea values: the OS/2 typographic, else the
            // Windows values (all 0 without an OS/2 table).
            if (ascender == 0) ascender = typo_ascender != 0 ? typo_ascender : int(os2.win_ascent());
            // The Windows descent is a positive distance below the baseline, so it is negated to
            // match the y-up descender.
            if (descender == 0) descender = typo_descender != 0 ? typo_descender : -int(os2.win_descent());
            // Once either fallback applies, hhea's line gap is dropped: the typographic gap is
            // used when any typographic value is set, else 0.
            line_gap = typo_ascender != 0 || typo_descender != 0 ? typo_line_gap : 0;
        }
        m.ascender = float(ascender);
        m.descender = float(descender);
        m.line_gap = float(line_gap);
    }
    if (face.has(PostTable::TAG)) {
        m.underline_position = float(post.underline_position());
        m.underline_thickness = float(post.underline_thickness());
    } else {
        // Without a post table, a 1000-unit em gets an underline at -100 that is 50 thick.
        m.underline_position = -0.1f * upem;
        m.underline_thickness = 0.05f * upem;
    }
    if (has_os2) {
        m.strikeout_thickness = float(os2.strikeout_size());
        m.strikeout_position = float(os2.strikeout_position());
    } else {
        m.strikeout_position = 0.25f * upem;
        m.strikeout_thickness = 0.05f * upem;
    }
    return m;
}

VMetrics scale_vmetrics(const RawVMetrics& raw, float size) {
    // For example, size 12 and upem 1000 give s = 0.012, so a descender of -200 becomes a descent
    // of 2.4. The negations turn y-up positions into offsets on the downward y.
    float s = size / raw.units_per_em;
    return VMetrics{
        raw.ascender * s,          -raw.descender * s,         raw.line_gap * s,           -raw.underline_position * s,
        raw.underline_thickness * s, -raw.strikeout_position * s, raw.strikeout_thickness * s,
    };
}

namespace {

// The OS/2 table when it holds every field of its version; over no bytes
// when it is shorter (such a table is read as absent).
Os2Table complete_os2(const Face& face) {
    const Os2Table os2 = face.table<Os2Table>();
    const uint16_t version = os2.version();
    // These are the byte sizes each OS/2 version needs; a shorter table is replaced by one over no
    // bytes.
    const size_t size = version >= 5 ? 100 : version >= 2 ? 96 : version == 1 ? 86 : 78;
    return os2.bytes.size() >= size ? os2 : Os2Table{};
}

}  // namespace

DescriptorMetrics descriptor_metrics(const SharedFace& shared) {
    const Face& face = *shared.face;
    const float upem = float(face.units_per_em());
    const Os2Table os2 = complete_os2(face);
    const HheaTable hhea = face.table<HheaTable>();
    // A table of zeros in these fields is one without data.
    const bool has_os2 = os2.weight_class() || os2.width_class() || os2.first_char_index() || os2.last_char_index();
    DescriptorMetrics m;
    // Unlike raw_vmetrics, the typographic values are taken here at any OS/2 version.
    if (has_os2 && (os2.fs_selection() & Os2Table::USE_TYPO_METRICS)) {
        m.ascent = float(std::abs(int(os2.typo_ascender())));
        m.descent = float(-std::abs(int(os2.typo_descender())));
    } else if (hhea.major_version() == 1) {
        m.ascent = float(std::abs(int(hhea.ascender())));
        m.descent = float(-std::abs(int(hhea.descender())));
    } else {  // an hhea table of another version is read as absent
        // Floor rounds toward minus infinity, so upem 2048 gives 1638 and -410 (from -409.6).
        m.ascent = float(std::floor(double(upem) * 0.8));
        m.descent = float(std::floor(double(upem) * -0.2));
    }
    if (os2.version() >= 2 && (os2.x_height() || os2.cap_height())) {
        m.cap_height = float(os2.cap_height());
    } else {
        hb_position_t estimate = 0;
        // This path is taken when OS/2 is older than version 2 or gives neither an x height nor a
        // cap height.
        hb_ot_metrics_get_position_with_fallback(shared.hb.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &estimate);
        m.cap_height = float(estimate);
    }
    m.italic_angle = hb_style_get_value(shared.hb.get(), HB_STYLE_TAG_SLANT_ANGLE);
    // A non-finite slant is reported as an upright angle of 0.
    if (!std::isfinite(m.italic_angle)) m.italic_angle = 0;
    const HeadTable head = face.table<HeadTable>();
    m.bbox[0] = head.x_min(), m.bbox[1] = head.y_min(), m.bbox[2] = head.x_max(), m.bbox[3] = head.y_max();
    return m;
}

VMetrics font_vmetrics(const tessivor_core::FontData& font, float size) {
    const std::shared_ptr<const SharedFace> shared = shared_face(font);
    // The face is checked before its cached raw metrics are scaled.
    if (!shared->face) tessivor_core::internal_error("invalid font data");
    return scale_vmetrics(shared->vmetrics, size);
}

}  // namespace tessivor_text
