#include "render-pdf/fonts.hpp"

#include <hb-subset.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <span>

#include "base/bounds.hpp"
#include "base/error.hpp"
#include "base/format.hpp"
#include "render-pdf/glyph_text.hpp"
#include "render-pdf/syntax.hpp"
#include "text/cff.hpp"
#include "text/hb.hpp"
#include "text/sfnt.hpp"

namespace tessivor_render_pdf {

using tessivor_core::FontData;
using tessivor_text::CffGlyphKeys;
using tessivor_text::CffKeying;
using tessivor_text::cff_glyph_keys;
using tessivor_text::HbBlob;
using tessivor_text::HbFace;

namespace {

struct SubsetInputDestroy {
    void operator()(hb_subset_input_t* p) const { hb_subset_input_destroy(p); }
};
using SubsetInputPtr = std::unique_ptr<hb_subset_input_t, SubsetInputDestroy>;

std::string_view blob_bytes(hb_blob_t* blob) {
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    return {data ? data : "", data ? length : 0};
}

// A glyph outline as content-stream operators, in font units, and its bounds.
struct Outline final : tessivor_text::OutlineSink {
    std::string ops;
    tessivor_core::Bounds<float> bounds;
    float cx = 0, cy = 0;  // the current point

    void point(float x, float y) {
        bounds.add(x, y);
        append_number(ops, x);
        ops += ' ';
        append_number(ops, y);
        ops += ' ';
        cx = x, cy = y;
    }
    void move_to(float x, float y) override {
        point(x, y);
        ops += "m\n";
    }
    void line_to(float x, float y) override {
        point(x, y);
        ops += "l\n";
    }
    void quad_to(float qx, float qy, float x, float y) override {
        // The cubic with the same curve: controls 2/3 of the way to the quad's control.
        const auto third = [](float from, float control) { return float(from + (double(control) - from) * 2.0 / 3.0); };
        const float sx = cx, sy = cy;
        point(third(sx, qx), third(sy, qy));
        point(third(x, qx), third(y, qy));
        point(x, y);
        ops += "c\n";
    }
    void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) override {
        point(c1x, c1y);
        point(c2x, c2y);
        point(x, y);
        ops += "c\n";
    }
    void close() override { ops += "h\n"; }
};

// The face's PostScript name, reduced to characters every reader accepts in
// a name, of its first 127 bytes (without splitting a character).
std::string postscript_name(const tessivor_text::Face& face) {
    const std::string full = tessivor_text::face_info(face).post_script_name;
    size_t end = std::min<size_t>(full.size(), 127);
    while (end < full.size() && (uint8_t(full[end]) & 0xC0) == 0x80) --end;
    std::string name;
    for (const char c : std::string_view(full).substr(0, end)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.')
            name += c;
    }
    return name.empty() ? "Font" : name;
}

// Six capitals naming a subset, from the glyphs it holds.
std::string subset_tag(const std::vector<uint16_t>& glyphs, std::string_view name) {
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
    for (char c : name) mix(uint8_t(c));
    for (uint16_t g : glyphs) mix(uint8_t(g)), mix(uint8_t(g >> 8));
    std::string tag;
    for (int i = 0; i < 6; ++i, h /= 26) tag += char('A' + h % 26);
    return tag;
}

void append_numbers(std::string& out, std::initializer_list<float> values) {
    bool first = true;
    for (float v : values) {
        if (!first) out += ' ';
        append_number(out, v);
        first = false;
    }
}

// A box as x0 y0 x1 y1; an empty one as zeros.
void append_box(std::string& out, const tessivor_core::Bounds<float>& b) {
    if (b.empty())
        append_numbers(out, {0, 0, 0, 0});
    else
        append_numbers(out, {b.x0, b.y0, b.x1, b.y1});
}

// A ToUnicode map of codes of `bytes` bytes each.
std::string to_unicode_cmap(const std::vector<std::pair<uint16_t, std::string>>& entries, int bytes) {
    const std::string range = bytes == 2 ? "<0000> <FFFF>" : "<00> <FF>";
    std::string out =
        "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
        "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n" +
        range + "\nendcodespacerange\n";
    for (size_t i = 0; i < entries.size(); i += 100) {
        const size_t n = std::min<size_t>(100, entries.size() - i);
        out += std::to_string(n) + " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k) {
            const uint16_t code = entries[k].first;
            out += '<';
            tessivor_core::append_hex(out, code, 2 * bytes, tessivor_core::HexCase::Upper);
            out += "> <";
            append_utf16_hex(out, entries[k].second);
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    return out;
}

}  // namespace

struct PdfFont::Impl {
    enum class Kind { TrueType, Cff, Type3 };
    // Where one of a glyph's texts is shown: a font resource and a code in it.
    struct Slot {
        uint32_t chunk = 0;
        uint16_t code = 0;
    };
    struct Glyph {
        // The texts it stands for with their number of uses; once settled,
        // in the order of their slots, the first one the glyph's first entry.
        std::vector<std::pair<std::string, uint32_t>> texts;
        std::vector<Slot> slots;  // one per text, at least one
        float advance = 0;        // em
        float width = 0;          // as the font's widths say it: 1/1000 em, or font units for Type 3
    };
    // One font resource: for Type 0, the fonts share one descendant and
    // differ in their character maps only; for Type 3, up to 256 glyphs.
    struct Chunk {
        uint32_t object;
        std::string name;
        std::vector<std::pair<uint16_t, uint32_t>> entries;  // glyph and text index, in code order
        bool type3;
    };

    Resources& resources;
    // The face as read once for the process; it keeps the bytes alive.
    std::shared_ptr<const tessivor_text::SharedFace> shared;
    hb_font_t* hb_font;  // the shared face's: font units, default instance
    hb_face_t* face;
    Kind kind;
    unsigned upem;
    std::map<uint16_t, Glyph> glyphs;  // in glyph id order
    bool settled = false;
    HbBlob program;  // the subset font program of a Type 0 font
    std::deque<Chunk> chunks;  // stable: uses point at their names
    std::unordered_map<uint16_t, std::string> outlines;

    Impl(Resources& r, std::shared_ptr<const tessivor_text::SharedFace> s)
        : resources(r), shared(std::move(s)), hb_font(shared->hb.get()), face(hb_font_get_face(hb_font)) {}

    Chunk& new_chunk(bool type3) {
        const uint32_t id = resources.file().reserve();
        chunks.push_back(Chunk{id, resources.add_font(id), {}, type3});
        return chunks.back();
    }
    // Every text of the glyph its own code in Type 3 fonts, 256 to a font.
    void type3_slots(uint16_t id, Glyph& g) {
        g.slots.resize(std::max<size_t>(g.texts.size(), 1));
        for (size_t t = 0; t < g.slots.size(); ++t) {
            if (chunks.empty() || !chunks.back().type3 || chunks.back().entries.size() == 256) new_chunk(true);
            Chunk& chunk = chunks.back();
            g.slots[t] = {uint32_t(chunks.size() - 1), uint16_t(chunk.entries.size())};
            chunk.entries.emplace_back(id, uint32_t(t));
        }
    }

    struct Metrics {
        std::string name;  // subset tag + PostScript name
        tessivor_text::DescriptorMetrics face;  // font units
    };
    Metrics metrics() const;
    uint32_t descriptor(const Metrics& m, float scale, std::string_view program_key, uint32_t program) const;
    uint32_t cmap(const Chunk& chunk, int bytes) const;
    bool subset();
    void rank_texts();
    void finish_type0();
    void finish_type3();
};

PdfFont::PdfFont(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PdfFont::~PdfFont() = default;

std::unique_ptr<PdfFont> PdfFont::open(const FontData& font, Resources& resources) {
    std::shared_ptr<const tessivor_text::SharedFace> shared = tessivor_text::shared_face(font);
    if (!shared->face) return nullptr;
    const tessivor_text::Face* sfnt = &*shared->face;
    auto impl = std::make_unique<Impl>(resources, std::move(shared));
    impl->upem = sfnt->units_per_em();
    const auto cff = sfnt->table(tessivor_text::CFF_TAG);
    if (sfnt->has(tessivor_text::tag("glyf")))
        impl->kind = Impl::Kind::TrueType;
    else if (!cff.empty() && cff_glyph_keys(cff).keying != CffKeying::Unreadable)
        impl->kind = Impl::Kind::Cff;
    else
        impl->kind = Impl::Kind::Type3;
    return std::unique_ptr<PdfFont>(new PdfFont(std::move(impl)));
}

unsigned PdfFont::units_per_em() const { return impl_->upem; }

void PdfFont::note(uint16_t id, std::string_view text) {
    Impl& f = *impl_;
    if (f.settled) tessivor_core::internal_error("PDF glyph noted after its font was settled");
    auto& texts = f.glyphs[id].texts;
    if (text.empty() || text.size() > MAX_MAPPED_TEXT) return;  // shown through ActualText
    const auto it = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.first == text; });
    if (it != texts.end())
        ++it->second;
    else
        texts.emplace_back(text, 1);
}

// A glyph's first entry goes to the text most of its uses stand for, before
// any text of default-ignorable characters only; ties keep the first seen.
void PdfFont::Impl::rank_texts() {
    for (auto& [id, g] : glyphs) {
        std::stable_sort(g.texts.begin(), g.texts.end(), [](const auto& a, const auto& b) {
            const bool ia = ignorable_text(a.first), ib = ignorable_text(b.first);
            return ia != ib ? ib : a.second > b.second;
        });
    }
}

// The program subset to the noted glyphs and renumbered (the .notdef outline
// stays: it is what a character without a glyph shows), and each glyph's
// code in it. False when the face cannot be subset.
bool PdfFont::Impl::subset() {
    SubsetInputPtr input(hb_subset_input_create_or_fail());
    if (!input) return false;
    hb_set_t* keep = hb_subset_input_glyph_set(input.get());
    hb_set_add(keep, 0);
    for (const auto& [id, g] : glyphs) hb_set_add(keep, id);
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    // Layout tables are of no use in a PDF.
    hb_set_t* drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                         HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'), HB_TAG('M', 'A', 'T', 'H'),
                         HB_TAG('k', 'e', 'r', 'n'), HB_TAG('D', 'S', 'I', 'G')})
        hb_set_add(drop, tag);
    hb_set_clear(hb_subset_input_set(input.get(), HB_SUBSET_SETS_LAYOUT_FEATURE_TAG));
    std::unique_ptr<hb_subset_plan_t, tessivor_text::HbDestroy<hb_subset_plan_t, hb_subset_plan_destroy>> plan(
        hb_subset_plan_create_or_fail(face, input.get()));
    if (!plan) return false;
    HbFace result(hb_subset_plan_execute_or_fail(plan.get()));
    if (!result) return false;
    const hb_map_t* old_to_new = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
    std::vector<uint16_t> cids;  // a CID-keyed program shows its glyphs by the CIDs of its charset
    if (kind == Kind::Cff) {
        program = HbBlob(hb_face_reference_table(result.get(), HB_TAG('C', 'F', 'F', ' ')));
        const std::string_view bytes = blob_bytes(program.get());
        CffGlyphKeys keys = cff_glyph_keys({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
        if (keys.keying == CffKeying::Unreadable) return false;
        cids = std::move(keys.cids);
    } else {
        program = HbBlob(hb_face_reference_blob(result.get()));
    }
    if (blob_bytes(program.get()).empty()) return false;
    for (auto& [id, g] : glyphs) {
        const hb_codepoint_t gid = hb_map_get(old_to_new, id);
        if (gid == HB_MAP_VALUE_INVALID || gid > 0xFFFF) return false;
        const uint16_t code = cids.empty() ? uint16_t(gid) : gid < cids.size() ? cids[gid] : 0;
        g.slots.assign(std::max<size_t>(g.texts.size(), 1), Slot{0, code});
    }
    return true;
}

void PdfFont::settle() {
    Impl& f = *impl_;
    if (f.settled) return;
    f.settled = true;
    f.rank_texts();
    if (f.kind != Impl::Kind::Type3 && !f.subset()) f.kind = Impl::Kind::Type3;
    // The .notdef glyph, which a character without a glyph shows, is shown
    // from Type 3 fonts of its own, drawn from its outline: no text operator
    // shows .notdef itself (tagged files may not), and readers still take
    // each of its texts from a character map.
    const auto in_type3 = [&](uint16_t id) { return f.kind == Impl::Kind::Type3 || id == 0; };
    for (auto& [id, g] : f.glyphs) {
        const double units = hb_font_get_glyph_h_advance(f.hb_font, id);
        g.width = float(in_type3(id) ? units : units * 1000.0 / f.upem);
        g.advance = float(units / f.upem);
    }
    // Type 0: one font per rank of text; the first holds every glyph.
    size_t ranks = 0;
    for (const auto& [id, g] : f.glyphs)
        if (!in_type3(id)) ranks = std::max(ranks, g.slots.size());
    for (size_t r = 0; r < ranks; ++r) f.new_chunk(false);
    for (auto& [id, g] : f.glyphs) {
        if (in_type3(id)) {
            f.type3_slots(id, g);
            continue;
        }
        for (size_t t = 0; t < g.slots.size(); ++t) {
            g.slots[t].chunk = uint32_t(t);
            f.chunks[t].entries.emplace_back(id, uint32_t(t));
        }
    }
    for (Impl::Chunk& chunk : f.chunks) {
        if (chunk.type3) continue;
        std::sort(chunk.entries.begin(), chunk.entries.end(), [&](const auto& a, const auto& b) {
            return f.glyphs.at(a.first).slots[0].code < f.glyphs.at(b.first).slots[0].code;
        });
    }
}

GlyphUse PdfFont::use(uint16_t id, std::string_view text) {
    Impl& f = *impl_;
    if (!f.settled) settle();
    const auto found = f.glyphs.find(id);
    if (found == f.glyphs.end()) tessivor_core::internal_error("PDF glyph drawn without being noted");
    const Impl::Glyph& g = found->second;
    // A text the map cannot hold is shown in the glyph's first slot, with an ActualText span.
    size_t t = 0;
    while (t < g.texts.size() && g.texts[t].first != text) ++t;
    const bool actual = t == g.texts.size();
    const Impl::Slot slot = g.slots[actual ? 0 : t];
    const Impl::Chunk& chunk = f.chunks[slot.chunk];
    return GlyphUse{&chunk.name, slot.code, !chunk.type3, g.advance, actual, text};
}

const std::string& PdfFont::outline(uint16_t id) {
    Impl& f = *impl_;
    const auto [it, added] = f.outlines.try_emplace(id);
    if (added) {
        Outline o;
        tessivor_text::draw_glyph(f.hb_font, id, o);
        it->second = std::move(o.ops);
    }
    return it->second;
}

PdfFont::Impl::Metrics PdfFont::Impl::metrics() const {
    std::vector<uint16_t> used;
    for (const auto& [id, g] : glyphs) used.push_back(id);
    const std::string name = postscript_name(*shared->face);
    return Metrics{subset_tag(used, name) + "+" + name,
                   tessivor_text::descriptor_metrics(*shared)};
}

uint32_t PdfFont::Impl::descriptor(const Metrics& m, float scale, std::string_view program_key,
                                   uint32_t program) const {
    std::string d = "<</Type/FontDescriptor/FontName";
    append_name(d, m.name);
    d += "/Flags " + std::to_string(m.face.italic_angle != 0 ? 4 + 64 : 4) + "/FontBBox[";
    append_numbers(d, {m.face.bbox[0] * scale, m.face.bbox[1] * scale, m.face.bbox[2] * scale, m.face.bbox[3] * scale});
    d += "]/ItalicAngle ";
    append_number(d, m.face.italic_angle);
    d += "/Ascent ";
    append_number(d, m.face.ascent * scale);
    d += "/Descent ";
    append_number(d, m.face.descent * scale);
    d += "/CapHeight ";
    append_number(d, m.face.cap_height * scale);
    d += "/StemV 80";
    if (program) d += std::string(program_key) + ' ' + ref(program);
    d += ">>";
    return resources.file().add(std::move(d));
}

uint32_t PdfFont::Impl::cmap(const Chunk& chunk, int bytes) const {
    std::vector<std::pair<uint16_t, std::string>> entries;
    for (const auto& [id, t] : chunk.entries) {
        const Glyph& g = glyphs.at(id);
        if (t < g.texts.size()) entries.emplace_back(g.slots[t].code, g.texts[t].first);
    }
    std::sort(entries.begin(), entries.end());
    return resources.file().add_stream("", to_unicode_cmap(entries, bytes), BINARY_LEVEL);
}

void PdfFont::Impl::finish_type0() {
    if (std::none_of(chunks.begin(), chunks.end(), [](const Chunk& c) { return !c.type3; })) return;
    PdfFile& file = resources.file();
    const Metrics m = metrics();
    const std::string_view bytes = blob_bytes(program.get());
    const uint32_t font_file =
        kind == Kind::Cff ? file.add_stream("/Subtype/CIDFontType0C", bytes, BINARY_LEVEL)
                          : file.add_stream("/Length1 " + std::to_string(bytes.size()), bytes, BINARY_LEVEL);
    const float scale = 1000.0f / float(upem);
    const uint32_t desc = descriptor(m, scale, kind == Kind::Cff ? "/FontFile3" : "/FontFile2", font_file);

    // Widths by code, in runs of consecutive codes.
    std::vector<std::pair<uint16_t, float>> by_code;
    for (const auto& [id, g] : glyphs)
        if (!chunks[g.slots[0].chunk].type3) by_code.emplace_back(g.slots[0].code, g.width);
    std::sort(by_code.begin(), by_code.end());
    std::string widths = "[";
    for (size_t i = 0; i < by_code.size();) {
        size_t j = i + 1;
        while (j < by_code.size() && by_code[j].first == by_code[j - 1].first + 1) ++j;
        widths += std::to_string(by_code[i].first) + "[";
        for (size_t k = i; k < j; ++k) {
            if (k > i) widths += ' ';
            append_number(widths, by_code[k].second);
        }
        widths += "]";
        i = j;
    }
    widths += "]";
    std::string cid = "<</Type/Font/Subtype/";
    cid += kind == Kind::Cff ? "CIDFontType0" : "CIDFontType2";
    cid += "/BaseFont";
    append_name(cid, m.name);
    cid += "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor " + ref(desc);
    cid += "/W" + widths;
    if (kind == Kind::TrueType) cid += "/CIDToGIDMap/Identity";
    cid += ">>";
    const uint32_t descendant = file.add(std::move(cid));

    for (const Chunk& chunk : chunks) {
        if (chunk.type3) continue;
        std::string type0 = "<</Type/Font/Subtype/Type0/BaseFont";
        append_name(type0, m.name);
        type0 += "/Encoding/Identity-H/DescendantFonts[" + ref(descendant) + "]/ToUnicode " + ref(cmap(chunk, 2));
        type0 += ">>";
        file.set(chunk.object, std::move(type0));
    }
}

void PdfFont::Impl::finish_type3() {
    if (std::none_of(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.type3; })) return;
    PdfFile& file = resources.file();
    const Metrics m = metrics();
    const uint32_t desc = descriptor(m, 1.0f, "", 0);
    std::string matrix;
    append_numbers(matrix, {float(1.0 / upem), 0, 0, float(1.0 / upem), 0, 0});
    struct Proc {
        uint32_t object;
        Outline outline;  // for its bounds
    };
    std::unordered_map<uint16_t, Proc> procs_of;  // a glyph's procedure, shared by its codes
    for (const Chunk& chunk : chunks) {
        if (!chunk.type3) continue;
        std::string procs, differences, widths;
        tessivor_core::Bounds<float> box;
        for (const auto& [id, t] : chunk.entries) {
            const Glyph& g = glyphs.at(id);
            auto [it, added] = procs_of.try_emplace(id);
            const Outline& o = it->second.outline;
            if (added) {
                tessivor_text::draw_glyph(hb_font, id, it->second.outline);
                // d0, not d1: readers keep a d1 glyph as a bitmap drawn
                // once and stamped at rounded device positions (poppler at
                // whole pixels), up to half a pixel from where its outline
                // lies; a d0 glyph is filled from its outline where it is.
                std::string proc;
                append_numbers(proc, {g.width, 0});
                proc += " d0\n" + o.ops;
                if (!o.bounds.empty()) proc += "f\n";
                it->second.object = file.add_stream("", proc, BINARY_LEVEL);
            }
            // A glyph shown for a second text in the same font needs a second
            // name; the .notdef outline is named for what it draws. The second
            // name is a variant ("g12.1"), not a ligature ("g12_1"): readers
            // take an underscore as joining glyph names and warn about a part
            // they cannot read, such as "box".
            const std::string glyph_name =
                (id == 0 ? std::string("box") : "g" + std::to_string(id)) + (t ? "." + std::to_string(t) : "");
            procs += '/' + glyph_name + ' ' + ref(it->second.object);
            differences += '/' + glyph_name;
            if (!widths.empty()) widths += ' ';
            append_number(widths, g.width);
            box.add(o.bounds);
        }
        std::string font = "<</Type/Font/Subtype/Type3/FontBBox[";
        append_box(font, box);
        font += "]/FontMatrix[" + matrix + "]/CharProcs<<" + procs + ">>/Encoding<</Type/Encoding/Differences[0" +
                differences + "]>>/FirstChar 0/LastChar " + std::to_string(chunk.entries.size() - 1) + "/Widths[" +
                widths + "]/Resources<<>>/FontDescriptor " + ref(desc) + "/ToUnicode " + ref(cmap(chunk, 1)) + ">>";
        file.set(chunk.object, std::move(font));
    }
}

void PdfFont::finish() {
    settle();
    impl_->finish_type0();
    impl_->finish_type3();
}

}  // namespace tessivor_render_pdf
