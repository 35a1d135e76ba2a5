#include "text/metrics.hpp"

#include <map>
#include <mutex>

#include "core/error.hpp"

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
    bool use_typo = has_os2 && os2.version() >= 4 && (os2.fs_selection() & Os2Table::USE_TYPO_METRICS);
    if (use_typo) {
        m.ascender = float(typo_ascender);
        m.descender = float(typo_descender);
        m.line_gap = float(typo_line_gap);
    } else {
        int ascender = hhea.ascender(), descender = hhea.descender(), line_gap = hhea.line_gap();
        if (ascender == 0 || descender == 0) {
            // Fonts with empty hhea values: the OS/2 typographic, else the
            // Windows values (all 0 without an OS/2 table).
            if (ascender == 0) ascender = typo_ascender != 0 ? typo_ascender : int(os2.win_ascent());
            if (descender == 0) descender = typo_descender != 0 ? typo_descender : -int(os2.win_descent());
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
    float s = size / raw.units_per_em;
    return VMetrics{
        raw.ascender * s,          -raw.descender * s,         raw.line_gap * s,           -raw.underline_position * s,
        raw.underline_thickness * s, -raw.strikeout_position * s, raw.strikeout_thickness * s,
    };
}

namespace {

// Keyed by the font buffer's address; the entry's handle keeps that buffer
// (and so its address) alive.
struct RawVMetricsCache {
    std::mutex lock;
    std::map<const void*, std::pair<tessivor_core::SharedBytes, RawVMetrics>> entries;
};

RawVMetricsCache& raw_vmetrics_cache() {
    static RawVMetricsCache CACHE;
    return CACHE;
}

}  // namespace

VMetrics font_vmetrics(const tessivor_core::FontData& font, float size) {
    RawVMetricsCache& cache = raw_vmetrics_cache();
    std::lock_guard hold(cache.lock);
    auto it = cache.entries.find(font.identity());
    if (it == cache.entries.end()) {
        std::optional<Face> face = font.data ? parse_face(*font.data, font.index) : std::nullopt;
        if (!face) tessivor_core::internal_error("invalid font data");
        it = cache.entries.emplace(font.identity(), std::pair{font.data, raw_vmetrics(*face)}).first;
    }
    return scale_vmetrics(it->second.second, size);
}

}  // namespace tessivor_text
