#include "render-raster/render.hpp"

#include <cmath>
#include <string>
#include <tuple>
#include <variant>

#include "base/bounds.hpp"
#include "base/limits.hpp"
#include "base/numeric.hpp"
#include "base/pool.hpp"
#include "base/spare_bytes.hpp"
#include "render-raster/rasterize.hpp"
#include "scene/visitor.hpp"

namespace tessivor_render_raster {

using namespace tessivor_core;

namespace {

constexpr uint32_t BAND_ROWS = 32;

// Rasters of fewer pixels are drawn whole: their work is not even estimated.
constexpr double BAND_MIN_PIXELS = 250'000;

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Bounds of every point of a path (control points included); (0, 0, 0, 0) when empty.
Box path_box(const Path& path) {
    tessivor_core::Bounds<double> b;
    for_each_point(path, [&](const Point& p) { b.add(p.x, p.y); });
    return b.empty() ? Box{} : Box{b.x0, b.y0, b.x1, b.y1};
}

// The device extents (width, height) of a box's four corners under t.
std::pair<double, double> device_extent(const Box& b, const Transform& t) {
    tessivor_core::Bounds<double> d;
    for (double x : {b.x0, b.x1})
        for (double y : {b.y0, b.y1}) {
            const Point p = t.apply({x, y});
            d.add(p.x, p.y);
        }
    return {d.x1 - d.x0, d.y1 - d.y0};
}

}  // namespace

std::pair<uint32_t, uint32_t> raster_size(double width, double height, double scale) {
    auto side = [&](double points) {
        const double v = std::round(points * scale);
        return v >= 1 ? saturate_u32(v) : 1u;  // NaN, 0 and negatives give 1
    };
    return {side(width), side(height)};
}

Banding banding_for(uint32_t height) {
    const uint32_t bands = (height + BAND_ROWS - 1) / BAND_ROWS;
    return {(height + bands - 1) / bands, bands};
}

namespace {

// A rough count of the work of drawing one node other than a group under t.
uint64_t node_work(const Node& node, const Transform& t) {
    uint64_t term = 0;
    visit_leaf(
        node, [&](const auto& n) {
            using N = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<N, PathNode>) {
                const double h = device_extent(path_box(n.path), t).second;
                term = mul_sat(saturate_u64(std::fmax(h, 1.0)), n.path.size());
            } else if constexpr (std::is_same_v<N, TextNode>) {
                for (const GlyphRun& run : n.runs)
                    term = add_sat(term, mul_sat(saturate_u64(std::fmax(std::abs(t.d) * run.size, 1.0)),
                                                 run.glyphs.size()));
            } else if constexpr (std::is_same_v<N, ImageNode>) {
                // Every device pixel is taken back to the image and blended:
                // an image of a few hundred thousand pixels is worth the bands.
                const auto [w, h] = device_extent(Box{n.x0, n.y0, n.x1, n.y1}, t);
                term = saturate_u64(std::fmax(w * h, 0.0));
            } else if constexpr (std::is_same_v<N, MarkersNode>) {
                const auto [w, h] = device_extent(path_box(n.template_path), t);
                term = mul_sat(saturate_u64(std::fmax(w, 1.0) * std::fmax(h, 1.0)), n.offsets.size());
            } else {
                static_assert(unhandled_kind<N>);
            }
        });
    return term;
}

// What every band would otherwise build again for one node under t: made on
// the pool, one node per task, then stored in the cache in node order.
struct Resource {
    const Node* node;
    Transform t;
    ClipBox box;  // the raster
    double pixels_per_point;
    std::optional<Raster> image{};
    uint32_t image_w = 0, image_h = 0;  // the device size the image was made for
    std::optional<RenderCache::PreparedNode> path{};
    std::optional<NodeStamps> stamps{};
};

// Whether a node of this kind needs a resource, and making it.
bool needs_resource(const PathNode& path) {
    return path.path.size() >= PREPARE_ONCE_ELEMENTS && (path.fill || path.stroke);
}
bool needs_resource(const TextNode&) { return false; }
bool needs_resource(const ImageNode&) { return true; }
bool needs_resource(const MarkersNode& markers) { return markers.offsets.size() >= STAMP_MIN_MARKERS; }

void make_resource(Resource& r, const PathNode& path) { r.path = prepare_path_node(path, r.t, r.box, r.pixels_per_point); }
void make_resource(Resource&, const TextNode&) {}
void make_resource(Resource& r, const ImageNode& image) {
    std::tie(r.image_w, r.image_h) = device_image_size(image, r.t);
    r.image = image_pixmap(image.image, r.image_w, r.image_h);
}
void make_resource(Resource& r, const MarkersNode& markers) {
    if (auto tpl = to_float_path(markers.template_path)) r.stamps = node_stamps(markers, flatten(*tpl, r.t), r.t);
}

void store_resource(Resource& r, RenderCache& cache) {
    if (r.image) {
        const ImageData& image = std::get<ImageNode>(r.node->kind).image;
        cache.images.insert_or_assign({image.rgba.get(), r.image_w, r.image_h}, std::move(*r.image));
    } else if (r.path) {
        cache.paths.insert_or_assign(&std::get<PathNode>(r.node->kind), std::move(*r.path));
    } else if (r.stamps) {
        cache.stamps.insert_or_assign(&std::get<MarkersNode>(r.node->kind), std::move(*r.stamps));
    }
}

// Opens the faces of a text node's runs: the group rows need their glyph boxes.
void add_faces(const Node& node, RenderCache& cache) {
    if (const auto* text = std::get_if<TextNode>(&node.kind))
        for (const GlyphRun& run : text->runs)
            if (!cache.faces.contains(run.font.identity()))
                cache.faces.emplace(run.font.identity(), std::make_shared<const GlyphOutlines>(run.font));
}

void widen(RenderCache::Rows& rows, const RenderCache::Rows& more) {
    rows = {std::fmin(rows.lo, more.lo), std::fmax(rows.hi, more.hi)};
}

}  // namespace

uint64_t scene_work(const std::vector<Node>& nodes, const Transform& root) {
    struct Work {
        TransformStack t;
        uint64_t total = 0;
        bool enter(const Group& g) {
            t.push(g.transform);
            return true;
        }
        void leave(const Group&) { t.pop(); }
        void node(const Node& n) { total = add_sat(total, node_work(n, t.top())); }
    } work{TransformStack(root)};
    walk(nodes, work);
    return work.total;
}

void build_render_cache(const std::vector<Node>& nodes, const Transform& root, const ClipBox& box,
                        RenderCache& cache) {
    // Besides the nodes' resources: the rows each group's content can reach,
    // gathered from the leaves up.
    struct Builder {
        RenderCache& cache;
        const ClipBox& box;
        double pixels_per_point;  // the root's scale
        TransformStack t;
        std::vector<RenderCache::Rows> rows;  // per open group, innermost last
        std::vector<Resource> resources;
        bool enter(const Group& g) {
            t.push(g.transform);
            rows.push_back({INFINITY, -INFINITY});
            return true;
        }
        void leave(const Group& g) {
            t.pop();
            const RenderCache::Rows done = rows.back();
            rows.pop_back();
            cache.groups.insert_or_assign(&g, done);
            if (!rows.empty()) widen(rows.back(), done);
        }
        void node(const Node& n) {
            visit_leaf(n, [&](const auto& leaf) {
                if (needs_resource(leaf)) resources.push_back({&n, t.top(), box, pixels_per_point});
            });
            add_faces(n, cache);
            if (!rows.empty()) widen(rows.back(), node_rows(n, t.top(), cache));
        }
    } builder{cache, box, root.a, TransformStack(root), {}, {}};
    walk(nodes, builder);
    auto& resources = builder.resources;
    pool::for_each_item(resources.size(), [&](size_t i) {
        visit_leaf(*resources[i].node, [&](const auto& leaf) { make_resource(resources[i], leaf); });
    });
    for (Resource& r : resources) store_resource(r, cache);
}

void render_pixmap_banded(const Scene& scene, std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                          bool transparent, const Transform& base, uint32_t rows_per_band, const RenderCache* cache,
                          RenderObserver* observer) {
    const uint32_t bands = (height + rows_per_band - 1) / rows_per_band;
    // The tiles are the bands the raster's height gives, whether or not this
    // render is banded: a band rasterises its one tile once, and an unbanded
    // render draws the same tiles one after the other.
    const uint32_t tile_rows = banding_for(height).rows_per_band;
    const uint8_t page = transparent ? 0 : 255;
    const size_t row_bytes = size_t(width) * 4;
    // Each band is a task of its own with its own painter and writes only its
    // own rows; the scene and the cache, complete before, are only read.
    pool::for_each_item(bands, [&](size_t k) {
        const uint32_t y0 = uint32_t(k) * rows_per_band;
        const uint32_t end = y0 + std::min(rows_per_band, height - y0);
        auto painter = make_painter();
        std::fill(pixels.data() + size_t(y0) * row_bytes, pixels.data() + size_t(end) * row_bytes, page);
        // The band's rows, tile by tile.
        for (uint32_t y = y0; y < end;) {
            const uint32_t tile_y0 = y / tile_rows * tile_rows;
            const uint32_t tile_y1 = uint32_t(std::min<uint64_t>(uint64_t(tile_y0) + tile_rows, height));
            const uint32_t piece_end = std::min(end, tile_y1);
            for (uint32_t x0 = 0; x0 < width; x0 += std::min(TILE_COLUMNS, width - x0)) {
                const uint32_t x1 = x0 + std::min(TILE_COLUMNS, width - x0);
                Target target{pixels.data() + size_t(y) * row_bytes, width, height, piece_end - y, y, tile_y0, tile_y1,
                              x0, x1, painter.get(), base.a};
                for (const Node& node : scene.nodes) render_node(target, node, base, nullptr, cache);
            }
            y = piece_end;
        }
        if (observer) observer->rows_done(pixels.data(), y0, end);
    });
}

std::optional<std::string> raster_size_error(uint32_t w, uint32_t h) {
    const double bytes = double(w) * double(h) * 4.0;
    if (bytes > ALLOC_LIMIT)
        return alloc_limit_message("raster would be " + std::to_string(w) + " x " + std::to_string(h) + " px", bytes,
                                   "reduce the figure size or the dpi");
    if (w > MAX_ROW_PIXELS) return "cannot allocate a " + std::to_string(w) + " x " + std::to_string(h) + " px raster";
    return std::nullopt;
}

bool is_banded(uint32_t w, uint32_t h, uint64_t work) {
    return double(w) * double(h) >= BAND_MIN_PIXELS && work >= 400'000 && banding_for(h).bands >= 2;
}

Result<Raster> render_pixmap(const Scene& scene, double scale, bool transparent, RenderObserver* observer) {
    const double s = std::isfinite(scale) && scale > 0 ? scale : 1.0;
    const auto [w, h] = raster_size(scene.width, scene.height, s);
    if (auto error = raster_size_error(w, h)) return fail(std::move(*error));
    const Transform base{s, 0, 0, s, 0, 0};
    const Banding banding = banding_for(h);
    // The cache serves every tile of an unbanded render as well. The raster's
    // bytes, which take a while to clear when they are new, and the work
    // estimate, a pass over every point, are made at the same time; every
    // band paints its own rows' page colour first.
    Raster out{w, h, {}};
    RenderCache cache;
    uint64_t work = 0;
    pool::invoke(
        [&] {
            out.pixels = spare_bytes(size_t(w) * h * 4);
            if (double(w) * double(h) >= BAND_MIN_PIXELS) work = scene_work(scene.nodes, base);
        },
        [&] { build_render_cache(scene.nodes, base, {0, 0, double(w), double(h)}, cache); });
    const bool banded = is_banded(w, h, work);
    if (observer) observer->begin(out);
    render_pixmap_banded(scene, out.pixels, w, h, transparent, base, banded ? banding.rows_per_band : h, &cache,
                         observer);
    for (auto& [key, image] : cache.images) keep_spare_bytes(std::move(image.pixels));  // for the next export
    return out;
}

}  // namespace tessivor_render_raster
