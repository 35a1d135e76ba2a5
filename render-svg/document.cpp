/*
 * Builds the SVG text of a scene in two passes: fonts are gathered first into a family list and
 * @font-face CSS, then the writer walks the nodes to fill its defs and body strings, which are
 * joined under one svg root.
 */
#include "render-svg/document.hpp"

#include "base/format.hpp"
#include "render-svg/fonts.hpp"
#include "render-svg/writer.hpp"
#include "scene/visitor.hpp"

namespace tessivor_render_svg {

std::string svg_document(const tessivor_core::Scene& scene, double dpi) {
    FontList fonts;
    std::string css;
    // Fonts are collected before the writer is constructed, because the writer is given the
    // finished list.
    collect_fonts(scene.nodes, fonts, css);
    SvgWriter writer(fonts, dpi, scene.width, scene.height);
    tessivor_core::walk(scene.nodes, writer);

    const std::string width = tessivor_core::format_float(scene.width);
    const std::string height = tessivor_core::format_float(scene.height);
    std::string out;
    out.reserve(css.size() + writer.defs.size() + writer.body.size() + 256);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The width and height in pt, with a viewBox of the same numbers, make one user unit one
    // point.
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" + width +
           "pt\" height=\"" + height + "pt\" viewBox=\"0 0 " + width + " " + height + "\">\n";
    if (!css.empty() || !writer.defs.empty()) {
        out += "<defs>";
        if (!css.empty()) out += "<style>\n" + css + "</style>";
        out += writer.defs;
        out += "</defs>\n";
    }
    out += writer.body;
    out += "</svg>\n";
    return out;
}

}  // namespace tessivor_render_svg
