#include "render-raster/draw.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <variant>

#include "base/buffer.hpp"
#include "base/limits.hpp"
#include "base/numeric.hpp"
#include "base/pool.hpp"
#include "render-raster/glyphs.hpp"
#include "render-raster/rasterize.hpp"
#include "scene/drawing_rules.hpp"
#include "scene/path_clip.hpp"
#include "scene/pen_outline.hpp"
#include "scene/raster_size.hpp"
#include "scene/visitor.hpp"
#include "scene/written_space.hpp"

namespace tessivor_render_raster {

using namespace tessivor_core;

namespace {

// False when every point of the path (control points included), under t and
// widened by `reach` device rows, lies off the target's rows: the path cannot
// put a pixel there.
bool may_reach_rows(const Path& path, const Transform& t, double reach, const Target& target) {
    double lo = INFINITY, hi = -INFINITY;
    bool nan = false;
    for_each_point(path, [&](const Point& p) {
        const double y = t.apply(p).y;
        lo = std::fmin(lo, y), hi = std::fmax(hi, y);
        nan |= std::isnan(y);
    });
    if (nan) return true;  // left to the full conversion
    return lo - reach - NODE_PAD <= double(target.y0 + target.rows) && hi + reach + NODE_PAD >= double(target.y0);
}

std::optional<SplitMap> raster_split(const Transform& t);

// How far past a glyph's box its drawn pixels may lie, in device rows.
double glyph_pad(float size, const Transform& t) { return 2.0 + 0.1 * double(size) * t.row_stretch(); }

void draw_path(Target& target, const PathNode& node, const Transform& t, const ClipMask* mask,
               const RenderCache* cache) {
    if (!node.fill && !node.stroke) return;
    const RenderCache::PreparedNode* prepared = nullptr;
    RenderCache::PreparedNode own;
    if (cache) {
        auto it = cache->paths.find(&node);
        if (it != cache->paths.end()) prepared = &it->second;
    }
    if (!prepared) {
        const double reach = node.stroke ? stroke_row_reach(to_raster_stroke(*node.stroke), t) : 0;
        if (!may_reach_rows(node.path, t, reach, target)) return;
        own = prepare_path_node(node, t, target.raster_box(), target.pixels_per_point);
        prepared = &own;
    }
    if (prepared->fill) fill_prepared(target, *prepared->fill, node.fill_rule, Paint::of(*node.fill), mask);
    if (!prepared->stroke) return;
    // The pen of the coordinates the path was prepared in.
    const auto split = raster_split(t);
    const Stroke pen = split ? scaled_stroke(*node.stroke, split->scale) : *node.stroke;
    stroke_prepared(target, *prepared->stroke, to_raster_stroke(pen), Paint::of(node.stroke->color), mask);
}

// True when the glyph's box, under t, may reach the band's rows.
bool glyph_near(const Target& target, const GlyphBox& box, float ox, float oy, const Transform& t, float size) {
    const double pad = glyph_pad(size, t);
    double lo = INFINITY, hi = -INFINITY;
    for (float x : {box.x0, box.x1})
        for (float y : {box.y0, box.y1}) {
            const double px = double(ox) + x, py = double(oy) - y;
            const double dy = t.b * px + t.d * py + t.f;
            lo = std::min(lo, dy), hi = std::max(hi, dy);
        }
    if (std::isnan(lo) || std::isnan(hi)) return true;
    return lo - pad <= double(target.y0 + target.rows) && hi + pad >= double(target.y0);
}

void draw_text(Target& target, const TextNode& node, const Transform& t, const ClipMask* mask,
               const RenderCache* cache) {
    const Paint paint = Paint::of(node.color);
    const float x = float(node.x), y = float(node.y);
    const Transform r = t.rounded();
    for (const GlyphRun& run : node.runs) {
        std::shared_ptr<const GlyphOutlines> face;
        if (cache) {
            auto it = cache->faces.find(run.font.identity());
            if (it != cache->faces.end()) face = it->second;
        }
        if (!face) face = std::make_shared<const GlyphOutlines>(run.font);
        const GlyphOutlines& outlines = *face;
        for (const PositionedGlyph& g : run.glyphs) {
            const float ox = x + g.x, oy = y + g.y;
            GlyphBox box;
            if (outlines.box(g.glyph_id, run.size, box) && !glyph_near(target, box, ox, oy, r, run.size)) continue;
            GlyphPen pen;
            pen.origin_x = ox, pen.origin_y = oy;
            outlines.draw(g.glyph_id, run.size, pen);
            auto path = pen.builder.finish();
            if (path) fill_path(target, flatten(*path, t), FillRule::NonZero, paint, t, mask);
        }
    }
}

void draw_image(Target& target, const ImageNode& node, const Transform& t, const ClipMask* mask,
                const RenderCache* cache) {
    if (!image_draws(node)) return;
    const auto [w, h] = device_image_size(node, t);
    const Raster* raster = nullptr;
    std::optional<Raster> own;
    if (cache) {
        auto it = cache->images.find({node.image.rgba.get(), w, h});
        if (it != cache->images.end()) raster = &it->second;
    }
    if (!raster) {
        own = image_pixmap(node.image, w, h);
        if (!own) return;
        raster = &*own;
    }
    const double rw = node.x1 - node.x0, rh = node.y1 - node.y0;
    const double sx = rw / raster->width, sy = rh / raster->height;
    const Transform d = concat(t, Transform{sx, 0, 0, sy, node.x0, node.y0});
    if (rasteriser_carries(d)) return draw_raster(target, *raster, d, mask);
    // The image's corner lies far off: its pixels are placed from the pixel
    // corner nearest the raster's centre instead (composed in double
    // precision), so that the edges within the raster stay exact.
    const std::optional<Transform> back = d.inverse();
    if (!back) return;
    const ClipBox box = target.raster_box();
    const Point centre = back->apply({(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2});
    const Point origin{std::clamp(std::round(centre.x), 0.0, double(raster->width)),
                       std::clamp(std::round(centre.y), 0.0, double(raster->height))};
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y)) return draw_raster(target, *raster, d, mask);
    draw_raster(target, *raster, d.translated(origin.x, origin.y), mask, origin);
}

// The map t split where the rasteriser cannot apply it faithfully (its move
// is too far): content goes through the split's residual in double precision
// and is drawn under its written part.
std::optional<SplitMap> raster_split(const Transform& t) {
    if (rasteriser_carries(t)) return std::nullopt;
    return split_map(t);
}

// The raster and a margin (widened by `reach` device pixels) in the user
// space of r: a path reaching beyond it is cut to it in double precision
// before its coordinates are rounded to 32 bits, so that the part within
// stays where it lies however far away the rest is.
std::array<HalfPlane, 4> near_raster(const Transform& r, const ClipBox& raster, double reach) {
    const double m = RASTER_MARGIN + reach;
    return box_under(r, raster.x0 - m, raster.y0 - m, raster.x1 + m, raster.y1 + m);
}

// How finely a cut flattens curves, in the path's units; none when the
// transform cannot be cut under.
std::optional<double> cut_tolerance(const Transform& r) {
    const double stretch = r.max_stretch();
    if (!(stretch > 0) || !std::isfinite(stretch)) return std::nullopt;
    return CUT_FLATNESS / stretch;
}

// The region `path` fills (`whole`: the path in 32-bit coordinates), as the
// rasteriser takes it under t: empty when none of it reaches the raster.
FlatPath fill_lines(const Path& path, const FloatPath& whole, const Transform& t, const ClipBox& raster) {
    const Transform r = t.rounded();
    const auto tolerance = cut_tolerance(r);
    if (!tolerance || path_within(path, near_raster(r, raster, 0))) return flatten(whole, t);
    const auto cut = to_float_path(clip_path_for_fill(path, near_raster(r, raster, 0), *tolerance).path);
    return cut ? flatten(*cut, t) : FlatPath{};
}

// Composites a layer onto the target with a uniform opacity (0..255).
void composite_layer(Target& target, const std::vector<uint8_t>& layer, uint32_t opacity) {
    const uint8_t* s = layer.data();
    uint8_t* d = target.pixels;
    for (size_t i = 0, n = target.pixel_count(); i < n; ++i, s += 4, d += 4)
        if (s[3] != 0 || (s[0] | s[1] | s[2]) != 0) blend_pixel(d, s, opacity);
}

// A group being drawn: its children are drawn into its target (the parent's,
// or its own opacity layer) under its transform and mask.
struct GroupFrame {
    Transform t;
    const ClipMask* mask = nullptr;
    ClipMask own_mask;
    std::vector<uint8_t> layer;  // empty: drawn straight into the parent
    uint32_t alpha = 255;
    Target target;
};

// The group's frame, or none when its children would leave no trace; its
// layer is composited with `opacity` (that of the chain it heads, or 1 for a
// group after the head of a chain).
std::unique_ptr<GroupFrame> open_group(const Group& group, float opacity, Target& parent, const Transform& t,
                                       const ClipMask* mask) {
    if (!group_draws(group)) return nullptr;
    const bool translucent = opacity < 1.0f;
    const uint32_t alpha = translucent ? round_u8(double(opacity) * 255.0) : 255;
    if (alpha == 0) return nullptr;
    auto f = std::make_unique<GroupFrame>();
    f->t = concat(t, group.transform);
    f->mask = mask;
    f->target = parent;
    if (const auto clip = group_clip(group)) {
        f->own_mask.assign(parent.pixel_count(), 0);
        if (const auto split = raster_split(f->t)) {
            const Path moved = mapped_path(group.clip->path, split->residual);
            if (const auto lines = to_float_path(moved))
                fill_mask(parent, fill_lines(moved, *lines, split->written, parent.raster_box()), group.clip->rule,
                          split->written, f->own_mask);
        } else {
            fill_mask(parent, fill_lines(group.clip->path, *clip, f->t, parent.raster_box()), group.clip->rule, f->t,
                      f->own_mask);
        }
        if (mask)
            for (size_t i = 0; i < f->own_mask.size(); ++i)
                f->own_mask[i] = uint8_t(div255(uint32_t(f->own_mask[i]) * (*mask)[i]));
        f->mask = &f->own_mask;
    }
    if (translucent) {
        f->alpha = alpha;
        f->layer.assign(parent.pixel_count() * 4, 0);
        f->target.pixels = f->layer.data();
    }
    return f;
}

// A pen far wider than the page is drawn as the region it covers there, as
// in every format (scene/pen_outline.hpp); false for other paths.
bool draw_wide_pen(Target& target, const PathNode& node, const Transform& t, const ClipMask* mask) {
    const double ppp = target.pixels_per_point;
    const Transform page{1 / ppp, 0, 0, 1 / ppp, 0, 0};
    if (!node.stroke || !pen_drawn_as_region(*node.stroke, concat(page, t))) return false;
    // In page-sized numbers where the map's own are not.
    const auto split = raster_split(t);
    const PathNode moved = split ? mapped_leaf(node, split->residual, split->scale) : PathNode{};
    const PathNode& n = split ? moved : node;
    const Transform& m = split ? split->written : t;
    const Transform to_page = concat(page, m);
    const std::optional<Path> stroked = stroked_path(n.path, n.stroke->cap, subpath_hair(m, ppp));
    const Path& path = stroked ? *stroked : n.path;
    if (n.fill) draw_path(target, PathNode{path, std::nullopt, n.fill, n.fill_rule}, m, mask, nullptr);
    const ClipBox box = target.raster_box();
    const Path covered = pen_region(path, *n.stroke, to_page, box.x1 / ppp, box.y1 / ppp);
    draw_path(target, PathNode{covered, std::nullopt, n.stroke->color, FillRule::NonZero}, m, mask, nullptr);
    return true;
}

void draw_leaf(Target& target, const Node& node, const Transform& t, const ClipMask* mask, const RenderCache* cache) {
    // Glyphs and markers under a map the rasteriser cannot apply are drawn
    // from page-sized numbers (paths are prepared so, and images placed from
    // a corner near the raster, by their own routes).
    if (std::holds_alternative<TextNode>(node.kind) || std::holds_alternative<MarkersNode>(node.kind))
        if (const auto split = raster_split(t)) {
            const Node moved = mapped_leaf(node, split->residual, split->scale);
            return visit_leaf(moved, [&](const auto& n) {
                using N = std::decay_t<decltype(n)>;
                if constexpr (std::is_same_v<N, TextNode>)
                    draw_text(target, n, split->written, mask, cache);
                else if constexpr (std::is_same_v<N, MarkersNode>)
                    render_markers(target, n, split->written, mask, cache);
            });
        }
    visit_leaf(
        node, [&](const auto& n) {
            using N = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<N, PathNode>) {
                if (!draw_wide_pen(target, n, t, mask)) draw_path(target, n, t, mask, cache);
            }
            else if constexpr (std::is_same_v<N, TextNode>)
                draw_text(target, n, t, mask, cache);
            else if constexpr (std::is_same_v<N, ImageNode>)
                draw_image(target, n, t, mask, cache);
            else if constexpr (std::is_same_v<N, MarkersNode>)
                render_markers(target, n, t, mask, cache);
            else
                static_assert(unhandled_kind<N>);
        });
}

}  // namespace

void render_node(Target& target, const Node& node, const Transform& t, const ClipMask* mask,
                 const RenderCache* cache) {
    struct Drawing {
        Target& target;
        const Transform& t;
        const ClipMask* mask;
        const RenderCache* cache;
        std::vector<std::unique_ptr<GroupFrame>> open;  // innermost last
        size_t folded = 0;  // groups to come whose opacity the head of their chain took

        Target& current() { return open.empty() ? target : open.back()->target; }

        // A group whose content stays off the target's rows is skipped whole.
        bool off_rows(const Group& g) const {
            if (!cache) return false;
            auto it = cache->groups.find(&g);
            if (it == cache->groups.end()) return false;
            return !(it->second.lo - NODE_PAD <= double(target.y0 + target.rows) &&
                     it->second.hi + NODE_PAD >= double(target.y0));
        }
        bool enter(const Group& g) {
            float opacity = 1.0f;
            if (folded > 0) {
                --folded;
            } else if (group_draws(g)) {
                const GroupChain chain = group_chain(g);
                opacity = chain.opacity;
                folded = chain.followers;
            }
            std::unique_ptr<GroupFrame> frame;
            if (!off_rows(g))
                frame = open.empty() ? open_group(g, opacity, target, t, mask)
                                     : open_group(g, opacity, open.back()->target, open.back()->t, open.back()->mask);
            if (!frame) {
                folded = 0;  // the rest of the chain lies inside this group
                return false;
            }
            open.push_back(std::move(frame));
            return true;
        }
        void leave(const Group&) {
            const std::unique_ptr<GroupFrame> f = std::move(open.back());
            open.pop_back();
            if (!f->layer.empty()) composite_layer(current(), f->layer, f->alpha);
        }
        void node(const Node& n) {
            if (open.empty())
                draw_leaf(target, n, t, mask, cache);
            else
                draw_leaf(open.back()->target, n, open.back()->t, open.back()->mask, cache);
        }
    } drawing{target, t, mask, cache, {}};
    walk(std::span(&node, 1), drawing);
}

RenderCache::Rows node_rows(const Node& node, const Transform& t, const RenderCache& cache) {
    constexpr RenderCache::Rows everything{-INFINITY, INFINITY};
    double lo = INFINITY, hi = -INFINITY;
    auto add = [&](double x, double y) {
        const double dy = t.apply({x, y}).y;
        lo = std::fmin(lo, dy), hi = std::fmax(hi, dy);
        return !std::isnan(dy);
    };
    auto add_path = [&](const Path& path) {
        bool ok = true;
        for_each_point(path, [&](const Point& p) { ok &= add(p.x, p.y); });
        return ok;
    };
    auto reach = [&](const std::optional<Stroke>& s) { return s ? stroke_row_reach(to_raster_stroke(*s), t) : 0.0; };
    constexpr RenderCache::Rows nothing{INFINITY, -INFINITY};
    bool ok = true;
    double extra = 0;
    std::optional<RenderCache::Rows> early;
    visit_leaf(node, [&](const auto& n) {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, PathNode>) {
            const PathNode* p = &n;
            if (!p->fill && !p->stroke) { early = nothing; return; }
            ok = add_path(p->path);
            extra = reach(p->stroke);
        } else if constexpr (std::is_same_v<N, TextNode>) {
            const TextNode* text = &n;
            for (const GlyphRun& run : text->runs) {
                auto face = cache.faces.find(run.font.identity());
                if (face == cache.faces.end()) { early = everything; return; }
                for (const PositionedGlyph& g : run.glyphs) {
                    GlyphBox box;
                    if (!face->second->box(g.glyph_id, run.size, box)) { early = everything; return; }
                    const double ox = text->x + g.x, oy = text->y + g.y;
                    ok &= add(ox + box.x0, oy - box.y0) & add(ox + box.x1, oy - box.y0) & add(ox + box.x0, oy - box.y1) &
                          add(ox + box.x1, oy - box.y1);
                }
                extra = std::fmax(extra, glyph_pad(run.size, t));
            }
        } else if constexpr (std::is_same_v<N, ImageNode>) {
            const ImageNode* image = &n;
            ok = add(image->x0, image->y0) & add(image->x1, image->y0) & add(image->x0, image->y1) &
                 add(image->x1, image->y1);
        } else if constexpr (std::is_same_v<N, MarkersNode>) {
            const MarkersNode* m = &n;
            if (m->offsets.empty()) { early = nothing; return; }
            // the template's own rows, then moved by the extreme offsets
            ok = add_path(m->template_path);
            const double tlo = lo - t.f, thi = hi - t.f;
            double olo = INFINITY, ohi = -INFINITY;
            for (const Point& o : m->offsets) {
                const double dy = t.linear(o).y;
                if (std::isnan(dy)) { early = everything; return; }
                olo = std::fmin(olo, dy), ohi = std::fmax(ohi, dy);
            }
            lo = t.f + tlo + olo, hi = t.f + thi + ohi;
            extra = reach(m->stroke);
        } else {
            static_assert(unhandled_kind<N>);
        }
    });
    if (early) return *early;
    if (!ok || std::isnan(lo) || std::isnan(hi)) return everything;
    return {lo - extra, hi + extra};
}

RenderCache::PreparedNode prepare_path_node(const PathNode& node, const Transform& t, const ClipBox& raster,
                                            double pixels_per_point) {
    if (const auto split = raster_split(t))
        return prepare_path_node(mapped_leaf(node, split->residual, split->scale), split->written, raster,
                                 pixels_per_point);
    RenderCache::PreparedNode out;
    // What draws nothing in 32-bit coordinates draws nothing cut either.
    auto path = to_float_path(node.path);
    if (!path) return out;  // neither fill nor stroke
    if (node.fill) out.fill = prepare_fill(fill_lines(node.path, *path, t, raster), t);
    if (!node.stroke || !stroke_draws(*node.stroke)) return out;
    const std::optional<Path> stroked =
        stroked_path(node.path, node.stroke->cap, subpath_hair(t, pixels_per_point));
    if (stroked) path = to_float_path(*stroked);
    if (!path) return out;
    const Path& along = stroked ? *stroked : node.path;
    const Transform r = t.rounded();
    const double reach = stroke_reach(*node.stroke) * r.max_stretch();
    const DashRegion region = dash_region(r, raster.x1, raster.y1, reach);
    const Dashing dash = dashing(*node.stroke, along, region);
    const RasterStroke stroke = to_raster_stroke(*node.stroke, dash.pattern);
    const auto tolerance = cut_tolerance(r);
    // A dashed stroke whose dashes are drawn only within its region is cut there.
    const auto around = near_raster(r, raster, reach);
    const std::span<const HalfPlane> near = dash.within_region ? std::span<const HalfPlane>(region.planes) : around;
    if (!tolerance || path_within(along, near)) {
        out.stroke = prepare_stroke(flatten(*path, t), stroke, t, {}, raster);
    } else {
        const ClippedPath cut = clip_path_for_stroke(along, near, *tolerance, !stroke.dash.empty());
        if (const auto lines = to_float_path(cut.path))
            out.stroke = prepare_stroke(flatten(*lines, t), stroke, t, cut.offsets, raster);
    }
    return out;
}

std::pair<uint32_t, uint32_t> device_image_size(const ImageNode& node, const Transform& t) {
    const uint32_t W = node.image.width, H = node.image.height;
    const double rw = node.x1 - node.x0, rh = node.y1 - node.y0;
    const auto [dw, dh] = t.side_lengths(rw, rh);
    double tw = dw, th = dh;
    // Beyond this enlargement the nearest-neighbour draw enlarges the native pixels.
    constexpr double MAX_UPSAMPLING = 8;
    if (dw > W && dw / W > MAX_UPSAMPLING) tw = W;
    if (dh > H && dh / H > MAX_UPSAMPLING) th = H;
    if (W == 0 || H == 0 || !std::isfinite(tw) || !(tw > 0) || !std::isfinite(th) || !(th > 0)) return {W, H};
    // The long side of a very elongated image stays unbounded: beyond the
    // widest row image_pixmap makes no raster, and the image is not drawn.
    const tessivor_core::PixelSize size = tessivor_core::whole_pixel_size(tw, th, tessivor_core::LongSide::Keep);
    return {size.width, size.height};
}

std::optional<Raster> image_pixmap(const ImageData& image, uint32_t w, uint32_t h) {
    if (w == 0 || h == 0 || w > MAX_ROW_PIXELS) return std::nullopt;
    if (w != image.width || h != image.height) {
        // Resampled and premultiplied in one pass on the pool; the fallback
        // copy is drawn only when its bytes happen to fit.
        std::vector<uint8_t> pixels = image.premultiplied_at(w, h);
        if (!rgba_bytes(w, h) || pixels.size() != *rgba_bytes(w, h)) return std::nullopt;
        return Raster{w, h, std::move(pixels)};
    }
    if (!image.holds_pixels()) return std::nullopt;
    // Copied and premultiplied in pieces of 64K pixels on the pool.
    const std::vector<uint8_t>& src = *image.rgba;
    Raster out{w, h, {}};
    out.pixels.reserve(src.size());
    advise_huge_pages(out.pixels.data(), src.size());
    out.pixels.resize(src.size());
    constexpr size_t PIECE = size_t(1) << 18;
    const size_t bytes = src.size(), pieces = (bytes + PIECE - 1) / PIECE;
    pool::for_each(pieces, pieces > 1, [&](size_t k) {
        const uint8_t* in = src.data();
        uint8_t* px = out.pixels.data();
        for (size_t i = k * PIECE, end = std::min(bytes, i + PIECE); i < end; i += 4) {
            const uint32_t a = in[i + 3];
            px[i + 3] = uint8_t(a);
            for (size_t c = 0; c < 3; ++c) px[i + c] = uint8_t(a == 255 ? in[i + c] : div255(in[i + c] * a));
        }
    });
    return out;
}

}  // namespace tessivor_render_raster
