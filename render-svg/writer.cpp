#include "render-svg/writer.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "base/format.hpp"
#include "base/utf8.hpp"
#include "codec/base64.hpp"
#include "codec/png.hpp"
#include "render-svg/numbers.hpp"
#include "scene/drawing_rules.hpp"
#include "scene/embedded_image.hpp"
#include "scene/path_clip.hpp"
#include "scene/pen_outline.hpp"
#include "scene/visitor.hpp"

namespace tessivor_render_svg {

using namespace tessivor_core;

namespace {

// ` name="value"`; values are numbers, colours, ids, family names and path
// data, none of which needs escaping.
void attr(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

std::string length_list(const std::vector<float>& values, int decimals) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        out += length(double(values[i]), decimals);
    }
    return out;
}

// Fill and stroke attributes shared by paths and marker groups, the stroke
// with the dash pattern it takes.
void paint(std::string& out, const std::optional<Color>& fill, FillRule rule, const std::optional<Stroke>& stroke,
           const DashPattern& dash, int decimals) {
    attr(out, "fill", fill ? hex_color(*fill) : "none");
    if (fill && fill->a != 255) attr(out, "fill-opacity", alpha_fraction(fill->a));
    if (rule == FillRule::EvenOdd) attr(out, "fill-rule", "evenodd");
    if (!stroke || !stroke_draws(*stroke) || !dashes_show(dash, stroke->cap)) {
        attr(out, "stroke", "none");
        return;
    }
    attr(out, "stroke", hex_color(stroke->color));
    attr(out, "stroke-width", length(stroke->width, decimals));
    if (stroke->color.a != 255) attr(out, "stroke-opacity", alpha_fraction(stroke->color.a));
    if (stroke->cap == LineCap::Round) attr(out, "stroke-linecap", "round");
    if (stroke->cap == LineCap::Square) attr(out, "stroke-linecap", "square");
    if (stroke->join == LineJoin::Round) attr(out, "stroke-linejoin", "round");
    if (stroke->join == LineJoin::Bevel) attr(out, "stroke-linejoin", "bevel");
    if (!dash.entries.empty()) attr(out, "stroke-dasharray", length_list(dash.entries, decimals));
    if (dash.phase != 0) attr(out, "stroke-dashoffset", length(dash.phase, decimals));
}

// The characters of XML 1.0.
bool xml_char(uint32_t cp) {
    if (cp < 0x20) return cp == 0x9 || cp == 0xA || cp == 0xD;
    return cp != 0xFFFE && cp != 0xFFFF;
}

}  // namespace

std::string path_data(const Path& path, int decimals) {
    std::string out;
    const auto point = [&](const Point& p) {
        append_coord(out, p.x, decimals);
        out += ' ';
        append_coord(out, p.y, decimals);
        out += ' ';
    };
    for (const PathElement& element : path) {
        if (const auto* m = std::get_if<MoveTo>(&element)) {
            out += 'M';
            point(m->p);
        } else if (const auto* l = std::get_if<LineTo>(&element)) {
            out += 'L';
            point(l->p);
        } else if (const auto* q = std::get_if<QuadTo>(&element)) {
            out += 'Q';
            point(q->control);
            point(q->p);
        } else if (const auto* c = std::get_if<CurveTo>(&element)) {
            out += 'C';
            point(c->control1);
            point(c->control2);
            point(c->p);
        } else {
            out += "Z ";
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

void append_escaped_text(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        // A stray byte is skipped; the next lead byte resynchronises.
        const char32_t cp = tessivor_core::utf8_next(text, i, tessivor_core::Utf8Policy::Skip);
        if (cp == tessivor_core::UTF8_SKIPPED || !xml_char(cp)) continue;
        switch (cp) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out.append(text.substr(start, i - start));
        }
    }
}

int SvgWriter::decimals() const { return coord_decimals(space().to_page); }

void SvgWriter::node(const Node& n) {
    // Under a split map the leaf is written in the written coordinates.
    if (space().mapped) {
        const Node moved = mapped_leaf(n, space().residual, space().scale);
        return visit_leaf(moved, [&](const auto& leaf) { draw(leaf); });
    }
    visit_leaf(n, [&](const auto& leaf) { draw(leaf); });
}

void SvgWriter::leave(const Group&) {
    spaces.pop_back();
    clips.resize(open_clips.back());
    open_clips.pop_back();
    body += "</g>\n";
}

void SvgWriter::draw(const PathNode& node) {
    // Fill and stroke are drawn along one path: the stroke's, which fills
    // alike.
    const std::optional<Path> stroked = node.stroke && stroke_draws(*node.stroke)
                                            ? stroked_path(node.path, node.stroke->cap, subpath_hair(space().to_page))
                                            : std::nullopt;
    if (stroked)
        if (const std::optional<double> k = dot_rescale(space().to_page)) {
            // In numbers of the page's size, under a matrix that undoes their scale.
            WrittenSpace inner = space();
            inner.to_page = concat(inner.to_page, Transform{1 / *k, 0, 0, 1 / *k, 0, 0});
            body += "<g";
            std::string m = "matrix(";
            append_matrix_entry(m, 1 / *k);
            m += ",0,0,";
            append_matrix_entry(m, 1 / *k);
            attr(body, "transform", m + ",0,0)");
            body += ">\n";
            spaces.push_back(inner);
            draw(mapped_leaf(node, Transform{*k, 0, 0, *k, 0, 0}, *k));
            spaces.pop_back();
            body += "</g>\n";
            return;
        }
    const Path& path = stroked ? *stroked : node.path;
    const int places = decimals();
    const Transform& to_page = space().to_page;
    const auto write = [&](const Path& d, const std::optional<Color>& fill, FillRule rule,
                           const std::optional<Stroke>& stroke, const DashPattern& dash) {
        body += "<path";
        attr(body, "d", path_data(d, places));
        paint(body, fill, rule, stroke, dash, places);
        body += "/>\n";
    };
    const bool stroked_at_all = node.stroke && stroke_draws(*node.stroke);
    const double reach = stroked_at_all ? stroke_reach(*node.stroke) * to_page.max_stretch() : 0.0;
    const DashRegion region = dash_region(to_page, page_width, page_height, reach);
    const Dashing decided = node.stroke ? dashing(*node.stroke, path, region) : Dashing{};
    const DashPattern& dash = decided.pattern;
    if (!to_float_path(path)) {
        // A path that draws nothing in 32-bit coordinates (a lone move, a
        // coordinate that is not a finite number there) is painted by no
        // exporter; readers of SVG would draw the parts they can read.
        return write(path, std::nullopt, node.fill_rule, std::nullopt, {});
    }
    if (node.stroke && pen_drawn_as_region(*node.stroke, to_page)) {
        // The fill as usual, then the region the pen covers on the page.
        if (node.fill) draw(PathNode{path, std::nullopt, node.fill, node.fill_rule});
        const Path covered = pen_region(path, *node.stroke, to_page, page_width, page_height);
        if (!covered.empty()) write(covered, node.stroke->color, FillRule::NonZero, std::nullopt, {});
        return;
    }
    // Paths reaching far beyond the page are cut to its neighbourhood, as
    // in PDF: readers lose a fill or a line whose numbers are far larger
    // than the page.
    const bool painted = node.fill || (stroked_at_all && dashes_show(dash, node.stroke->cap));
    const bool far =
        painted && !path_within(path, near_page(to_page, page_width, page_height, reach, PAGE_MARGIN));
    const bool to_region = decided.within_region;
    if (!far && !to_region) return write(path, node.fill, node.fill_rule, node.stroke, dash);
    const double stretch = to_page.max_stretch();
    if (!(stretch > 0) || !std::isfinite(stretch)) return;
    const double tolerance = PAGE_CUT_FLATNESS / stretch;
    // The fill and the stroke apart, the fill first: a fill is cut as
    // polygons and a stroke as polylines.
    if (node.fill) {
        const ClippedPath cut =
            far ? clip_path_for_fill(path, near_page(to_page, page_width, page_height, 0, PAGE_MARGIN), tolerance)
                : ClippedPath{path, {}};
        if (!cut.path.empty()) write(cut.path, node.fill, node.fill_rule, std::nullopt, {});
    }
    if (!stroked_at_all || !dashes_show(dash, node.stroke->cap)) return;
    // A dashed stroke whose dashes are drawn only within its region is cut
    // there, as the other exporters cut it: each piece on its own, the
    // pattern shifted to where the piece began (a reader begins it afresh
    // at every subpath).
    const bool dashed = !dash.entries.empty();
    const ClippedPath cut =
        to_region ? clip_path_for_stroke(path, region.planes, region.tolerance, true)
                  : clip_path_for_stroke(
                        path, near_page(to_page, page_width, page_height, reach, dashed ? DASH_MARGIN : PAGE_MARGIN),
                        tolerance, dashed);
    if (!dashed) {
        if (!cut.path.empty()) write(cut.path, std::nullopt, FillRule::NonZero, node.stroke, dash);
        return;
    }
    for (const DashedPiece& piece : dashed_pieces(cut, dash.entries, dash.phase)) {
        DashPattern shifted = dash;
        shifted.phase = piece.phase;
        write(piece.path, std::nullopt, FillRule::NonZero, node.stroke, shifted);
    }
}

void SvgWriter::draw(const TextNode& node) {
    const int places = decimals();
    for (const GlyphRun& run : node.runs) {
        if (run.glyphs.empty()) continue;
        std::string xs, ys;
        for (const PositionedGlyph& g : run.glyphs) {
            if (!xs.empty()) xs += ' ', ys += ' ';
            append_coord(xs, node.x + double(g.x), places);
            append_coord(ys, node.y + double(g.y), places);
        }
        body += "<text";
        attr(body, "x", xs);
        attr(body, "y", ys);
        attr(body, "font-family", "'" + std::string(family_of(fonts, run.font)) + "', sans-serif");
        attr(body, "font-size", format_float32(run.size));
        attr(body, "fill", hex_color(node.color));
        if (node.color.a != 255) attr(body, "opacity", alpha_fraction(node.color.a));
        attr(body, "xml:space", "preserve");
        body += '>';
        append_escaped_text(body, run.text);
        body += "</text>\n";
    }
}

void SvgWriter::draw(const ImageNode& node) {
    if (!image_draws(node)) return;
    const auto shown = embedded_image(node, space().to_page, clips, page_width, page_height, dpi);
    if (!shown) return;  // nothing of it can show
    const ImageData& pixels = shown->pixels;
    // IHDR, IDAT, IEND only, encoded on this thread: this export uses no workers.
    const auto png = tessivor_codec::png_encode(*pixels.rgba, pixels.width, pixels.height, std::nullopt, false);
    if (!png) return;  // cannot happen: embedded_image gives whole pixels
    // The rectangle the pixels fill, a part of the node's when they are
    // cut to what shows: in numbers of the page's size, where the whole
    // image's grid may need numbers far beyond what a reader keeps.
    const int places = decimals();
    body += "<image";
    attr(body, "x", coord(shown->x0, places));
    attr(body, "y", coord(shown->y0, places));
    attr(body, "width", coord(shown->x1 - shown->x0, places));
    attr(body, "height", coord(shown->y1 - shown->y0, places));
    attr(body, "preserveAspectRatio", "none");
    body += " xlink:href=\"data:image/png;base64,";
    tessivor_codec::append_base64(body, *png);
    body += "\"/>\n";
}

void SvgWriter::draw(const MarkersNode& node) {
    const size_t count = markers_drawn(node);
    if (count == 0) return;
    const int places = decimals();
    const std::string id = "m" + std::to_string(marker_counter++);
    defs += "<path";
    attr(defs, "id", id);
    attr(defs, "d", path_data(node.template_path, places));
    defs += "/>\n";
    // A template that draws nothing in 32-bit coordinates is painted by no
    // exporter.
    const bool drawn = to_float_path(node.template_path).has_value();
    body += "<g";
    if (drawn)
        paint(body, node.fill, node.fill_rule, node.stroke,
              node.stroke ? dash_pattern(*node.stroke, node.template_path) : DashPattern{}, places);
    else
        paint(body, std::nullopt, node.fill_rule, std::nullopt, {}, places);
    body += ">\n";
    const std::string href = "#" + id;
    const auto use = [&](const Point& p) {
        body += "<use";
        attr(body, "xlink:href", href);
        attr(body, "x", coord(p.x, places));
        attr(body, "y", coord(p.y, places));
    };
    if (node.colors && drawn) {
        const bool on_stroke = colors_on_stroke(node);
        // A marker would inherit the group's opacity (from the first colour)
        // unless it states its own.
        const uint8_t inherited = on_stroke ? node.stroke->color.a : node.fill ? node.fill->a : 255;
        for (size_t i = 0; i < count; ++i) {
            const Color& c = (*node.colors)[i];
            use(node.offsets[i]);
            attr(body, on_stroke ? "stroke" : "fill", hex_color(c));
            if (c.a != 255 || inherited != 255)
                attr(body, on_stroke ? "stroke-opacity" : "fill-opacity", alpha_fraction(c.a));
            body += "/>\n";
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            use(node.offsets[i]);
            body += "/>\n";
        }
    }
    body += "</g>\n";
}

std::optional<float> SvgWriter::written_opacity(const Group& node) {
    if (chain_followers > 0) {  // inside a folded chain: the head carries the opacity
        --chain_followers;
        return fold_chain ? std::nullopt : std::optional(group_opacity(node));
    }
    // A chain of groups each the only child of the one before is one layer
    // of the product of their opacities, as in the other exporters; a
    // browser rounding each layer to 8 bits would drift on a deep chain.
    // With one translucent group in the chain nothing needs folding.
    const GroupChain chain = group_chain(node);
    chain_followers = chain.followers;
    size_t translucent = 0;
    const Group* g = &node;
    for (size_t i = 0; i <= chain.followers; ++i) {
        translucent += group_opacity(*g) < 1.0f;
        if (i < chain.followers) g = &std::get<Group>(g->children.front().kind);
    }
    fold_chain = translucent > 1;
    return fold_chain ? chain.opacity : group_opacity(node);
}

bool SvgWriter::enter(const Group& node) {
    if (!group_draws(node)) return false;
    const int outer_places = decimals();
    const GroupSpace inner = group_space(space(), node.transform);
    const Transform& t = inner.written;
    spaces.push_back(inner.inner);
    open_clips.push_back(clips.size());
    body += "<g";
    if (!t.is_identity()) {
        std::string m = "matrix(";
        const double entries[] = {t.a, t.b, t.c, t.d};
        for (double v : entries) {
            append_matrix_entry(m, v);
            m += ',';
        }
        append_coord(m, t.e, outer_places);
        m += ',';
        append_coord(m, t.f, outer_places);
        attr(body, "transform", m + ")");
    }
    if (const std::optional<float> opacity = written_opacity(node); opacity && *opacity < 1.0f)
        attr(body, "opacity", n3(double(*opacity)));
    // The clip in the coordinates the group's content is written in.
    const std::optional<Path> clip_path =
        !node.clip ? std::nullopt
                   : std::optional(space().mapped ? mapped_path(node.clip->path, space().residual) : node.clip->path);
    if (const std::optional<FloatPath> clip = clip_path ? to_float_path(*clip_path) : std::nullopt) {
        ClipBounds bounds{space().to_page, {}};
        for (const PointF& p : clip->points) bounds.box.add(p.x, p.y);
        clips.push_back(bounds);
        const std::string id = "clip" + std::to_string(clip_counter++);
        defs += "<clipPath";
        attr(defs, "id", id);
        attr(defs, "clipPathUnits", "userSpaceOnUse");
        defs += "><path";
        attr(defs, "d", path_data(*clip_path, decimals()));
        if (node.clip->rule == FillRule::EvenOdd) attr(defs, "clip-rule", "evenodd");
        defs += "/></clipPath>\n";
        attr(body, "clip-path", "url(#" + id + ")");
    }
    body += ">\n";
    return true;
}

}  // namespace tessivor_render_svg
