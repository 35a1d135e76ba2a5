/*
 * Holds the process-wide font settings and caches: the sans-serif family list, the body faces
 * resolved from it, the math font-set switch and the fallback chain. A body face comes from the
 * host database by trying each preferred family in order, and falls back to built-in Liberation
 * Sans copies. resolve_body and body_faces fill one cache keyed by bold and italic, and
 * set_sans_serif empties it so the next call resolves again. Each setting has its own mutex, and
 * body-cache code reads the family list while holding the body lock, so that lock order must be
 * kept.
 */
#include "text/font_state.hpp"

#include <array>
#include <map>
#include <mutex>

#include "text/builtin_fonts.hpp"

namespace tessivor_text {

namespace {

struct FaceStyle {
    bool bold = false;
    bool italic = false;
    // The defaulted comparison gives std::map its key order: bold first, then italic.
    auto operator<=>(const FaceStyle&) const = default;
};

struct SansSerif {
    std::mutex lock;
    std::optional<std::vector<std::string>> families;  // absent: the default list
};
SansSerif SANS_SERIF;

// Taken before SANS_SERIF, never after it.
struct BodyCache {
    std::mutex lock;
    std::optional<std::map<FaceStyle, ResolvedFace>> faces;
};
BodyCache BODY_CACHE;

struct MathFontset {
    std::mutex lock;
    bool stix = false;
};
MathFontset MATH_FONTSET;

std::vector<std::string> sans_serif_list() {
    std::lock_guard hold(SANS_SERIF.lock);
    return SANS_SERIF.families ? *SANS_SERIF.families : default_sans_serif();
}

const char* last_resort_name(bool bold, bool italic) {
    static const char* names[4] = {"LiberationSans-Regular", "LiberationSans-Italic", "LiberationSans-Bold",
                                   "LiberationSans-BoldItalic"};
    // Index is bold*2 + italic, so bold upright gives 2, "LiberationSans-Bold"; LAST_RESORT and
    // its fill loop use the same layout.
    return names[int(bold) * 2 + int(italic)];
}

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

const FontDatabase& font_db() {
    static const FontDatabase DB =
        build_font_database(FontEnv::from_process());
    return DB;
}

std::vector<std::string> default_sans_serif() { return {"Arial", "Helvetica", "Liberation Sans"}; }

ResolvedFace resolve_from_host(const std::vector<std::string>& families, bool bold, bool italic) {
    const FontDatabase& db = font_db();
    for (const std::string& family : families) {
        const FaceRecord* record =
            query_family(db, family, bold ? 700 : 400, 5, italic ? FontStyle::Italic : FontStyle::Normal);
        // A family with no face, or whose file cannot be read whole now, passes to the next
        // family.
        if (!record) continue;
        std::optional<FontData> font = load_host_face(*record);
        if (!font) continue;
        const std::vector<std::string>& names = record->info.families;
        // Reports the face's own first family name, or the requested name when the record lists
        // none.
        return ResolvedFace{names.empty() ? family : names.front(), record->info.post_script_name, std::move(*font)};
    }
    // One copy per style for the life of the process, like any other face.
    static const std::array<FontData, 4> LAST_RESORT = [] {
        std::array<FontData, 4> faces;
        for (int k = 0; k < 4; ++k) {
            // k runs 0 to 3; for example, k = 3 gives bold italic.
            std::span<const uint8_t> bytes = liberation_sans_bytes(k >= 2, k % 2 == 1);
            faces[k] = FontData::copy_of(bytes.data(), bytes.size(), 0);
        }
        return faces;
    }();
    return ResolvedFace{"Liberation Sans", last_resort_name(bold, italic), LAST_RESORT[int(bold) * 2 + int(italic)]};
}

ResolvedFace resolve_body(bool bold, bool italic) {
    std::lock_guard hold(BODY_CACHE.lock);
    // After set_sans_serif resets the cache, it is recreated empty here.
    if (!BODY_CACHE.faces) BODY_CACHE.faces.emplace();
    FaceStyle key{bold, italic};
    auto it = BODY_CACHE.faces->find(key);
    if (it != BODY_CACHE.faces->end()) return it->second;
    // sans_serif_list takes the sans-serif lock while the body lock is held, the order every
    // caller keeps.
    ResolvedFace face = resolve_from_host(sans_serif_list(), bold, italic);
    BODY_CACHE.faces->emplace(key, face);
    return face;
}

std::array<FontData, 4> body_faces() {
    std::lock_guard hold(BODY_CACHE.lock);
    if (!BODY_CACHE.faces) BODY_CACHE.faces.emplace();
    auto& faces = *BODY_CACHE.faces;
    static constexpr FaceStyle styles[4] = {{false, false}, {true, false}, {false, true}, {true, true}};
    // Only missing styles are resolved, all from one copy of the family list.
    if (faces.size() < 4) {
        std::vector<std::string> families = sans_serif_list();
        for (FaceStyle s : styles)
            if (!faces.contains(s)) faces.emplace(s, resolve_from_host(families, s.bold, s.italic));
    }
    // Every style is present by now, so at() finds each; the order is regular, bold, italic, bold
    // italic.
    return {faces.at(styles[0]).font, faces.at(styles[1]).font, faces.at(styles[2]).font, faces.at(styles[3]).font};
}

void set_sans_serif(std::vector<std::string> families) {
    {
        std::lock_guard hold(SANS_SERIF.lock);
        if (families.empty())
            SANS_SERIF.families.reset();
        else
            SANS_SERIF.families = std::move(families);
    }
    // The sans-serif lock is released first, so the two locks are never held together here.
    std::lock_guard hold(BODY_CACHE.lock);
    BODY_CACHE.faces.reset();
}

std::vector<std::string> get_sans_serif() { return sans_serif_list(); }

void set_math_fontset_stix(bool stix) {
    std::lock_guard hold(MATH_FONTSET.lock);
    MATH_FONTSET.stix = stix;
}

bool math_fontset_stix() {
    std::lock_guard hold(MATH_FONTSET.lock);
    return MATH_FONTSET.stix;
}

const FontData& math_font() {
    return math_fontset_stix() ? stix_math_font() : fira_math_font();
}

FontData font_for_kind(std::string_view selector) {
    if (selector == "math") return math_font();
    if (selector == "body") return resolve_body(false, false).font;
    // Styles come from substrings: "bold-italic" gives bold italic, and a selector with neither
    // substring gives regular.
    return resolve_body(selector_bold(selector), selector_italic(selector)).font;
}

// Built once, at first use, from the math face current then: a later change
// of the math font set leaves the chain as it is (the math typesetter is
// handed the current math face apart from it). The static's initialisation
// makes the first use safe from several threads.
const std::vector<FontData>& fallback_faces() {
    static const std::vector<FontData> FALLBACK_FACES = [] {
        // The math face comes first, then each listed family at regular weight, in order, skipping
        // any that is absent or unreadable.
        std::vector<FontData> faces = {math_font()};
        const FontDatabase& db = font_db();
        for (const char* family : {"DejaVu Sans", "Noto Sans Symbols 2", "Noto Sans Symbols", "Noto Sans Math",
                                   "Segoe UI Symbol", "Symbola", "FreeSerif", "Noto Sans CJK JP", "Noto Sans",
                                   "Arial Unicode MS"}) {
            const FaceRecord* record = query_family(db, family, 400);
            if (!record) continue;
            if (std::optional<FontData> font = load_host_face(*record)) faces.push_back(std::move(*font));
        }
        return faces;
    }();
    return FALLBACK_FACES;
}

bool selector_bold(std::string_view selector) { return has(selector, "bold"); }

// Plain substring matching, so "semibold" also counts as bold in selector_bold.
bool selector_italic(std::string_view selector) { return has(selector, "italic") || has(selector, "oblique"); }

}  // namespace tessivor_text
