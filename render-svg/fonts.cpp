/*
 * Gathers the fonts of text runs in drawn groups, gives each distinct font a generated family name
 * and an @font-face rule carrying its bytes as a base64 data URI, and later maps a font back to
 * that name. collect_fonts must fill the list before family_of is used, since family_of falls back
 * to sans-serif for any font not in it.
 */
#include "render-svg/fonts.hpp"

#include <algorithm>

#include "codec/base64.hpp"
#include "scene/drawing_rules.hpp"
#include "scene/visitor.hpp"
#include "text/font_tables.hpp"
#include "text/hb.hpp"

namespace tessivor_render_svg {

using tessivor_core::FontData;
using tessivor_core::Group;
using tessivor_core::Node;
using tessivor_core::TextNode;

namespace {

void register_font(const FontData& font, FontList& fonts, std::string& css) {
    const void* id = font.identity();
    // Fonts are matched by identity(), so a repeated font adds no second rule. Names are numbered
    // by list size: the first is TessivorFont0.
    if (std::any_of(fonts.begin(), fonts.end(), [&](const FontEntry& e) { return e.identity == id; })) return;
    std::string family = "TessivorFont" + std::to_string(fonts.size());
    css += "@font-face{font-family:'";
    css += family;
    css += "';src:url(data:font/ttf;base64,";
    if (const tessivor_core::SharedBytes bytes = embeddable_face(font)) tessivor_codec::append_base64(css, *bytes);
    css += ") format('truetype');}\n";
    fonts.push_back(FontEntry{id, std::move(family)});
}

}  // namespace

tessivor_core::SharedBytes embeddable_face(const FontData& font) {
    // A face past the first in a collection is cut out as its own file. If that yields nothing,
    // the whole file is embedded as is.
    if (font.data && font.index > 0 && tessivor_text::CollectionHeader{*font.data}.is_collection()) {
        std::vector<uint8_t> face = tessivor_text::single_face_file(font);
        if (!face.empty()) return tessivor_core::share(std::move(face));
    }
    return font.data;
}

void collect_fonts(const std::vector<Node>& nodes, FontList& fonts, std::string& css) {
    struct Collector {
        FontList& fonts;
        std::string& css;
        bool enter(const Group& g) { return tessivor_core::group_draws(g); }  // what the writer leaves out
        void leave(const Group&) {}
        void node(const Node& node) {
            if (const auto* text = std::get_if<TextNode>(&node.kind))
                for (const auto& run : text->runs) register_font(run.font, fonts, css);
        }
    } collector{fonts, css};
    tessivor_core::walk(nodes, collector);
}

std::string_view family_of(const FontList& fonts, const FontData& font) {
    for (const FontEntry& e : fonts)
        if (e.identity == font.identity()) return e.family;
    return "sans-serif";
}

}  // namespace tessivor_render_svg
