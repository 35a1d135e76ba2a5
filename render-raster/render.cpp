#include "render-raster/render.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <variant>

#include "core/numeric.hpp"
#include "core/pool.hpp"
#include "render-raster/rasterize.hpp"

namespace tessivor_render_raster {

using namespace tessivor_core;

namespace {

constexpr double RASTER_BYTE_LIMIT = 4e9;
constexpr uint32_t MAX_ROW_PIXELS = 536'870'911;  // a row must stay under 2^31 bytes
constexpr uint32_t BAND_ROWS = 32;

uint64_t add_sat(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t mul_sat(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Bounds of every point of a path (control points included); (0, 0, 0, 0) when empty.
Box path_box(const Path& path) {
    bool any = false;
    Box b;
    auto add = [&](const Point& p) {
        if (!any) {
            b = {p.x, p.y, p.x, p.y};
            any = true;
        }
        b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
    };
    for (const PathElement& el : path) {
        std::visit(
            [&](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, MoveTo> || std::is_same_v<E, LineTo>) {
                    add(e.p);
                } else if constexpr (std::is_same_v<E, QuadTo>) {
                    add(e.control), add(e.p);
                } else if constexpr (std::is_same_v<E, CurveTo>) {
                    add(e.control1), add(e.control2), add(e.p);
                }
            },
            el);
    }
    return b;
}

// The device extents (width, height) of a box's four corners under t.
std::pair<double, double> device_extent(const Box& b, const Transform& t) {
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (double x : {b.x0, b.x1})
        for (double y : {b.y0, b.y1}) {
            const double dx = t.a * x + t.c * y + t.e, dy = t.b * x + t.d * y + t.f;
            x0 = std::fmin(x0, dx), x1 = std::fmax(x1, dx);
            y0 = std::fmin(y0, dy), y1 = std::fmax(y1, dy);
        }
    return {x1 - x0, y1 - y0};
}

std::string format_gb(double bytes) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", bytes / 1e9);
    return buf;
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

Transform group_transform(const Group& g) { return Transform{g.a, g.b, g.c, g.d, g.e, g.f}; }

// Calls f(node, transform) for every node that is not a group, depth first
// in drawing order, composing the group matrices; groups nest without bound,
// so they are walked with a stack of their own.
template <class F>
void for_each_leaf(const std::vector<Node>& nodes, const Transform& t, F&& f) {
    struct Level {
        const std::vector<Node>* nodes;
        size_t next;
        Transform t;
    };
    std::vector<Level> stack{{&nodes, 0, t}};
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.nodes->size()) {
            stack.pop_back();
            continue;
        }
        const Node& node = (*level.nodes)[level.next++];
        if (const auto* g = std::get_if<Group>(&node.kind)) {
            const Transform child = compose(level.t, group_transform(*g));
            stack.push_back({&g->children, 0, child});
        } else {
            f(node, level.t);
        }
    }
}

}  // namespace

uint64_t scene_work(const std::vector<Node>& nodes, const Transform& root) {
    uint64_t work = 0;
    for_each_leaf(nodes, root, [&](const Node& node, const Transform& t) {
        uint64_t term = 0;
        std::visit(
            [&](const auto& n) {
                using N = std::decay_t<decltype(n)>;
                if constexpr (std::is_same_v<N, PathNode>) {
                    const double h = device_extent(path_box(n.path), t).second;
                    term = mul_sat(saturate_u64(std::fmax(h, 1.0)), n.path.size());
                } else if constexpr (std::is_same_v<N, TextNode>) {
                    for (const GlyphRun& run : n.runs)
                        term = add_sat(term, mul_sat(saturate_u64(std::fmax(std::abs(t.d) * run.size, 1.0)),
                                                     run.glyphs.size()));
                } else if constexpr (std::is_same_v<N, ImageNode>) {
                    const auto [w, h] = device_extent(Box{n.x0, n.y0, n.x1, n.y1}, t);
                    term = saturate_u64(std::fmax(w * h, 0.0)) >> 5;
                } else if constexpr (std::is_same_v<N, MarkersNode>) {
                    const auto [w, h] = device_extent(path_box(n.template_path), t);
                    term = mul_sat(saturate_u64(std::fmax(w, 1.0) * std::fmax(h, 1.0)), n.offsets.size());
                }
            },
            node.kind);
        work = add_sat(work, term);
    });
    return work;
}

namespace {

// The rows each group's content can reach, from the leaves up.
void add_group_rows(const std::vector<Node>& nodes, const Transform& root, RenderCache& cache) {
    struct Level {
        const Group* group;
        const std::vector<Node>* nodes;
        size_t next;
        Transform t;
        RenderCache::Rows rows;
    };
    std::vector<Level> stack{{nullptr, &nodes, 0, root, {INFINITY, -INFINITY}}};
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next < level.nodes->size()) {
            const Node& node = (*level.nodes)[level.next++];
            if (const auto* g = std::get_if<Group>(&node.kind)) {
                stack.push_back({g, &g->children, 0, compose(level.t, group_transform(*g)), {INFINITY, -INFINITY}});
            } else {
                const RenderCache::Rows r = node_rows(node, level.t, cache);
                level.rows = {std::fmin(level.rows.lo, r.lo), std::fmax(level.rows.hi, r.hi)};
            }
            continue;
        }
        const Level done = level;
        stack.pop_back();
        if (!done.group) continue;
        cache.groups.insert_or_assign(done.group, done.rows);
        Level& parent = stack.back();
        parent.rows = {std::fmin(parent.rows.lo, done.rows.lo), std::fmax(parent.rows.hi, done.rows.hi)};
    }
}

}  // namespace

void build_render_cache(const std::vector<Node>& nodes, const Transform& root, RenderCache& cache) {
    for_each_leaf(nodes, root, [&](const Node& node, const Transform& t) {
        if (const auto* image = std::get_if<ImageNode>(&node.kind)) {
            const auto [w, h] = device_image_size(*image, t);
            if (auto raster = image_pixmap(image->image, w, h))
                cache.images.insert_or_assign({image->image.rgba.get(), w, h}, std::move(*raster));
        } else if (const auto* path = std::get_if<PathNode>(&node.kind)) {
            if (path->path.size() >= PREPARE_ONCE_ELEMENTS && (path->fill || path->stroke))
                cache.paths.insert_or_assign(path, prepare_path_node(*path, t));
        } else if (const auto* text = std::get_if<TextNode>(&node.kind)) {
            for (const GlyphRun& run : text->runs)
                if (!cache.faces.contains(run.font.identity()))
                    cache.faces.emplace(run.font.identity(), std::make_shared<const GlyphOutlines>(run.font));
        } else if (const auto* markers = std::get_if<MarkersNode>(&node.kind)) {
            if (markers->offsets.size() >= STAMP_MIN_MARKERS)
                if (auto path = to_raster_path(markers->template_path))
                    if (auto stamps = node_stamps(*markers, flatten(*path, t), t))
                        cache.stamps.insert_or_assign(markers, std::move(*stamps));
        }
    });
    add_group_rows(nodes, root, cache);
}

void render_pixmap_banded(const Scene& scene, std::vector<uint8_t>& pixels, uint32_t width, uint32_t height,
                          bool transparent, const Transform& base, uint32_t rows_per_band, const RenderCache* cache) {
    const uint32_t bands = (height + rows_per_band - 1) / rows_per_band;
    const uint8_t page = transparent ? 0 : 255;
    const size_t row_bytes = size_t(width) * 4;
    pool::for_each(bands, [&](size_t k) {
        const uint32_t y0 = uint32_t(k) * rows_per_band;
        const uint32_t end = y0 + std::min(rows_per_band, height - y0);
        auto painter = make_painter();
        std::fill(pixels.data() + size_t(y0) * row_bytes, pixels.data() + size_t(end) * row_bytes, page);
        // The band's rows, tile by tile.
        for (uint32_t y = y0; y < end;) {
            const uint32_t tile_y0 = y / TILE_ROWS * TILE_ROWS;
            const uint32_t tile_y1 = uint32_t(std::min<uint64_t>(uint64_t(tile_y0) + TILE_ROWS, height));
            const uint32_t piece_end = std::min(end, tile_y1);
            for (uint32_t x0 = 0; x0 < width; x0 += std::min(TILE_COLUMNS, width - x0)) {
                const uint32_t x1 = x0 + std::min(TILE_COLUMNS, width - x0);
                Target target{pixels.data() + size_t(y) * row_bytes, width, piece_end - y, y, tile_y0, tile_y1,
                              x0, x1, painter.get()};
                for (const Node& node : scene.nodes) render_node(target, node, base, nullptr, cache);
            }
            y = piece_end;
        }
    });
}

std::optional<std::string> raster_size_error(uint32_t w, uint32_t h) {
    const double bytes = double(w) * double(h) * 4.0;
    if (bytes > RASTER_BYTE_LIMIT)
        return "raster would be " + std::to_string(w) + " x " + std::to_string(h) + " px (" + format_gb(bytes) +
               " GB, limit 4 GB); reduce the figure size or the dpi";
    if (w > MAX_ROW_PIXELS) return "cannot allocate a " + std::to_string(w) + " x " + std::to_string(h) + " px raster";
    return std::nullopt;
}

bool is_banded(uint32_t w, uint32_t h, uint64_t work) {
    return double(w) * double(h) >= 250'000 && work >= 400'000 && banding_for(h).bands >= 2;
}

Result<Raster> render_pixmap(const Scene& scene, double scale, bool transparent) {
    const double s = std::isfinite(scale) && scale > 0 ? scale : 1.0;
    const auto [w, h] = raster_size(scene.width, scene.height, s);
    if (auto error = raster_size_error(w, h)) return fail(std::move(*error));
    Raster out{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    const Transform base{s, 0, 0, s, 0, 0};
    const Banding banding = banding_for(h);
    const bool banded = is_banded(w, h, double(w) * double(h) >= 250'000 ? scene_work(scene.nodes, base) : 0);
    // The cache serves every tile of an unbanded render as well.
    RenderCache cache;
    build_render_cache(scene.nodes, base, cache);
    render_pixmap_banded(scene, out.pixels, w, h, transparent, base, banded ? banding.rows_per_band : h, &cache);
    return out;
}

}  // namespace tessivor_render_raster
