#include "render-pdf/renderer.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/bounds.hpp"
#include "base/format.hpp"
#include "render-pdf/glyph_text.hpp"
#include "scene/drawing_rules.hpp"
#include "scene/embedded_image.hpp"
#include "scene/pen_outline.hpp"
#include "scene/visitor.hpp"

namespace tessivor_render_pdf {

using namespace tessivor_core;

namespace {

Rgb rgb(const Color& c) { return Rgb{c.r, c.g, c.b}; }
float opacity(uint8_t alpha) { return std::min(float(alpha / 255.0), 1.0f); }

Matrix translation(float x, float y) { return {1, 0, 0, 1, x, y}; }


// The page (0, 0)-(width, height) in the user space of `t`: the bounds of
// what content drawn there can show. Empty when `t` has no inverse.
std::array<float, 4> page_in(const Transform& t, double width, double height) {
    const std::optional<Transform> back = t.inverse();
    if (!back) return {0, 0, 0, 0};
    tessivor_core::Bounds<double> page;
    for (const Point corner : {Point{0, 0}, Point{width, 0}, Point{0, height}, Point{width, height}}) {
        const Point p = back->apply(corner);
        page.add(p.x, p.y);
    }
    // A margin against the rounding of the matrices to 32 bits.
    const double mx = (page.x1 - page.x0) * 1e-3 + 1e-3, my = (page.y1 - page.y0) * 1e-3 + 1e-3;
    const std::array<float, 4> box = {float(page.x0 - mx), float(page.y0 - my), float(page.x1 + mx),
                                      float(page.y1 + my)};
    for (float v : box)
        if (!std::isfinite(v)) return {0, 0, 0, 0};
    return box;
}

std::array<float, 4> path_bounds(const FloatPath& path, float pad = 0) {
    tessivor_core::Bounds<float> b;
    for (const PointF& p : path.points) b.add(p.x, p.y);
    return {b.x0 - pad, b.y0 - pad, b.x1 + pad, b.y1 + pad};
}

// The bounds a marker form may show, within the range of 32-bit floats.
std::array<float, 4> form_bounds(const FloatPath& path, float pad) {
    std::array<float, 4> box = path_bounds(path, pad);
    for (float& v : box) v = std::clamp(v, -FLT_MAX, FLT_MAX);
    return box;
}

// Readers multiply the numbers written, each rounded to 32 bits: under a
// split map, an image's written corner times the written matrix can land a
// hair before an edge meant to lie on a pixel boundary, and readers that take
// the pixel an edge falls in then start the image a pixel early. Its
// rectangle (x0, y0)-(x1, y1) under t is written this much of its largest
// page coordinate (or the page's size) inside instead: many times that
// rounding, and far below a pixel.
constexpr double EDGE_INSET = 0x1p-20;

void inset_edges(double& x0, double& y0, double& x1, double& y1, const Transform& t, double page_width,
                 double page_height) {
    double largest = std::max(page_width, page_height);
    for (const Point corner : {Point{x0, y0}, Point{x1, y0}, Point{x0, y1}, Point{x1, y1}}) {
        const Point p = t.apply(corner);
        largest = std::fmax(largest, std::fmax(std::abs(p.x), std::abs(p.y)));
    }
    const double inset = largest * EDGE_INSET;
    const double dx = inset / std::hypot(t.a, t.b), dy = inset / std::hypot(t.c, t.d);
    if (!(x1 - x0 > 4 * dx && y1 - y0 > 4 * dy)) return;  // too narrow to move its edges
    x0 += dx, x1 -= dx, y0 += dy, y1 -= dy;
}

}  // namespace

std::optional<FloatPath> to_pdf_path(const Path& path) {
    std::optional<FloatPath> out = to_float_path(path);
    if (!out) return out;
    const auto [x0, y0, x1, y1] = path_bounds(*out);
    if (!std::isfinite(x1 - x0) || !std::isfinite(y1 - y0)) return std::nullopt;
    return out;
}

std::optional<PdfStroke> to_pdf_stroke(const Stroke& stroke, const DashPattern& dash) {
    if (!stroke_draws(stroke)) return std::nullopt;
    PdfStroke s;
    s.color = rgb(stroke.color);
    s.opacity = opacity(stroke.color.a);
    s.width = float(stroke.width);
    s.cap = stroke.cap;
    s.join = stroke.join;
    // The limit matters to miter joins only; other joins keep the page's
    // default, so that nothing is written for them.
    if (s.join == LineJoin::Miter) s.miter_limit = MITER_LIMIT;
    // A reader may draw dashes of length 0 as ticks: such a pattern without
    // caps is not written at all.
    if (!dashes_show(dash, s.cap)) return std::nullopt;
    s.dash = dash.entries;
    s.dash_phase = dash.phase;
    return s;
}

std::optional<PdfStroke> to_pdf_stroke(const Stroke& stroke, const Path& path) {
    return to_pdf_stroke(stroke, dash_pattern(stroke, path));
}

// A chain of groups, each the only child of the one before, is written at
// its head, once (group_chain): the members' transforms and clips within the
// head's saved state, then one layer of the chain's opacity when it is below
// 1, then the children of the last member. Readers give up on deeply nested
// layers (some from about 40), and each nested layer costs them an
// offscreen buffer.
bool PdfRenderer::enter(const Group& g) {
    if (!folded_.empty()) {  // a member of a chain already written
        open_.push_back({space_, 0, clips_.size()});
        space_ = folded_.back();
        folded_.pop_back();
        return true;
    }
    if (!group_draws(g)) return false;
    int pushes = 0;
    const size_t clips_before = clips_.size();
    // The head saves the state for each of its settings, as a lone group
    // does; later members add theirs to the last saved state.
    const auto write_member = [&](const Group& member, bool head, const WrittenSpace& outer) {
        const GroupSpace space = group_space(outer, member.transform);
        const Transform& m = space.written;
        if (!m.is_identity()) {
            const Matrix written{float(m.a), float(m.b), float(m.c), float(m.d), float(m.e), float(m.f)};
            if (head || pushes == 0) {
                surface_.push_transform(written);
                ++pushes;
            } else {
                surface_.add_transform(written);
            }
        }
        const WrittenSpace& inner = space.inner;
        const auto clip = !member.clip      ? std::nullopt
                          : !inner.mapped ? clip_path(member.clip->path, inner.to_page)
                                          : clip_path(mapped_path(member.clip->path, inner.residual), inner.to_page);
        if (clip) {
            ClipBounds bounds{inner.to_page, {}};
            for (const PointF& p : clip->points) bounds.box.add(p.x, p.y);
            clips_.push_back(bounds);
            if (head || pushes == 0) {
                surface_.push_clip(*clip, member.clip->rule);
                ++pushes;
            } else {
                surface_.add_clip(*clip, member.clip->rule);
            }
        }
        return inner;
    };
    const GroupChain chain = group_chain(g);
    WrittenSpace inner = write_member(g, true, space_);
    const WrittenSpace first = inner;
    std::vector<WrittenSpace> members;
    for (const Group* member = &g; members.size() < chain.followers;) {
        member = &std::get<Group>(member->children.front().kind);
        inner = write_member(*member, false, inner);
        members.push_back(inner);
    }
    if (chain.opacity < 1.0f) {
        surface_.push_opacity(chain.opacity, page_in(inner.to_page, page_width_, page_height_));
        ++pushes;
    }
    open_.push_back({space_, pushes, clips_before});
    space_ = first;
    folded_.assign(members.rbegin(), members.rend());
    return true;
}

void PdfRenderer::leave(const Group&) {
    const Open o = open_.back();
    open_.pop_back();
    space_ = o.outer;
    clips_.resize(o.clips);
    for (int i = 0; i < o.pushes; ++i) surface_.pop();
}

void PdfRenderer::node(const Node& n) {
    // Under a split map the leaf is drawn in the written coordinates.
    if (space_.mapped) {
        const Node moved = mapped_leaf(n, space_.residual, space_.scale);
        return visit_leaf(moved, [&](const auto& leaf) { draw(leaf); });
    }
    visit_leaf(n, [&](const auto& leaf) { draw(leaf); });
}

std::array<HalfPlane, 4> PdfRenderer::near_page(const Transform& t, double reach, double margin) const {
    return tessivor_core::near_page(t, page_width_, page_height_, reach, margin);
}

std::optional<FloatPath> PdfRenderer::clip_path(const Path& path, const Transform& t) const {
    // A clip is a filled region: beyond the page's neighbourhood it can be
    // cut like a fill.
    std::optional<FloatPath> whole = to_pdf_path(path);
    if (whole && !path_within(path, near_page(t, 0, PAGE_MARGIN))) {
        const double stretch = t.max_stretch();
        if (!(stretch > 0) || !std::isfinite(stretch)) return std::nullopt;
        const ClippedPath cut = clip_path_for_fill(path, near_page(t, 0, PAGE_MARGIN), PAGE_CUT_FLATNESS / stretch);
        if (cut.path.empty()) return FloatPath{{Verb::Move, Verb::Line}, {{0, 0}, {0, 0}}};  // nothing shows
        return to_pdf_path(cut.path);
    }
    return whole;
}

void PdfRenderer::draw(const PathNode& node) {
    const std::optional<PdfFill> fill =
        node.fill ? std::optional(PdfFill{rgb(*node.fill), opacity(node.fill->a), node.fill_rule}) : std::nullopt;
    // Fill and stroke are drawn along one path: the stroke's, which fills
    // alike.
    const std::optional<Path> stroked = node.stroke && stroke_draws(*node.stroke)
                                            ? stroked_path(node.path, node.stroke->cap, subpath_hair(space_.to_page))
                                            : std::nullopt;
    if (stroked)
        if (const std::optional<double> k = dot_rescale(space_.to_page)) {
            // In numbers of the page's size, under a matrix that undoes their scale.
            const WrittenSpace outer = space_;
            space_.to_page = concat(outer.to_page, Transform{1 / *k, 0, 0, 1 / *k, 0, 0});
            surface_.push_transform({float(1 / *k), 0, 0, float(1 / *k), 0, 0});
            draw(mapped_leaf(node, Transform{*k, 0, 0, *k, 0, 0}, *k));
            surface_.pop();
            space_ = outer;
            return;
        }
    const Path& path = stroked ? *stroked : node.path;
    if (node.stroke && pen_drawn_as_region(*node.stroke, space_.to_page)) {
        // The fill as usual, then the region the pen covers on the page.
        if (node.fill) draw(PathNode{path, std::nullopt, node.fill, node.fill_rule});
        if (const auto p = to_pdf_path(pen_region(path, *node.stroke, space_.to_page, page_width_, page_height_))) {
            surface_.set_fill(PdfFill{rgb(node.stroke->color), opacity(node.stroke->color.a), FillRule::NonZero});
            surface_.set_stroke(std::nullopt);
            surface_.draw_path(*p);
        }
        return;
    }
    const double reach = node.stroke ? stroke_reach(*node.stroke) * space_.to_page.max_stretch() : 0.0;
    const DashRegion region = dash_region(space_.to_page, page_width_, page_height_, reach);
    const Dashing dash = node.stroke ? dashing(*node.stroke, path, region) : Dashing{};
    const std::optional<PdfStroke> stroke = node.stroke ? to_pdf_stroke(*node.stroke, dash.pattern) : std::nullopt;
    // What draws nothing in 32-bit coordinates draws nothing cut either.
    const auto p = to_pdf_path(path);
    if (!p) return;
    const bool far = !path_within(path, near_page(space_.to_page, reach, PAGE_MARGIN));
    const bool to_region = stroke && dash.within_region;
    if (far || to_region) return clipped_path(path, fill, stroke, reach, far, to_region ? &region : nullptr);
    surface_.set_fill(fill);
    surface_.set_stroke(stroke);
    surface_.draw_path(*p);
}

void PdfRenderer::clipped_path(const Path& path, const std::optional<PdfFill>& fill,
                               const std::optional<PdfStroke>& stroke, double reach, bool far,
                               const DashRegion* region) {
    const double stretch = space_.to_page.max_stretch();
    if (!(stretch > 0) || !std::isfinite(stretch)) return;
    const double tolerance = PAGE_CUT_FLATNESS / stretch;
    // A fill is cut as polygons and a stroke as polylines: two operations,
    // the fill first.
    if (fill) {
        const ClippedPath cut = far ? clip_path_for_fill(path, near_page(space_.to_page, 0, PAGE_MARGIN), tolerance)
                                    : ClippedPath{path, {}};
        if (const auto p = to_pdf_path(cut.path)) {
            surface_.set_fill(fill);
            surface_.set_stroke(std::nullopt);
            surface_.draw_path(*p);
        }
    }
    if (!stroke) return;
    const bool dashed = !stroke->dash.empty();
    const ClippedPath cut =
        dashed && region
            ? clip_path_for_stroke(path, region->planes, tolerance, true)
            : clip_path_for_stroke(path, near_page(space_.to_page, reach, dashed ? DASH_MARGIN : PAGE_MARGIN),
                                   tolerance, dashed);
    surface_.set_fill(std::nullopt);
    if (!dashed) {
        if (const auto p = to_pdf_path(cut.path)) {
            surface_.set_stroke(stroke);
            surface_.draw_path(*p);
        }
        return;
    }
    for (const DashedPiece& piece : dashed_pieces(cut, stroke->dash, stroke->dash_phase)) {
        const auto p = to_pdf_path(piece.path);
        if (!p) continue;
        PdfStroke shifted = *stroke;
        shifted.dash_phase = piece.phase;
        surface_.set_stroke(shifted);
        surface_.draw_path(*p);
    }
}

PdfFont& PdfRenderer::font(const FontData& font) {
    auto it = fonts_.find(font.identity());
    if (it == fonts_.end()) {
        PdfFont* created = doc_.create_font(font);
        if (!created) internal_error("invalid font data");
        it = fonts_.emplace(font.identity(), std::pair{font.data, created}).first;
    }
    return *it->second.second;
}

namespace {

// A run's glyphs as the writer takes them. False when the run draws nothing.
bool run_glyphs(const GlyphRun& run, std::vector<PdfGlyph>& glyphs) {
    glyphs.clear();
    const float size = run.size;
    if (run.glyphs.empty() || !std::isfinite(size) || size == 0) return false;  // no glyph space to place glyphs in
    const size_t length = run.text.size();
    double pen = 0;  // points
    for (size_t i = 0; i < run.glyphs.size(); ++i) {
        const PositionedGlyph& g = run.glyphs[i];
        const size_t next = i + 1 < run.glyphs.size() ? run.glyphs[i + 1].cluster : length;
        PdfGlyph out;
        out.id = g.glyph_id;
        out.text_start = g.cluster;
        out.text_end = uint32_t(std::min<size_t>(std::max<size_t>(g.cluster, next), length));
        // A glyph is placed by its own position; a broken advance only
        // leaves the pen where it was.
        const bool advance_ok = std::isfinite(g.advance);
        out.x_advance = advance_ok ? float(g.advance / size) : 0.0f;
        out.x_offset = float((g.x - pen) / size);
        out.y_offset = float(-g.y / size);
        if (advance_ok) pen += g.advance;
        if (!std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(out.x_offset) ||
            !std::isfinite(out.y_offset))
            continue;  // PDF cannot place it
        glyphs.push_back(out);
    }
    return true;
}

// A text's runs as the writer takes them, with what each glyph stands for:
// the same for noting and drawing. Runs that draw nothing have no glyphs.
struct TextGlyphs {
    std::vector<RunGlyphs> runs;
    std::vector<std::vector<GlyphText>> texts;
};

TextGlyphs text_glyphs(const TextNode& node) {
    TextGlyphs out;
    out.runs.reserve(node.runs.size());
    for (const GlyphRun& run : node.runs) {
        RunGlyphs& r = out.runs.emplace_back(RunGlyphs{{}, run.text, run.font.identity()});
        if (!run_glyphs(run, r.glyphs)) r.glyphs.clear();
    }
    out.texts = run_texts(out.runs);
    return out;
}

// Tells each font every glyph it will show, with the text of each use, in
// every group whether it is drawn or not.
struct GlyphNotes {
    PdfRenderer& renderer;
    bool enter(const Group&) { return true; }
    void leave(const Group&) {}
    void node(const Node& n) {
        if (const auto* t = std::get_if<TextNode>(&n.kind)) renderer.note_text(*t);
    }
};

}  // namespace

void PdfRenderer::note_text(const TextNode& node) {
    const TextGlyphs text = text_glyphs(node);
    for (size_t r = 0; r < node.runs.size(); ++r) {
        const std::vector<PdfGlyph>& glyphs = text.runs[r].glyphs;
        if (glyphs.empty()) continue;
        PdfFont& f = font(node.runs[r].font);
        for (size_t i = 0; i < glyphs.size(); ++i)
            if (!text.texts[r][i].outline) f.note(glyphs[i].id, text.texts[r][i].text);
    }
}

void PdfRenderer::note_glyphs(std::span<const Node> nodes) {
    GlyphNotes notes{*this};
    walk(nodes, notes);
}

void PdfRenderer::draw(const TextNode& node) {
    const float x = float(node.x), y = float(node.y);
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    surface_.set_fill(PdfFill{rgb(node.color), opacity(node.color.a), FillRule::NonZero});
    surface_.set_stroke(std::nullopt);
    const TextGlyphs text = text_glyphs(node);
    std::vector<TextRun> runs;
    for (size_t r = 0; r < node.runs.size(); ++r) {
        if (text.runs[r].glyphs.empty()) continue;
        runs.push_back({&font(node.runs[r].font), node.runs[r].size, text.runs[r].glyphs, &text.texts[r]});
    }
    surface_.draw_text(x, y, runs);
}

void PdfRenderer::draw(const ImageNode& node) {
    if (!image_draws(node)) return;
    const auto shown = embedded_image(node, space_.to_page, clips_, page_width_, page_height_, dpi_);
    if (!shown) return;  // nothing of it can show
    const ImageData& pixels = shown->pixels;
    double x0 = shown->x0, y0 = shown->y0, x1 = shown->x1, y1 = shown->y1;
    if (space_.mapped) inset_edges(x0, y0, x1, y1, space_.to_page, page_width_, page_height_);
    const float w = float(x1 - x0), h = float(y1 - y0);
    if (!(w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h))) return;
    const std::string name = doc_.add_image(pixels.rgba->data(), pixels.width, pixels.height);
    surface_.push_transform(translation(float(x0), float(y0)));
    surface_.draw_image(name, w, h);
    surface_.pop();
}

void PdfRenderer::draw(const MarkersNode& node) {
    const auto tpl = to_pdf_path(node.template_path);
    if (!tpl) return;
    const std::optional<PdfStroke> stroke =
        node.stroke ? to_pdf_stroke(*node.stroke, node.template_path) : std::nullopt;
    const size_t count = markers_drawn(node);
    if (count == 0) return;
    const bool on_stroke = colors_on_stroke(node);
    if (node.colors && on_stroke && !stroke) return;  // the colours have nothing to paint
    if (!node.colors && !node.fill && !stroke) return;  // nothing to paint
    // The outline once, as a form drawn at every offset. The form holds only
    // the path and its painting: the paint is set around it, once for all
    // markers and the colour again for each marker with its own, so that
    // drawing the form changes no state (readers draw such a form fastest).
    const bool filled = node.colors ? !on_stroke : node.fill.has_value();
    Color fill_color = node.fill.value_or(Color{});
    if (node.colors && filled) {
        // The form must know whether any colour is translucent, to paint
        // fill and stroke apart then.
        fill_color.a = 255;
        for (size_t i = 0; i < count; ++i) fill_color.a = std::min(fill_color.a, (*node.colors)[i].a);
    }
    const std::optional<PdfFill> fill =
        filled ? std::optional(PdfFill{rgb(fill_color), opacity(fill_color.a), node.fill_rule}) : std::nullopt;
    Surface form = doc_.new_form_surface();
    form.inherit_paint();
    form.set_fill(fill);
    form.set_stroke(stroke);
    form.draw_path(*tpl);
    const std::array<float, 4> bounds = form_bounds(*tpl, stroke ? float(stroke_reach(*node.stroke)) : 0.0f);
    const std::string name = doc_.add_form(form, bounds);
    // With a colour per marker, the loop sets each marker's colour.
    surface_.apply_paint(node.colors ? std::nullopt : fill, stroke);
    // Markers placed beyond the page's neighbourhood cannot show there and
    // are left out (unless the marker itself reaches that far).
    double extent = 0;
    for (float v : bounds) extent = std::max(extent, std::abs(double(v)));
    extent *= space_.to_page.max_stretch();
    const auto near = near_page(space_.to_page, 0, PAGE_MARGIN);
    const bool cull = extent < PAGE_MARGIN;
    for (size_t i = 0; i < count; ++i) {
        const float x = float(node.offsets[i].x), y = float(node.offsets[i].y);
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        const Point at = node.offsets[i];
        if (cull && !std::all_of(near.begin(), near.end(), [&](const HalfPlane& h) { return h.holds(at); })) continue;
        if (node.colors) {
            const Color& c = (*node.colors)[i];
            if (on_stroke) {
                PdfStroke s = *stroke;
                s.color = rgb(c);
                s.opacity = opacity(c.a);
                surface_.apply_stroke_color(s);
            } else {
                surface_.apply_fill_color(PdfFill{rgb(c), opacity(c.a), node.fill_rule});
            }
        }
        surface_.push_transform(translation(x, y));
        surface_.draw_form(name);
        surface_.pop();
    }
}

void PdfRenderer::render_node(const Node& root) { walk(std::span(&root, 1), *this); }

Result<void> render_into(PdfDocument& document, const Scene& scene, const std::optional<std::string>& alt,
                         double dpi) {
    const float width = float(scene.width), height = float(scene.height);
    if (!std::isfinite(width) || !(width > 0) || !std::isfinite(height) || !(height > 0))
        return fail("figure size must be positive, got " + format_float(scene.width) + " x " +
                    format_float(scene.height) + " pt");
    Surface& surface = document.begin_page(width, height);
    // An empty alternative text says the figure is decorative: its content
    // is an artifact, which assistive technology passes over, rather than a
    // Figure without a description.
    const bool decorative = alt && alt->empty();
    std::optional<int> mcid;
    if (decorative) {
        surface.begin_marked("Artifact", "");
    } else if (alt) {
        mcid = document.next_mcid();
        surface.begin_marked("Figure", "<</MCID " + std::to_string(*mcid) + ">>");
    }
    PdfRenderer renderer(document, surface, dpi);
    renderer.set_page(scene.width, scene.height);
    // The fonts learn all their glyphs first: codes of renumbered subsets,
    // and which text takes each glyph's first entry, depend on all of them.
    renderer.note_glyphs(scene.nodes);
    document.settle_fonts();
    for (const Node& node : scene.nodes) renderer.render_node(node);
    if (alt) surface.end_marked();
    document.end_page();
    if (alt) document.set_structure(*alt, mcid);
    return {};
}

Result<std::string> pdf_document(const Scene& scene, bool tagged, const std::optional<std::string>& title,
                                 const std::optional<std::string>& alt, double dpi) {
    PdfDocument document;
    const std::optional<std::string> figure_alt =
        tagged ? std::optional<std::string>(alt.value_or("figure")) : std::nullopt;
    if (auto drawn = render_into(document, scene, figure_alt, dpi); !drawn) return std::unexpected(drawn.error());
    // A tagged file always has a title, which viewers show: the given one,
    // else the figure's description.
    if (tagged) {
        const std::string shown = title && !title->empty() ? *title : !figure_alt->empty() ? *figure_alt : "figure";
        document.set_metadata(shown, "tessivor", "en");
    }
    return document.finish();
}

}  // namespace tessivor_render_pdf
