#include "render-pdf/glyph_text.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace tessivor_render_pdf {

using tessivor_core::append_utf8;
using tessivor_core::utf8_next;
using tessivor_core::Utf8Policy;

namespace {

// The next character of a text as a reader should get it: control
// characters, which draw the missing-glyph box, what is not a Unicode scalar
// value, and U+FFFE and U+FFFF (which readers take for a byte-order mark or
// for no character) read as U+FFFD.
char32_t reader_char(std::string_view utf8, size_t& i) {
    const char32_t c = utf8_next(utf8, i, Utf8Policy::Substitute);
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    return control || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF ? 0xFFFD : c;
}

// Spaces only.
bool blank(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const char32_t c = utf8_next(utf8, i, Utf8Policy::Substitute);
        const bool space = c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
                           c == 0x205F || c == 0x3000;
        if (!space) return false;
    }
    return true;
}

// Moves the text of each hidden glyph to the glyph before it, or, after a
// space or before every other glyph, to the glyph after it. `texts` are the
// glyphs' texts in order, none empty. Nothing moves when every glyph is
// hidden: there is no glyph to read them with.
void fold_hidden(std::span<std::string* const> texts, const std::vector<bool>& hidden) {
    if (std::find(hidden.begin(), hidden.end(), false) == hidden.end()) return;
    std::string pending;             // hidden texts waiting for the next glyph
    size_t before = texts.size();    // the last glyph with text of its own
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string& t = *texts[i];
        if (!hidden[i]) {
            t.insert(0, pending);
            pending.clear();
            before = i;
        } else {
            if (before < texts.size() && !blank(*texts[before]))
                *texts[before] += t;
            else
                pending += t;
            t.clear();
        }
    }
    *texts[before] += pending;
}

}  // namespace

std::vector<GlyphText> glyph_texts(std::span<const PdfGlyph> glyphs, std::string_view text) {
    std::vector<GlyphText> out(glyphs.size());
    const auto start = [&](size_t i) { return std::min<size_t>(glyphs[i].text_start, text.size()); };
    const auto end = [&](size_t i) {
        return std::min<size_t>(std::max<size_t>(glyphs[i].text_end, start(i)), text.size());
    };
    for (size_t i = 0; i < glyphs.size();) {
        size_t j = i + 1, stop = end(i);
        for (; j < glyphs.size() && start(j) == start(i); ++j) stop = std::max(stop, end(j));
        const std::string_view cluster = text.substr(start(i), stop - start(i));
        const size_t last = j - 1 - i;
        for (size_t at = 0, k = 0; at < cluster.size(); ++k)
            append_utf8(out[i + std::min(k, last)].text, reader_char(cluster, at));
        i = j;
    }
    // A default-ignorable character that the shaper hid (a glyph without
    // advance standing for a soft hyphen, a zero-width space or joiner) reads
    // with a neighbour: shown on its own, or with a blank glyph, it is shown
    // without ink, in a font of its own when its glyph shows other text
    // elsewhere, and some readers drop it there.
    std::vector<std::string*> texts;
    std::vector<bool> hidden;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (out[i].text.empty()) continue;
        texts.push_back(&out[i].text);
        hidden.push_back(glyphs[i].x_advance == 0 && ignorable_text(out[i].text));
    }
    fold_hidden(texts, hidden);
    for (size_t i = 0; i < glyphs.size(); ++i)
        out[i].outline = out[i].text.empty() && glyphs[i].x_advance == 0;
    return out;
}

std::vector<std::vector<GlyphText>> run_texts(std::span<const RunGlyphs> runs) {
    std::vector<std::vector<GlyphText>> out;
    out.reserve(runs.size());
    for (const RunGlyphs& run : runs) out.push_back(glyph_texts(run.glyphs, run.text));
    // Hidden: the glyphs without advance that open a run of another face
    // than the run before; in the first run, only where the whole run is such
    // glyphs and the next run has another face (they lean on the glyph after
    // them).
    std::vector<std::string*> texts;
    std::vector<bool> hidden;
    const void* face_before = nullptr;  // of the last run with glyphs
    bool first = true;
    for (size_t r = 0; r < runs.size(); ++r) {
        const RunGlyphs& run = runs[r];
        if (run.glyphs.empty()) continue;
        bool leaning = face_before != run.face;
        if (first) {
            const auto has_advance = [](const PdfGlyph& g) { return g.x_advance != 0; };
            const auto next = std::find_if(runs.begin() + ptrdiff_t(r) + 1, runs.end(),
                                           [](const RunGlyphs& n) { return !n.glyphs.empty(); });
            leaning = std::none_of(run.glyphs.begin(), run.glyphs.end(), has_advance) && next != runs.end() &&
                      next->face != run.face;
        }
        for (size_t i = 0; i < run.glyphs.size(); ++i) {
            leaning = leaning && run.glyphs[i].x_advance == 0;
            if (out[r][i].text.empty()) continue;
            texts.push_back(&out[r][i].text);
            hidden.push_back(leaning);
        }
        face_before = run.face;
        first = false;
    }
    fold_hidden(texts, hidden);
    for (size_t r = 0; r < runs.size(); ++r)
        for (size_t i = 0; i < runs[r].glyphs.size(); ++i)
            out[r][i].outline = out[r][i].text.empty() && runs[r].glyphs[i].x_advance == 0;
    return out;
}

bool default_ignorable(char32_t c) {
    static constexpr char32_t RANGES[][2] = {
        {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
        {0x180B, 0x180F}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
        {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const auto& [first, last] : RANGES)
        if (c >= first && c <= last) return true;
    return false;
}

bool ignorable_text(std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();)
        if (!default_ignorable(utf8_next(utf8, i, Utf8Policy::Substitute))) return false;
    return true;
}

}  // namespace tessivor_render_pdf
