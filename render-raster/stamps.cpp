#include "render-raster/stamps.hpp"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/bounds.hpp"
#include "base/numeric.hpp"
#include "base/pool.hpp"
#include "scene/drawing_rules.hpp"

namespace tessivor_render_raster {

using namespace tessivor_core;

namespace {

// How far a stroke's outline reaches beyond the path in device pixels under
// t, in every direction; nothing for a stroke that draws nothing.
double stroke_device_reach(const RasterStroke& s, const Transform& t) {
    if (!(s.width > 0) || !std::isfinite(s.width)) return 0;
    return stroke_reach(s) * t.max_stretch();
}

constexpr Paint WHITE{{255, 255, 255, 255}};

}  // namespace

std::optional<StampTiles> build_stamp_tiles(const FlatPath& tpl, const std::optional<Paint>& fill,
                                            const std::optional<StampStroke>& stroke, FillRule rule,
                                            StampTint tint, const Transform& t) {
    const Transform r = t.rounded();
    if (!r.finite() || tpl.points.empty()) return std::nullopt;
    // Bounds of the template under the linear part alone.
    tessivor_core::Bounds<float> b;
    for (const Point& p : tpl.points) {
        const Point q = r.linear({p.x, p.y});
        b.add(float(q.x), float(q.y));
    }
    const float left = b.x0, top = b.y0, right = b.x1, bottom = b.y1;
    // Anti-aliasing reaches 1.5 px beyond the path, a stroke further: without
    // its reach a thick edge would be cut at the tile border.
    const float pad = float(1.5 + (stroke ? stroke_device_reach(stroke->stroke, r) : 0.0));
    const float x0 = std::floor(left - pad), y0 = std::floor(top - pad);
    const float x1 = std::ceil(right + pad), y1 = std::ceil(bottom + pad);
    const int32_t w = saturate_i32(x1 - x0), h = saturate_i32(y1 - y0);
    if (w < 1 || h < 1 || uint32_t(w) > STAMP_MAX_SIDE || uint32_t(h) > STAMP_MAX_SIDE) return std::nullopt;

    StampTiles tiles;
    tiles.width = uint32_t(w), tiles.height = uint32_t(h);
    tiles.origin_x = -x0, tiles.origin_y = -y0;
    tiles.tint_fill = tint == StampTint::Fill;
    tiles.tint_stroke = tint == StampTint::Stroke && stroke;
    const std::optional<Paint> fill_paint = tint == StampTint::Fill ? std::optional<Paint>(WHITE)
                                            : tint == StampTint::Stroke ? std::nullopt
                                                                       : fill;
    const Paint stroke_paint = tiles.tint_stroke ? WHITE : stroke ? stroke->paint : Paint{};
    const bool separate_stroke = stroke && tint != StampTint::None;
    std::optional<PreparedPath> fill_shape, stroke_shape;
    if (fill_paint) fill_shape = prepare_fill(tpl, r);
    if (stroke) stroke_shape = prepare_stroke(tpl, stroke->stroke, r);

    // The 64 tiles are independent: drawn on the pool, each task with its own
    // rasteriser state.
    const bool combined = fill_paint || (stroke && !separate_stroke);
    if (combined) tiles.fill.resize(SUBPIXEL_GRID * SUBPIXEL_GRID);
    if (separate_stroke) tiles.stroke.resize(SUBPIXEL_GRID * SUBPIXEL_GRID);
    pool::for_each(SUBPIXEL_GRID * SUBPIXEL_GRID, [&](size_t k) {
        const int sy = int(k) / SUBPIXEL_GRID, sx = int(k) % SUBPIXEL_GRID;
        auto painter = make_painter();
        auto blank = [&] { return Raster{tiles.width, tiles.height, std::vector<uint8_t>(size_t(w) * h * 4, 0)}; };
        auto target_of = [&](Raster& tile) {
            return Target{tile.pixels.data(), tile.width, tile.height, tile.height, 0, 0, tile.height, 0, tile.width,
                          painter.get()};
        };
        const Transform at{r.a, r.b, r.c, r.d, double(float(sx) * SUBPIXEL_STEP - x0),
                           double(float(sy) * SUBPIXEL_STEP - y0)};
        if (combined) {
            Raster tile = blank();
            Target target = target_of(tile);
            if (fill_paint) fill_whole(target, *fill_shape, rule, *fill_paint, at, nullptr);
            if (stroke && !separate_stroke) stroke_whole(target, *stroke_shape, stroke->stroke, stroke_paint, at, nullptr);
            tiles.fill[k] = std::move(tile);
        }
        if (separate_stroke) {
            Raster tile = blank();
            Target target = target_of(tile);
            stroke_whole(target, *stroke_shape, stroke->stroke, stroke_paint, at, nullptr);
            tiles.stroke[k] = std::move(tile);
        }
    });
    return tiles;
}

StampPlacement place_stamp(const StampTiles& tiles, double x, double y) {
    // The sub-pixel offset in grid steps; a fraction within half a step of 1
    // rounds up to the next whole pixel (offset 0).
    auto steps = [](float v) {
        const int32_t s = saturate_i32(std::round((v - std::floor(v)) * float(SUBPIXEL_GRID)));
        const int32_t sub = s - SUBPIXEL_GRID * (s / SUBPIXEL_GRID);
        return sub < 0 ? 0 : sub;
    };
    const float fx = float(x), fy = float(y);
    const int32_t sx = steps(fx), sy = steps(fy);
    StampPlacement p;
    p.x = saturate_i32(std::round(fx - tiles.origin_x - float(sx) * SUBPIXEL_STEP));
    p.y = saturate_i32(std::round(fy - tiles.origin_y - float(sy) * SUBPIXEL_STEP));
    p.tile = uint32_t(sy * SUBPIXEL_GRID + sx);
    return p;
}

namespace {

// One tile pixel s composited onto d: tinted with (cr, cg, cb, ca) when tint,
// scaled by the coverage k.
inline void blit_pixel(uint8_t* d, const uint8_t* s, uint32_t k, bool tint, uint32_t cr, uint32_t cg, uint32_t cb,
                       uint32_t ca) {
    uint32_t a = s[3];
    if (a == 0 || k == 0) return;
    uint32_t r = s[0], g = s[1], b = s[2];
    if (tint) {
        a = div255(a * ca);
        if (a == 0) return;
        r = div255(a * cr), g = div255(a * cg), b = div255(a * cb);
    } else if (a == 255 && k == 255) {
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
        return;
    }
    if (k < 255) r = div255(r * k), g = div255(g * k), b = div255(b * k), a = div255(a * k);
    const uint32_t inv = 255 - a;
    const uint32_t ao = std::min(a + div255(d[3] * inv), 255u);
    d[0] = uint8_t(std::min(r + div255(d[0] * inv), ao));
    d[1] = uint8_t(std::min(g + div255(d[1] * inv), ao));
    d[2] = uint8_t(std::min(b + div255(d[2] * inv), ao));
    d[3] = uint8_t(ao);
}

#if defined(__SSE2__)

// The same for two pixels at once in 16-bit lanes (R, G, B, A of each), with
// the same integer arithmetic: every product of two bytes fits 16 bits, and
// (v + 128 + ((v + 128) >> 8)) >> 8 equals div255(v) for all of them. Lanes
// of a pixel that the scalar code skips keep the target's bytes.
struct PairBlender {
    __m128i colour, tint_alpha;  // (cr, cg, cb, 255) per pixel and ca, when tinted
    bool tint;

    static __m128i div255(__m128i v) {
        const __m128i t = _mm_add_epi16(v, _mm_set1_epi16(128));
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    }
    static __m128i alpha_of(__m128i v) {  // each pixel's alpha lane in all four of its lanes
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    }

    // d, s: two pixels each (8 bytes); k0, k1 their coverages.
    void blend(uint8_t* d, const uint8_t* s, uint32_t k0, uint32_t k1) const {
        const __m128i zero = _mm_setzero_si128();
        __m128i src = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), zero);
        const __m128i dst = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)), zero);
        const __m128i k = _mm_set_epi16(short(k1), short(k1), short(k1), short(k1), short(k0), short(k0), short(k0),
                                        short(k0));
        __m128i skip = _mm_or_si128(_mm_cmpeq_epi16(alpha_of(src), zero), _mm_cmpeq_epi16(k, zero));
        if (tint) {
            const __m128i a = div255(_mm_mullo_epi16(alpha_of(src), tint_alpha));
            skip = _mm_or_si128(skip, _mm_cmpeq_epi16(a, zero));
            src = div255(_mm_mullo_epi16(a, colour));
        }
        src = div255(_mm_mullo_epi16(src, k));  // k = 255 leaves the bytes as they are
        const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), alpha_of(src));
        const __m128i sum = _mm_add_epi16(src, div255(_mm_mullo_epi16(dst, inv)));
        const __m128i out_alpha = _mm_min_epi16(alpha_of(sum), _mm_set1_epi16(255));
        const __m128i out = _mm_min_epi16(sum, out_alpha);
        const __m128i kept = _mm_or_si128(_mm_and_si128(skip, dst), _mm_andnot_si128(skip, out));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(kept, zero));
    }
};

#endif

}  // namespace

void blit_tile(const BlitWindow& dst, const Raster& tile, int64_t x, int64_t y, const std::optional<Color>& tint) {
    const int64_t c0 = std::max<int64_t>(-x, 0), c1 = std::min<int64_t>(tile.width, int64_t(dst.width) - x);
    const int64_t r0 = std::max<int64_t>(-y, 0), r1 = std::min<int64_t>(tile.height, int64_t(dst.height) - y);
    if (c0 >= c1 || r0 >= r1) return;
    const bool tinted = tint.has_value();
    const uint32_t cr = tint ? tint->r : 0, cg = tint ? tint->g : 0, cb = tint ? tint->b : 0;
    const uint32_t ca = tint ? tint->a : 255;
#if defined(__SSE2__)
    const PairBlender pair{_mm_set_epi16(255, short(cb), short(cg), short(cr), 255, short(cb), short(cg), short(cr)),
                           _mm_set1_epi16(short(ca)), tinted};
#endif
    for (int64_t row = r0; row < r1; ++row) {
        const uint8_t* s = tile.pixels.data() + (size_t(row) * tile.width + size_t(c0)) * 4;
        const size_t at = size_t(y + row) * dst.stride + size_t(x + c0);
        uint8_t* d = dst.pixels + at * 4;
        const uint8_t* m = dst.mask ? dst.mask + at : nullptr;
        int64_t col = c0;
#if defined(__SSE2__)
        for (; col + 2 <= c1; col += 2, s += 8, d += 8) {
            // Two pixels of nothing to draw are common at a tile's edges.
            if ((s[3] | s[7]) == 0) continue;
            pair.blend(d, s, m ? m[col - c0] : 255, m ? m[col - c0 + 1] : 255);
        }
#endif
        for (; col < c1; ++col, s += 4, d += 4) blit_pixel(d, s, m ? m[col - c0] : 255, tinted, cr, cg, cb, ca);
    }
}

StampPlacements place_stamps(const MarkersNode& node, const StampTiles& tiles, const Transform& t) {
    StampPlacements out;
    out.t = t;
    const size_t n = node.offsets.size();
    out.x.resize(n), out.y.resize(n), out.tile.resize(n);
    // In pieces on the pool: the bands wait for every node's resources, and
    // a hundred thousand markers would keep one thread at this while the
    // others idle.
    constexpr size_t PIECE = 8192;
    const size_t pieces = (n + PIECE - 1) / PIECE;
    pool::for_each(pieces, pieces > 1, [&](size_t k) {
        for (size_t i = k * PIECE, end = std::min(n, i + PIECE); i < end; ++i) {
            const Transform m = t.translated(node.offsets[i].x, node.offsets[i].y);
            const StampPlacement p = place_stamp(tiles, m.e, m.f);
            out.x[i] = p.x, out.y[i] = p.y, out.tile[i] = uint8_t(p.tile);
        }
    });
    return out;
}

std::optional<NodeStamps> node_stamps(const MarkersNode& node, const FlatPath& tpl, const Transform& t) {
    std::optional<Paint> fill;
    if (node.fill) fill = Paint::of(*node.fill);
    std::optional<StampStroke> stroke;
    if (node.stroke && stroke_draws(*node.stroke))
        stroke = StampStroke{to_raster_stroke(*node.stroke, node.template_path), Paint::of(node.stroke->color)};
    const StampTint tint = !node.colors             ? StampTint::None
                           : colors_on_stroke(node) ? StampTint::Stroke
                                                    : StampTint::Fill;
    auto tiles = build_stamp_tiles(tpl, fill, stroke, node.fill_rule, tint, t);
    if (!tiles) return std::nullopt;
    StampPlacements placements = place_stamps(node, *tiles, t);
    return NodeStamps{std::move(*tiles), std::move(placements)};
}

void draw_stamps(Target& target, const MarkersNode& node, const StampTiles& tiles, const StampPlacements& at,
                 const ClipMask* mask) {
    // The target's columns of its rows, as a window of its own.
    const BlitWindow window{target.pixels + size_t(target.tile_x0) * 4,
                            mask ? mask->data() + target.tile_x0 : nullptr, target.tile_x1 - target.tile_x0,
                            target.rows, target.width};
    const int64_t rows = target.rows, columns = window.width;
    // Tiles reaching the target's rows start within these rows.
    const int64_t top = int64_t(target.y0) - tiles.height, bottom = int64_t(target.y0) + rows;
    for (size_t i = 0, n = std::min(at.y.size(), markers_drawn(node)); i < n; ++i) {
        if (!(at.y[i] > top && at.y[i] < bottom)) continue;
        const int64_t x = int64_t(at.x[i]) - target.tile_x0, y = int64_t(at.y[i]) - target.y0;
        if (x >= columns || x + tiles.width <= 0) continue;
        const std::optional<Color> own = node.colors ? std::optional((*node.colors)[i]) : std::nullopt;
        if (!tiles.fill.empty()) blit_tile(window, tiles.fill[at.tile[i]], x, y, tiles.tint_fill ? own : std::nullopt);
        if (!tiles.stroke.empty())
            blit_tile(window, tiles.stroke[at.tile[i]], x, y,
                      tiles.tint_stroke ? own : std::nullopt);
    }
}

}  // namespace tessivor_render_raster
