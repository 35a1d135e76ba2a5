#include "render-pdf/fonts.hpp"

#include <hb-ot.h>
#include <hb-subset.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <span>

#include "render-pdf/cff.hpp"
#include "render-pdf/syntax.hpp"
#include "text/hb.hpp"
#include "text/sfnt.hpp"

namespace tessivor_render_pdf {

using tessivor_core::FontData;
using tessivor_text::HbBlob;
using tessivor_text::HbFace;
using tessivor_text::HbFont;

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
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float cx = 0, cy = 0;  // the current point
    bool any = false;

    void point(float x, float y) {
        if (!any) x0 = x1 = x, y0 = y1 = y;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        any = true;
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

// The PostScript name, reduced to characters every reader accepts in a name.
std::string postscript_name(hb_face_t* face) {
    char buf[128];
    unsigned size = sizeof buf;
    hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, buf);
    std::string name;
    for (size_t i = 0; i < size && buf[i]; ++i) {
        const char c = buf[i];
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

// A ToUnicode map of codes of `bytes` bytes each.
std::string to_unicode_cmap(const std::vector<std::pair<uint16_t, std::string>>& entries, int bytes) {
    const std::string range = bytes == 2 ? "<0000> <FFFF>" : "<00> <FF>";
    std::string out =
        "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
        "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n" +
        range + "\nendcodespacerange\n";
    static constexpr char HEX[] = "0123456789ABCDEF";
    for (size_t i = 0; i < entries.size(); i += 100) {
        const size_t n = std::min<size_t>(100, entries.size() - i);
        out += std::to_string(n) + " beginbfchar\n";
        for (size_t k = i; k < i + n; ++k) {
            const uint16_t code = entries[k].first;
            out += '<';
            if (bytes == 2) out += HEX[code >> 12], out += HEX[(code >> 8) & 15];
            out += HEX[(code >> 4) & 15];
            out += HEX[code & 15];
            out += "> <";
            append_utf16_hex(out, entries[k].second);
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    return out;
}

// Texts longer than this go into ActualText spans rather than the map.
constexpr size_t MAX_MAPPED_TEXT = 64;

}  // namespace

struct PdfFont::Impl {
    enum class Kind { TrueType, Cff, Type3 };
    struct Glyph {
        uint16_t code = 0;
        uint32_t chunk = 0;  // Type 3 font holding it
        float advance = 0;   // em
        float width = 0;     // as the font's widths say it: 1/1000 em, or font units for Type 3
        bool mapped = false;
        std::string text;  // its entry in the ToUnicode map, when mapped
    };
    struct Chunk {  // one Type 3 font, or the one Type 0 font
        uint32_t object;
        std::string name;
        std::vector<uint16_t> glyphs;  // in code order
    };

    FontData font;
    Resources& resources;
    HbFace face;     // keeps the bytes alive
    HbFont hb_font;  // font units, default instance
    Kind kind;
    unsigned upem;
    float bbox[4];  // font units, from the head table
    std::vector<uint16_t> cids;  // a CID-keyed CFF's CID of each glyph id: the code that shows it
    std::unordered_map<uint16_t, Glyph> glyphs;
    std::deque<Chunk> chunks;  // stable: uses point at their names

    Impl(FontData f, Resources& r) : font(std::move(f)), resources(r) {}

    Chunk& new_chunk() {
        const uint32_t id = resources.file().reserve();
        chunks.push_back(Chunk{id, resources.add_font(id), {}});
        return chunks.back();
    }

    struct Metrics {
        std::string name;  // subset tag + PostScript name
        float bbox[4];     // font units
        float ascent, descent, cap_height, italic_angle;
    };
    Metrics metrics(const std::vector<uint16_t>& used) const;
    uint32_t descriptor(const Metrics& m, float scale, std::string_view program_key, uint32_t program) const;
    uint32_t cmap(const Chunk& chunk, int bytes) const;
    void finish_type0();
    void finish_type3();
};

PdfFont::PdfFont(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PdfFont::~PdfFont() = default;

std::unique_ptr<PdfFont> PdfFont::open(const FontData& font, Resources& resources) {
    if (!font.data) return nullptr;
    const std::optional<tessivor_text::Face> sfnt = tessivor_text::parse_face(*font.data, font.index);
    if (!sfnt) return nullptr;
    auto impl = std::make_unique<Impl>(font, resources);
    impl->face = tessivor_text::open_face(font);
    impl->hb_font = HbFont(hb_font_create(impl->face.get()));
    impl->upem = sfnt->units_per_em();
    const auto head = sfnt->table<tessivor_text::HeadTable>();
    impl->bbox[0] = head.x_min(), impl->bbox[1] = head.y_min(), impl->bbox[2] = head.x_max(), impl->bbox[3] = head.y_max();
    const auto cff = sfnt->table(tessivor_text::tag("CFF "));
    CffGlyphKeys keys;
    if (!cff.empty()) keys = cff_glyph_keys(cff);
    if (sfnt->has(tessivor_text::tag("glyf"))) {
        impl->kind = Impl::Kind::TrueType;
    } else if (!cff.empty() && keys.keying != CffKeying::Unreadable) {
        impl->kind = Impl::Kind::Cff;
        impl->cids = std::move(keys.cids);
    } else {
        impl->kind = Impl::Kind::Type3;
    }
    if (impl->kind != Impl::Kind::Type3) impl->new_chunk();
    return std::unique_ptr<PdfFont>(new PdfFont(std::move(impl)));
}

GlyphUse PdfFont::use(uint16_t id, std::string_view text) {
    Impl& f = *impl_;
    const auto [it, added] = f.glyphs.try_emplace(id);
    Impl::Glyph& g = it->second;
    if (added) {
        const double units = hb_font_get_glyph_h_advance(f.hb_font.get(), id);
        if (f.kind == Impl::Kind::Type3) {
            if (f.chunks.empty() || f.chunks.back().glyphs.size() == 256) f.new_chunk();
            g.chunk = uint32_t(f.chunks.size() - 1);
            g.code = uint16_t(f.chunks.back().glyphs.size());
            f.chunks.back().glyphs.push_back(id);
            g.width = float(units);
            g.advance = float(units / f.upem);
        } else {
            g.code = f.cids.empty() ? id : id < f.cids.size() ? f.cids[id] : 0;
            f.chunks.front().glyphs.push_back(id);
            g.width = float(units * 1000.0 / f.upem);
            g.advance = g.width / 1000.0f;
        }
    }
    if (!g.mapped && !text.empty() && text.size() <= MAX_MAPPED_TEXT) {
        g.text = text;
        g.mapped = true;
    }
    const bool actual = !g.mapped || g.text != text;
    return GlyphUse{&f.chunks[g.chunk].name, g.code, f.kind != Impl::Kind::Type3, g.advance, actual, text};
}

PdfFont::Impl::Metrics PdfFont::Impl::metrics(const std::vector<uint16_t>& used) const {
    Metrics m{};
    m.name = subset_tag(used, postscript_name(face.get())) + "+" + postscript_name(face.get());
    std::copy(bbox, bbox + 4, m.bbox);
    hb_position_t v = 0;
    hb_ot_metrics_get_position_with_fallback(hb_font.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &v);
    m.ascent = float(v);
    hb_ot_metrics_get_position_with_fallback(hb_font.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &v);
    m.descent = float(v);
    hb_ot_metrics_get_position_with_fallback(hb_font.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &v);
    m.cap_height = float(v);
    m.italic_angle = hb_style_get_value(hb_font.get(), HB_STYLE_TAG_SLANT_ANGLE);
    if (!std::isfinite(m.italic_angle)) m.italic_angle = 0;
    return m;
}

uint32_t PdfFont::Impl::descriptor(const Metrics& m, float scale, std::string_view program_key,
                                   uint32_t program) const {
    std::string d = "<</Type/FontDescriptor/FontName";
    append_name(d, m.name);
    d += "/Flags " + std::to_string(m.italic_angle != 0 ? 4 + 64 : 4) + "/FontBBox[";
    append_numbers(d, {m.bbox[0] * scale, m.bbox[1] * scale, m.bbox[2] * scale, m.bbox[3] * scale});
    d += "]/ItalicAngle ";
    append_number(d, m.italic_angle);
    d += "/Ascent ";
    append_number(d, m.ascent * scale);
    d += "/Descent ";
    append_number(d, m.descent * scale);
    d += "/CapHeight ";
    append_number(d, m.cap_height * scale);
    d += "/StemV 80";
    if (program) d += std::string(program_key) + ' ' + ref(program);
    d += ">>";
    return resources.file().add(std::move(d));
}

uint32_t PdfFont::Impl::cmap(const Chunk& chunk, int bytes) const {
    std::vector<std::pair<uint16_t, std::string>> entries;
    for (uint16_t id : chunk.glyphs) {
        const Glyph& g = glyphs.at(id);
        if (g.mapped) entries.emplace_back(g.code, g.text);
    }
    std::sort(entries.begin(), entries.end());
    return resources.file().add_stream("", to_unicode_cmap(entries, bytes), BINARY_LEVEL);
}

void PdfFont::Impl::finish_type0() {
    Chunk& chunk = chunks.front();
    std::sort(chunk.glyphs.begin(), chunk.glyphs.end());
    PdfFile& file = resources.file();
    const Metrics m = metrics(chunk.glyphs);

    // The program: the face subset to the glyphs drawn, glyph ids kept, so
    // that each code is its glyph id; layout tables are of no use here. The
    // .notdef outline stays: it is what a character without a glyph shows.
    uint32_t program = 0;
    SubsetInputPtr input(hb_subset_input_create_or_fail());
    if (input) {
        hb_set_t* keep = hb_subset_input_glyph_set(input.get());
        for (uint16_t id : chunk.glyphs) hb_set_add(keep, id);
        hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
        hb_set_t* drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
        for (hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                             HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'), HB_TAG('M', 'A', 'T', 'H'),
                             HB_TAG('k', 'e', 'r', 'n'), HB_TAG('D', 'S', 'I', 'G')})
            hb_set_add(drop, tag);
        hb_set_clear(hb_subset_input_set(input.get(), HB_SUBSET_SETS_LAYOUT_FEATURE_TAG));
        HbFace subset(hb_subset_or_fail(face.get(), input.get()));
        if (subset) {
            if (kind == Kind::Cff) {
                HbBlob cff(hb_face_reference_table(subset.get(), HB_TAG('C', 'F', 'F', ' ')));
                program = file.add_stream("/Subtype/CIDFontType0C", blob_bytes(cff.get()), BINARY_LEVEL);
            } else {
                HbBlob whole(hb_face_reference_blob(subset.get()));
                const std::string_view bytes = blob_bytes(whole.get());
                program = file.add_stream("/Length1 " + std::to_string(bytes.size()), bytes, BINARY_LEVEL);
            }
        }
    }
    const float scale = 1000.0f / float(upem);
    const uint32_t desc = descriptor(m, scale, kind == Kind::Cff ? "/FontFile3" : "/FontFile2", program);

    // Widths by code, in runs of consecutive codes.
    std::vector<std::pair<uint16_t, float>> by_code;
    for (uint16_t id : chunk.glyphs) by_code.emplace_back(glyphs.at(id).code, glyphs.at(id).width);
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

    std::string type0 = "<</Type/Font/Subtype/Type0/BaseFont";
    append_name(type0, m.name);
    type0 += "/Encoding/Identity-H/DescendantFonts[" + ref(descendant) + "]/ToUnicode " + ref(cmap(chunk, 2)) + ">>";
    file.set(chunk.object, std::move(type0));
}

void PdfFont::Impl::finish_type3() {
    PdfFile& file = resources.file();
    std::vector<uint16_t> all;
    for (const Chunk& c : chunks) all.insert(all.end(), c.glyphs.begin(), c.glyphs.end());
    std::sort(all.begin(), all.end());
    const Metrics m = metrics(all);
    const uint32_t desc = descriptor(m, 1.0f, "", 0);
    std::string matrix;
    append_numbers(matrix, {float(1.0 / upem), 0, 0, float(1.0 / upem), 0, 0});
    for (const Chunk& chunk : chunks) {
        std::string procs, differences, widths;
        float box[4] = {0, 0, 0, 0};
        bool any = false;
        for (uint16_t id : chunk.glyphs) {
            const Glyph& g = glyphs.at(id);
            Outline o;
            tessivor_text::draw_glyph(hb_font.get(), id, o);
            std::string proc;
            append_numbers(proc, {g.width, 0});
            proc += ' ';
            append_numbers(proc, {o.x0, o.y0, o.x1, o.y1});
            proc += " d1\n" + o.ops;
            if (o.any) proc += "f\n";
            const std::string glyph_name = "g" + std::to_string(id);
            procs += '/' + glyph_name + ' ' + ref(file.add_stream("", proc, BINARY_LEVEL));
            differences += '/' + glyph_name;
            if (!widths.empty()) widths += ' ';
            append_number(widths, g.width);
            if (o.any) {
                if (!any) box[0] = o.x0, box[1] = o.y0, box[2] = o.x1, box[3] = o.y1;
                box[0] = std::min(box[0], o.x0), box[1] = std::min(box[1], o.y0);
                box[2] = std::max(box[2], o.x1), box[3] = std::max(box[3], o.y1);
                any = true;
            }
        }
        std::string font = "<</Type/Font/Subtype/Type3/FontBBox[";
        append_numbers(font, {box[0], box[1], box[2], box[3]});
        font += "]/FontMatrix[" + matrix + "]/CharProcs<<" + procs + ">>/Encoding<</Type/Encoding/Differences[0" +
                differences + "]>>/FirstChar 0/LastChar " + std::to_string(chunk.glyphs.size() - 1) + "/Widths[" +
                widths + "]/Resources<<>>/FontDescriptor " + ref(desc) + "/ToUnicode " + ref(cmap(chunk, 1)) + ">>";
        file.set(chunk.object, std::move(font));
    }
}

void PdfFont::finish() {
    if (impl_->kind == Impl::Kind::Type3)
        impl_->finish_type3();
    else
        impl_->finish_type0();
}

}  // namespace tessivor_render_pdf
