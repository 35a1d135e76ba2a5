#include "render-raster/rasterize.hpp"

#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_path_storage.h>
#include <agg_trans_affine.h>

#include "render-raster/coverage_grid.hpp"
#include "render-raster/sorted_cells.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/pool.hpp"

#include "render-raster/wide_stroke.hpp"
#include "scene/path_clip.hpp"

namespace tessivor_render_raster {

using tessivor_core::FillRule;
using tessivor_core::FloatPath;
using tessivor_core::LineCap;
using tessivor_core::LineJoin;
using tessivor_core::Point;

namespace {

// Geometry within this many device pixels of the tile reaches the rasteriser
// as it is. Geometry reaching farther is clipped to the tile and a margin
// first, in double precision, where the rasteriser's clipper would lose
// precision or overflow.
constexpr double SAFE_DEVICE_COORD = double(1 << 24);
constexpr double CLIP_MARGIN = 64.0;

// A draw expected to make more cells than this per pixel of its tile, or
// more than SPARSE_CELLS in all, is summed in the painter's coverage grid: it
// then costs a pass over the tile's pixels (and a walk per window of the
// grid's columns) instead of storing and sorting its cells. Both give the
// same pixels, so the choice is only one of speed; it bounds a worker's
// memory by the grid's and SPARSE_CELLS cells (24 bytes each) whatever the
// draw.
constexpr double GRID_CELLS_PER_PIXEL = 0.25;
constexpr double SPARSE_CELLS = double(1 << 18);

// What a painter put back keeps of its memory: the grid when it is at most
// KEPT_GRID_BYTES (a window of some 8,000 columns at 32 rows; a wider one, up
// to GRID_COLUMNS, is made for the band that needs it and dropped after), the
// stored cells' blocks when no draw held more than KEPT_CELLS, the storage of
// centre lines cut to a tile when it held at most KEPT_VERTICES, the record
// of a draw's first pass when it holds at most KEPT_PIECES.
constexpr size_t KEPT_GRID_BYTES = size_t(2) << 20;
constexpr size_t KEPT_CELLS = size_t(1) << 16;
constexpr size_t KEPT_VERTICES = size_t(1) << 16;
constexpr size_t KEPT_PIECES = size_t(1) << 14;

// The command that closes a contour.
constexpr unsigned CLOSE = unsigned(agg::path_cmd_end_poly) | unsigned(agg::path_flags_close);

// The rasteriser's longest safe horizontal run per line (AGG splits longer
// lines but then also draws them whole).
constexpr double MAX_LINE_DX = 8192.0;

}  // namespace

struct Painter {
    std::unique_ptr<SortedCells> cells = std::make_unique<SortedCells>();
    std::unique_ptr<NarrowGrid> grid;  // made for the first dense draw
    std::unique_ptr<WideGrid> wide_grid;  // made for the first draw whose sums pass 32 bits
    agg::path_storage storage;  // an image's rectangle
    agg::path_storage clipped;  // centre lines cut to the tile's neighbourhood
    tessivor_core::Path lines;  // the centre lines on their way to the clipper
    std::vector<BandGeometry::Piece> pieces;  // what a draw's first pass picked of its path
    size_t most_vertices = 0;  // in clipped since the painter was kept
};

namespace {

// Painters kept between bands and exports. A painter keeps the memory its
// draws needed (the grid, the cells' blocks, the centre lines cut to a tile),
// so the next band reuses it instead of faulting new pages in; the export's
// large buffers are kept alike (base/spare_bytes.hpp). A band reads the
// paths it draws where they lie, without a copy. At most one painter per
// thread of the pool is kept, and what one keeps is bounded (KEPT_GRID_BYTES
// and the rest): a painter put back lets go of what a big draw made it hold.
struct SparePainters {
    std::mutex lock;
    std::vector<std::unique_ptr<Painter>> kept;
};

SparePainters& spare_painters() {
    static SparePainters s;
    return s;
}

void shrink(Painter& p) {
    if (p.grid && p.grid->bytes() > KEPT_GRID_BYTES) p.grid.reset();
    p.wide_grid.reset();  // rarely needed
    if (p.cells->most_cells() > KEPT_CELLS) p.cells = std::make_unique<SortedCells>();
    if (p.most_vertices > KEPT_VERTICES) {
        p.clipped.free_all();
        p.lines = {};
    }
    p.most_vertices = 0;
    if (p.pieces.capacity() > KEPT_PIECES) p.pieces = {};
}

void keep_painter(Painter* q) {
    std::unique_ptr<Painter> painter(q);
    shrink(*painter);
    SparePainters& s = spare_painters();
    std::lock_guard hold(s.lock);
    if (s.kept.size() < tessivor_core::pool::thread_count()) s.kept.push_back(std::move(painter));
}

}  // namespace

std::unique_ptr<Painter, void (*)(Painter*)> make_painter() {
    std::unique_ptr<Painter> painter;
    {
        SparePainters& s = spare_painters();
        std::lock_guard hold(s.lock);
        if (!s.kept.empty()) {
            painter = std::move(s.kept.back());
            s.kept.pop_back();
        }
    }
    if (!painter) painter = std::make_unique<Painter>();
    return {painter.release(), keep_painter};
}

Paint Paint::of(tessivor_core::Color c) {
    Paint p;
    p.rgba[0] = uint8_t(div255(uint32_t(c.r) * c.a));
    p.rgba[1] = uint8_t(div255(uint32_t(c.g) * c.a));
    p.rgba[2] = uint8_t(div255(uint32_t(c.b) * c.a));
    p.rgba[3] = c.a;
    return p;
}

// ---------------------------------------------------------------- rasterising

namespace {

// The vertices that reach the rasteriser: refuses non-finite coordinates (the
// whole draw is then dropped); with `clip`, clips every contour to `box`
// first; and on rasters wider than the rasteriser's safe line length splits
// long lines into shorter pieces.
template <class Source>
class DeviceVertices {
public:
    DeviceVertices(Source& src, double width, std::optional<ClipBox> clip)
        : src_(src), width_(width), split_(width > MAX_LINE_DX), clip_(clip) {
        if (clip) planes_ = tessivor_core::box_under({}, clip->x0, clip->y0, clip->x1, clip->y1);
    }
    bool refused() const { return refused_; }
    void rewind(unsigned id) {
        src_.rewind(id);
        queue_.clear();
        next_ = 0;
        contour_.clear();
        emitted_ = 1;  // no contour read yet
        pending_move_.reset();
        source_done_ = false;
    }
    unsigned vertex(double* x, double* y) {
        if (next_ < queue_.size()) {
            *x = queue_[next_].x, *y = queue_[next_].y;
            ++next_;
            return agg::path_cmd_line_to;
        }
        const unsigned cmd = clip_ ? clipped_vertex(x, y) : src_.vertex(x, y);
        if (!agg::is_vertex(cmd)) return cmd;
        if (!std::isfinite(*x) || !std::isfinite(*y)) {
            refused_ = true;
            *x = *y = 0;
        }
        const Point from = last_;
        last_ = {*x, *y};
        if (split_ && agg::is_line_to(cmd) && std::abs(*x - from.x) > MAX_LINE_DX) {
            split(from, last_);
            *x = queue_[0].x, *y = queue_[0].y;
            next_ = 1;
        }
        return cmd;
    }

private:
    // The source's contours one at a time, each clipped to the box: a move,
    // its lines, then a close.
    unsigned clipped_vertex(double* x, double* y) {
        while (emitted_ >= contour_.size() + 1) {  // the contour and its close are out
            if (source_done_) {
                *x = *y = 0;
                return agg::path_cmd_stop;
            }
            read_contour();
        }
        const size_t i = emitted_++;
        if (i == contour_.size()) {
            *x = *y = 0;
            return CLOSE;
        }
        *x = contour_[i].x, *y = contour_[i].y;
        return i == 0 ? agg::path_cmd_move_to : agg::path_cmd_line_to;
    }

    void read_contour() {
        contour_.clear();
        emitted_ = 0;
        if (pending_move_) contour_.push_back(*pending_move_);
        pending_move_.reset();
        double x, y;
        for (;;) {
            const unsigned cmd = src_.vertex(&x, &y);
            if (agg::is_stop(cmd)) {
                source_done_ = true;
                break;
            }
            if (agg::is_move_to(cmd)) {
                if (!contour_.empty()) {
                    pending_move_ = Point{x, y};
                    break;
                }
                contour_.push_back({x, y});
            } else if (agg::is_vertex(cmd)) {
                contour_.push_back({x, y});
            }
        }
        for (const Point& p : contour_)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) refused_ = true;
        if (refused_) contour_.clear();  // the draw is dropped; the clipper takes finite points only
        tessivor_core::clip_polygon(contour_, planes_, scratch_);
        emitted_ = contour_.empty() ? 1 : 0;  // an empty contour emits nothing, not even a close
    }

    // Cuts the line where it enters and leaves the raster's columns and the
    // part across them into pieces of at most MAX_LINE_DX columns.
    void split(Point a, Point b) {
        queue_.clear();
        const double dx = b.x - a.x;
        auto at = [&](double t) { return Point{a.x + dx * t, a.y + (b.y - a.y) * t}; };
        double t0 = (-1.0 - a.x) / dx, t1 = (width_ + 1.0 - a.x) / dx;
        if (t0 > t1) std::swap(t0, t1);
        t0 = std::clamp(t0, 0.0, 1.0), t1 = std::clamp(t1, 0.0, 1.0);
        if (t0 > 0) queue_.push_back(at(t0));
        const size_t pieces = size_t(std::ceil((t1 - t0) * std::abs(dx) / MAX_LINE_DX));
        for (size_t i = 1; i < pieces; ++i) queue_.push_back(at(t0 + (t1 - t0) * double(i) / double(pieces)));
        if (t1 < 1 && t1 > t0) queue_.push_back(at(t1));
        queue_.push_back(b);
    }

    Source& src_;
    double width_;
    bool split_;
    std::optional<ClipBox> clip_;
    std::array<tessivor_core::HalfPlane, 4> planes_{};  // the clip box
    bool refused_ = false;
    Point last_{};
    std::vector<Point> queue_;
    size_t next_ = 0;
    std::vector<Point> contour_, scratch_;
    size_t emitted_ = 1;
    std::optional<Point> pending_move_;
    bool source_done_ = false;
};

// Closed contours as a vertex source.
class ContourSource {
public:
    explicit ContourSource(const std::vector<std::vector<Point>>& contours) : contours_(contours) {}
    void rewind(unsigned) { c_ = 0, i_ = 0; }
    unsigned vertex(double* x, double* y) {
        while (c_ < contours_.size()) {
            const auto& contour = contours_[c_];
            if (i_ < contour.size()) {
                *x = contour[i_].x, *y = contour[i_].y;
                return i_++ == 0 ? agg::path_cmd_move_to : agg::path_cmd_line_to;
            }
            ++c_, i_ = 0;
            if (!contour.empty()) {
                *x = *y = 0;
                return CLOSE;
            }
        }
        *x = *y = 0;
        return agg::path_cmd_stop;
    }

private:
    const std::vector<std::vector<Point>>& contours_;
    size_t c_ = 0, i_ = 0;
};

// The rasteriser's clip box in tile coordinates: the tile's rows, and its
// columns and a pixel.
ClipBox tile_box(const Target& target) {
    return {-1.0, 0.0, double(target.tile_x1 - target.tile_x0) + 1.0, double(target.tile_y1 - target.tile_y0)};
}

agg::trans_affine to_tile(const Transform& t, const Target& target) {
    return agg::trans_affine(t.a, t.b, t.c, t.d, t.e - double(target.tile_x0), t.f - double(target.tile_y0));
}

// Centre lines that hand out their dashes of one segment apart, after the
// rest (BandGeometry).
template <class Lines>
concept DashesApart = requires(Lines& lines, Point& a) {
    lines.line_vertex(&a.x, &a.y);
    lines.next_dash(a, a);
};

// What the geometry of a vertex source comes to under m, in one pass over it.
struct Survey {
    // About how many cells the rasteriser makes: every pixel its edges cross
    // within the tile's rows (widened by `reach`), twice over for a stroke's
    // two sides, and a pen's breadth at every vertex of a stroke.
    double cells = 0;
    // Whether it, widened by `reach` device pixels, strays beyond the
    // coordinates the rasteriser takes as they are (or is not finite).
    bool far = false;
    size_t commands = 0;  // none: nothing to draw
};

template <class Source>
Survey survey(Source& src, const agg::trans_affine& m, const ClipBox& box, double reach, bool stroke) {
    const double lo = box.y0 - reach, hi = box.y1 + reach, columns = box.x1 - box.x0;
    const double limit = SAFE_DEVICE_COORD - reach;
    Survey out;
    double px = 0, py = 0;
    const auto visit = [&](unsigned cmd, double x, double y) {
        ++out.commands;
        if (!agg::is_vertex(cmd)) return;
        m.transform(&x, &y);
        if (!(std::abs(x) <= limit && std::abs(y) <= limit)) out.far = true;
        if (agg::is_line_to(cmd) && std::max(py, y) >= lo && std::min(py, y) <= hi) {
            const double rows = std::min(std::max(py, y), hi) - std::max(std::min(py, y), lo);
            out.cells += rows + std::min(std::abs(x - px), columns) + 2;
        }
        px = x, py = y;
    };
    double x, y;
    src.rewind(0);
    if constexpr (DashesApart<Source>) {
        for (unsigned cmd; !agg::is_stop(cmd = src.line_vertex(&x, &y));) visit(cmd, x, y);
        // The dashes of one segment, a bin at a time where none of its
        // dashes can stray beyond the coordinates taken as they are (a pixel
        // short of the limit, against rounding): about as many cells.
        const Transform& r = src.transform();
        const double sx = m.tx - r.e, sy = m.ty - r.f, near = limit - 1;
        src.survey_dashes(
            [&](const PreparedPath::Bin& b, size_t count) {
                if (!(std::abs(b.left + sx) <= near && std::abs(b.right + sx) <= near && std::abs(b.lo + sy) <= near &&
                      std::abs(b.hi + sy) <= near))
                    return false;
                out.commands += 2 * count;
                out.cells += b.cells;
                return true;
            },
            [&](Point a, Point b) {
                visit(agg::path_cmd_move_to, a.x, a.y);
                visit(agg::path_cmd_line_to, b.x, b.y);
            });
    } else {
        for (unsigned cmd; !agg::is_stop(cmd = src.vertex(&x, &y));) visit(cmd, x, y);
    }
    if (stroke) out.cells = 2 * out.cells + double(out.commands) * (2 * std::min(reach, columns) + 2);
    return out;
}

// The box geometry reaching far off is clipped to first: the tile and a margin.
std::optional<ClipBox> far_clip(const Target& target, bool far) {
    if (!far) return std::nullopt;
    const ClipBox b = tile_box(target);
    return ClipBox{b.x0 - CLIP_MARGIN, b.y0 - CLIP_MARGIN, b.x1 + CLIP_MARGIN, b.y1 + CLIP_MARGIN};
}

// The span consumer that paints covered runs of the target's rows. An opaque
// paint's fully covered stretches (the inside of a fill) are stored whole.
auto paint_into(Target& target, const Paint& paint, const ClipMask* mask) {
    const bool opaque = paint.rgba[3] == 255;
    return [&target, paint, mask, opaque](size_t row, int x, int len, const uint8_t* covers) {
        uint8_t* px = target.pixels + (row * target.width + size_t(x)) * 4;
        const uint8_t* m = mask ? mask->data() + row * target.width + size_t(x) : nullptr;
        if (opaque && !m) {
            uint32_t solid;
            std::memcpy(&solid, paint.rgba, 4);
            for (int i = 0; i < len;) {
                int j = i;
                while (j < len && covers[j] == 255) ++j;
                for (; i < j; ++i, px += 4) std::memcpy(px, &solid, 4);
                for (; i < len && covers[i] != 255; ++i, px += 4)
                    if (covers[i] != 0) blend_pixel(px, paint.rgba, covers[i]);
            }
            return;
        }
        for (int i = 0; i < len; ++i, px += 4) {
            uint32_t k = covers[i];
            if (m) k = div255(k * m[i]);
            if (k == 0) continue;
            if (opaque && k == 255) {
                std::copy(paint.rgba, paint.rgba + 4, px);
                continue;
            }
            blend_pixel(px, paint.rgba, k);
        }
    };
}

// The rows of the tile the target's band holds: [first, end).
struct BandRows {
    int first, end;
};

BandRows band_rows(const Target& target) {
    const int first = int(int64_t(target.y0) - int64_t(target.tile_y0));
    return {first, std::min(first + int(target.rows), int(target.tile_y1 - target.tile_y0))};
}

// Sums a draw in the painter's coverage grid, window by window of the tile's
// columns, and hands every covered run of the target's rows to `spans`.
// feed(grid) adds the draw's contours (in tile coordinates) to the grid and
// returns false when the draw is refused; it is called once per window, and
// once more, with the wide grid, for a window whose 32-bit sums passed their
// range (which the grid knows only once it sweeps: nothing was painted then).
template <class Feed, class Spans>
void rasterize_grid(Painter& p, const Target& target, FillRule rule, Feed&& feed, Spans& spans) {
    const uint32_t rows = target.tile_y1 - target.tile_y0, columns = target.tile_x1 - target.tile_x0;
    if (!p.grid) p.grid = std::make_unique<NarrowGrid>();
    const BandRows band = band_rows(target);
    const uint32_t step = window_columns(columns, GRID_COLUMNS);
    enum class Summed { Swept, Overflowed, Refused };
    for (uint32_t x0 = 0; x0 < columns; x0 += step) {
        const auto sum = [&](auto& grid) {
            grid.begin(columns, rows, rule, x0);
            if (!feed(grid)) {
                grid.clear();
                return Summed::Refused;
            }
            const bool swept = grid.sweep(band.first, band.end, [&](int y, int x, int len, const uint8_t* covers) {
                spans(size_t(y - band.first), int(target.tile_x0 + x0) + x, len, covers);
            });
            return swept ? Summed::Swept : Summed::Overflowed;
        };
        Summed summed = sum(*p.grid);
        if (summed == Summed::Overflowed) {
            if (!p.wide_grid) p.wide_grid = std::make_unique<WideGrid>();
            summed = sum(*p.wide_grid);  // 64-bit sums hold any draw
        }
        if (summed == Summed::Refused) return;
    }
}

// Rasterises the source (device vertices in the target's tile coordinates)
// with the rule and hands every covered run of the target's rows to `spans`:
// a dense draw summed in the coverage grid, a sparse one in sorted cells. A
// draw with a vertex that is not finite is dropped whole.
// `more(walker)`, when given, adds more contours after the source's (and
// returns false when the draw is refused).
template <class Source, class Spans, class More>
void rasterize_spans(Painter& p, const Target& target, Source& src, FillRule rule, bool far, double cells,
                     Spans&& spans, More&& more) {
    const uint32_t rows = target.tile_y1 - target.tile_y0, columns = target.tile_x1 - target.tile_x0;
    DeviceVertices<Source> dev(src, double(columns), far_clip(target, far));
    if (cells > std::min(GRID_CELLS_PER_PIXEL * double(rows) * double(columns), SPARSE_CELLS)) {
        rasterize_grid(p, target, rule, [&](auto& grid) {
            grid.add_path(dev);
            return !dev.refused() && more(grid);
        }, spans);
        return;
    }
    SortedCells& c = *p.cells;
    c.begin(columns, rows, rule);
    c.add_path(dev);
    const bool drawn = !dev.refused() && more(c);
    const BandRows band = band_rows(target);
    c.sweep(band.first, drawn ? band.end : band.first, [&](int y, int x, int len, const uint8_t* covers) {
        spans(size_t(y - band.first), int(target.tile_x0) + x, len, covers);
    });
}

template <class Source, class Spans>
void rasterize_spans(Painter& p, const Target& target, Source& src, FillRule rule, bool far, double cells,
                     Spans&& spans) {
    rasterize_spans(p, target, src, rule, far, cells, spans, [](auto&) { return true; });
}

}  // namespace

namespace {

// Fills the geometry (in the path's own coordinates) under r.
template <class Geometry>
void fill_geometry(Target& target, Geometry& geometry, FillRule rule, const Paint& paint, const Transform& r,
                   const ClipMask* mask) {
    Painter& p = *target.painter;
    agg::trans_affine m = to_tile(r, target);
    const Survey found = survey(geometry, m, tile_box(target), 0, false);
    if (found.commands == 0) return;
    agg::conv_transform<Geometry> src(geometry, m);
    rasterize_spans(p, target, src, rule, found.far, found.cells, paint_into(target, paint, mask));
}

// Cuts the polylines in `in` (the path's own coordinates) to the box under t
// with the clipper every exporter uses, into `out`: for a stroke whose reach
// the box leaves room for, the parts left out cannot reach what lies within
// that room, and the stroker never meets the far-off points its arithmetic
// would lose precision on.
template <class Geometry>
void clip_lines(Geometry& in, const Transform& t, const ClipBox& box, tessivor_core::Path& scratch,
                agg::path_storage& out) {
    using namespace tessivor_core;
    scratch.clear();
    in.rewind(0);
    double x, y;
    for (unsigned cmd; !agg::is_stop(cmd = in.vertex(&x, &y));) {
        if (agg::is_move_to(cmd))
            scratch.push_back(MoveTo{{x, y}});
        else if (agg::is_vertex(cmd))
            scratch.push_back(LineTo{{x, y}});
        else if (agg::is_end_poly(cmd) && agg::is_closed(cmd))
            scratch.push_back(ClosePath{});
    }
    // The lines are dashed already: no pattern goes on across the cuts.
    const ClippedPath cut = clip_path_for_stroke(scratch, box_under(t, box.x0, box.y0, box.x1, box.y1), 1, false);
    out.remove_all();
    for (const PathElement& e : cut.path) {
        if (const auto* m = std::get_if<MoveTo>(&e))
            out.move_to(m->p.x, m->p.y);
        else if (const auto* l = std::get_if<LineTo>(&e))
            out.line_to(l->p.x, l->p.y);
        else
            out.close_polygon();
    }
}

// Strokes the geometry under r with a pen far wider than the tile: its
// shapes are summed in the coverage grid as they come.
template <class Geometry>
void stroke_wide(Target& target, Geometry& geometry, const RasterStroke& stroke, const Paint& paint,
                 const Transform& r, const ClipMask* mask) {
    Painter& p = *target.painter;
    const ClipBox box = tile_box(target);
    const Transform tile{r.a, r.b, r.c, r.d, r.e - double(target.tile_x0), r.f - double(target.tile_y0)};
    std::vector<std::vector<Point>> one(1);
    ContourSource shape(one);
    DeviceVertices<ContourSource> dev(shape, double(target.tile_x1 - target.tile_x0), far_clip(target, true));
    auto spans = paint_into(target, paint, mask);
    rasterize_grid(p, target, FillRule::NonZero, [&](auto& grid) {
        VertexReaderOf<Geometry> lines(geometry);
        const bool covered = wide_stroke_shapes(lines, stroke, tile, box, [&](const std::vector<Point>& c) {
            one[0] = c;
            grid.add_path(dev);
        });
        if (covered) {
            grid.clear();
            one[0] = {{box.x0, box.y0}, {box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1}};
            grid.add_path(dev);
        }
        return !dev.refused();
    }, spans);
}

// The outline AGG's stroker makes of a segment from a to b with butt or
// square caps: its cap at a, the segment going on to b, then its cap at b,
// the segment going back to a, whose differences are those at a turned
// (exactly, but for the sign of a zero).
struct CappedSegment {
    double half;  // the pen's half width
    bool square;

    void outline(Point a, Point b, double length, Point* corners) const {
        double dx1 = (b.y - a.y) / length, dy1 = (b.x - a.x) / length;
        dx1 *= half;
        dy1 *= half;
        const double sign = half < 0 ? -1.0 : 1.0;
        const double dx2 = square ? dy1 * sign : 0, dy2 = square ? dx1 * sign : 0;
        corners[0] = {a.x - dx1 - dx2, a.y + dy1 - dy2};
        corners[1] = {a.x + dx1 - dx2, a.y - dy1 - dy2};
        corners[2] = {b.x + dx1 + dx2, b.y - dy1 + dy2};
        corners[3] = {b.x - dx1 + dx2, b.y + dy1 + dy2};
    }
};

// AGG's stroker over the centre lines, which outlines a subpath of a single
// segment, and a dash of one segment read apart, with butt or square caps
// itself: the stroker sets up its vertex sequence and makes each cap apart,
// which for a dense dash pattern costs more than the rest of drawing the
// dash. The outline is the stroker's own: the same four points by the same
// arithmetic as its caps, in the same order, and the same commands. Every
// other subpath goes through the stroker as conv_stroke would pass it on.
template <class Lines>
class Outline {
public:
    Outline(Lines& lines, const RasterStroke& stroke, const Transform& r) : lines_(lines) {
        stroker_.width(double(stroke.width));
        stroker_.miter_limit(double(stroke.miter_limit));
        stroker_.line_cap(stroke.cap == LineCap::Round    ? agg::round_cap
                          : stroke.cap == LineCap::Square ? agg::square_cap
                                                          : agg::butt_cap);
        stroker_.line_join(stroke.join == LineJoin::Miter   ? agg::miter_join_revert
                           : stroke.join == LineJoin::Bevel ? agg::bevel_join
                                                            : agg::round_join);
        // Round joins and caps within 1/8 px: at most about 200 points per
        // full circle below WIDE_PEN_HALF_WIDTH (wider pens are outlined by
        // stroke_wide, which follows arcs finely only where they pass the tile).
        stroker_.approximation_scale(std::clamp(r.area_scale(), 1e-300, 1e6));
        caps_ = {double(stroke.width) * 0.5, stroke.cap == LineCap::Square};
        own_ = stroke.cap != LineCap::Round;
    }

    // The butt or square caps it outlines segments with itself, if any.
    std::optional<CappedSegment> caps() const { return own_ ? std::optional(caps_) : std::nullopt; }
    // Leaves the dashes of one segment to whoever reads them apart.
    void leave_dashes() { dashes_ = false; }

    void rewind(unsigned) {
        lines_.rewind(0);
        status_ = Status::Initial;
    }

    unsigned vertex(double* x, double* y) {
        for (;;) {
            switch (status_) {
            case Status::Initial:
                last_cmd_ = read(&start_x_, &start_y_);
                status_ = Status::Accumulate;
                [[fallthrough]];
            case Status::Accumulate:
                if (agg::is_stop(last_cmd_)) {
                    if (dash()) continue;
                    return agg::path_cmd_stop;
                }
                accumulate();
                continue;
            case Status::Own:
                if (taken_ < 4) {
                    *x = corners_[taken_].x, *y = corners_[taken_].y;
                    return taken_++ == 0 ? agg::path_cmd_move_to : agg::path_cmd_line_to;
                }
                status_ = Status::Accumulate;
                return unsigned(agg::path_cmd_end_poly) | unsigned(agg::path_flags_close) |
                       unsigned(agg::path_flags_cw);
            case Status::Generate: {
                const unsigned cmd = stroker_.vertex(x, y);
                if (!agg::is_stop(cmd)) return cmd;
                status_ = Status::Accumulate;
                continue;
            }
            }
        }
    }

private:
    enum class Status { Initial, Accumulate, Own, Generate };

    unsigned read(double* x, double* y) {
        if constexpr (DashesApart<Lines>)
            return lines_.line_vertex(x, y);
        else
            return lines_.vertex(x, y);
    }

    // Outlines the next dash of one segment handed out apart, as it would
    // the subpath of that segment; false after the last.
    bool dash() {
        if constexpr (DashesApart<Lines>) {
            Point a, b;
            if (!dashes_ || !lines_.next_dash(a, b)) return false;
            const double length = agg::calc_distance(a.x, a.y, b.x, b.y);
            if (own_ && length > agg::vertex_dist_epsilon) {
                caps_.outline(a, b, length, corners_);
                taken_ = 0;
                status_ = Status::Own;
                return true;
            }
            stroker_.remove_all();
            stroker_.add_vertex(a.x, a.y, agg::path_cmd_move_to);
            stroker_.add_vertex(b.x, b.y, agg::path_cmd_line_to);
            stroker_.rewind(0);
            status_ = Status::Generate;
            return true;
        } else {
            return false;
        }
    }

    // Reads the next subpath, as conv_stroke does, and outlines a lone
    // segment itself.
    void accumulate() {
        const Point start{start_x_, start_y_};
        Point first{};
        unsigned first_cmd = 0;
        size_t lines = 0;
        bool ended = false;  // by a close or an end
        // What the stroker is handed: nothing until the subpath is known to
        // be more than a lone segment.
        auto hand_on = [&] {
            stroker_.remove_all();
            stroker_.add_vertex(start.x, start.y, agg::path_cmd_move_to);
            if (lines >= 1) stroker_.add_vertex(first.x, first.y, first_cmd);
        };
        double x, y;
        for (;;) {
            const unsigned cmd = read(&x, &y);
            if (agg::is_vertex(cmd)) {
                last_cmd_ = cmd;
                if (agg::is_move_to(cmd)) {
                    start_x_ = x, start_y_ = y;
                    break;
                }
                if (++lines == 1) {
                    first = {x, y}, first_cmd = cmd;
                    continue;
                }
                if (lines == 2) hand_on();
                stroker_.add_vertex(x, y, cmd);
            } else if (agg::is_stop(cmd)) {
                last_cmd_ = agg::path_cmd_stop;
                break;
            } else if (agg::is_end_poly(cmd)) {
                if (lines <= 1) hand_on();
                lines = 2;  // not a lone segment any more
                stroker_.add_vertex(x, y, cmd);
                ended = true;
                break;
            }
        }
        if (!ended && lines == 1 && own_) {
            const double length = agg::calc_distance(start.x, start.y, first.x, first.y);
            if (length > agg::vertex_dist_epsilon) {
                caps_.outline(start, first, length, corners_);
                taken_ = 0;
                status_ = Status::Own;
                return;
            }
        }
        if (lines <= 1) hand_on();
        stroker_.rewind(0);
        status_ = Status::Generate;
    }

    Lines& lines_;
    agg::vcgen_stroke stroker_;
    CappedSegment caps_{};
    bool own_ = false;  // outlines lone segments itself
    bool dashes_ = true;  // outlines the dashes of one segment read apart
    Status status_ = Status::Initial;
    unsigned last_cmd_ = agg::path_cmd_stop;
    double start_x_ = 0, start_y_ = 0;
    Point corners_[4];
    size_t taken_ = 0;
};

// Adds the outlines of the dashes of one segment the lines hand out apart to
// the walker, under m, as the outline, the transform and the device vertices
// hand them on when nothing is cut or split: false when a corner is not
// finite (the draw is then dropped). Every such dash is longer than the
// stroker's merge distance (the prepared path keeps no shorter one), so each
// is outlined with its caps. They are read and outlined a batch at a time:
// the arithmetic of one overlaps that of the next instead of waiting on its
// square root and divisions.
template <class Walker, class Lines>
bool add_dash_outlines(Walker& walker, Lines& lines, const CappedSegment& caps, const agg::trans_affine& m) {
    constexpr size_t BATCH = 32;
    PreparedPath::Segment dashes[BATCH];
    Point corners[BATCH][4];
    for (;;) {
        const size_t n = lines.next_dashes(dashes, BATCH);
        if (n == 0) return true;
        bool finite = true;
        for (size_t i = 0; i < n; ++i) {
            const Point a = dashes[i].a, b = dashes[i].b;
            caps.outline(a, b, agg::calc_distance(a.x, a.y, b.x, b.y), corners[i]);
            for (Point& c : corners[i]) {
                m.transform(&c.x, &c.y);
                finite &= std::isfinite(c.x) && std::isfinite(c.y);
            }
        }
        if (!finite) return false;
        for (size_t i = 0; i < n; ++i) walker.add_contour(corners[i], 4);
    }
}

// Strokes the centre lines (in the path's own coordinates) under r, m being
// r in tile coordinates.
template <class Lines>
void stroke_lines(Target& target, Lines& lines, const Survey& found, const RasterStroke& stroke, const Paint& paint,
                  const Transform& r, agg::trans_affine m, const ClipMask* mask) {
    Outline<Lines> outline(lines, stroke, r);
    agg::conv_transform<Outline<Lines>> src(outline, m);
    const auto caps = outline.caps();
    if constexpr (DashesApart<Lines>) {
        // The dashes of one segment with butt or square caps go to the
        // rasteriser as their outlines' corners when nothing is cut or split.
        if (caps && !found.far && double(target.tile_x1 - target.tile_x0) <= MAX_LINE_DX) {
            outline.leave_dashes();
            return rasterize_spans(*target.painter, target, src, FillRule::NonZero, found.far, found.cells,
                                   paint_into(target, paint, mask),
                                   [&](auto& walker) { return add_dash_outlines(walker, lines, *caps, m); });
        }
    }
    rasterize_spans(*target.painter, target, src, FillRule::NonZero, found.far, found.cells,
                    paint_into(target, paint, mask));
}

// Strokes the geometry (in the path's own coordinates) under r.
template <class Geometry>
void stroke_geometry(Target& target, Geometry& geometry, const RasterStroke& stroke, const Paint& paint,
                     const Transform& r, const ClipMask* mask) {
    Painter& p = *target.painter;
    // Centre lines reaching far off are cut to the tile and a margin of the
    // pen's reach first.
    const double reach = stroke_reach(stroke) * r.frobenius();
    agg::trans_affine m = to_tile(r, target);
    const ClipBox box = tile_box(target);
    const Survey found = survey(geometry, m, box, reach, true);
    if (found.commands == 0) return;
    if (is_wide_pen(stroke, r)) return stroke_wide(target, geometry, stroke, paint, r, mask);
    if (!found.far) return stroke_lines(target, geometry, found, stroke, paint, r, m, mask);
    const double room = reach + CLIP_MARGIN;
    const Transform tile{r.a, r.b, r.c, r.d, r.e - double(target.tile_x0), r.f - double(target.tile_y0)};
    clip_lines(geometry, tile, {box.x0 - room, box.y0 - room, box.x1 + room, box.y1 + room}, p.lines, p.clipped);
    p.most_vertices = std::max<size_t>(p.most_vertices, p.clipped.total_vertices());
    stroke_lines(target, p.clipped, survey(p.clipped, m, box, reach, true), stroke, paint, r, m, mask);
}

bool strokes(const RasterStroke& stroke, const Paint& paint) {
    return paint.rgba[3] != 0 && stroke.width > 0 && std::isfinite(stroke.width);
}

}  // namespace

void fill_prepared(Target& target, const PreparedPath& path, FillRule rule, const Paint& paint,
                   const ClipMask* mask) {
    if (!path.transform.finite() || paint.rgba[3] == 0) return;
    BandGeometry geometry(path, BandGeometry::Kind::Fill, target.y0, target.rows, &target.painter->pieces);
    fill_geometry(target, geometry, rule, paint, path.transform, mask);
}

void stroke_prepared(Target& target, const PreparedPath& path, const RasterStroke& stroke, const Paint& paint,
                     const ClipMask* mask) {
    if (!path.transform.finite() || !strokes(stroke, paint)) return;
    BandGeometry geometry(path, BandGeometry::Kind::Stroke, target.y0, target.rows, &target.painter->pieces);
    stroke_geometry(target, geometry, stroke, paint, path.transform, mask);
}

void fill_whole(Target& target, const PreparedPath& path, FillRule rule, const Paint& paint, const Transform& t,
                const ClipMask* mask) {
    const Transform r = t.rounded();
    if (!r.finite() || paint.rgba[3] == 0) return;
    BandGeometry geometry(path, BandGeometry::Kind::Fill, &target.painter->pieces);
    fill_geometry(target, geometry, rule, paint, r, mask);
}

void stroke_whole(Target& target, const PreparedPath& path, const RasterStroke& stroke, const Paint& paint,
                  const Transform& t, const ClipMask* mask) {
    const Transform r = t.rounded();
    if (!r.finite() || !strokes(stroke, paint)) return;
    BandGeometry geometry(path, BandGeometry::Kind::Stroke, &target.painter->pieces);
    stroke_geometry(target, geometry, stroke, paint, r, mask);
}

void fill_path(Target& target, const FlatPath& path, FillRule rule, const Paint& paint, const Transform& t,
               const ClipMask* mask) {
    fill_prepared(target, prepare_fill(path, t), rule, paint, mask);
}

void stroke_path(Target& target, const FlatPath& path, const RasterStroke& stroke, const Paint& paint,
                 const Transform& t, const ClipMask* mask) {
    stroke_prepared(target, prepare_stroke(path, stroke, t), stroke, paint, mask);
}

void fill_mask(Target& target, const FlatPath& path, FillRule rule, const Transform& t, ClipMask& mask) {
    const PreparedPath prepared = prepare_fill(path, t);
    if (!prepared.transform.finite()) return;
    Painter& p = *target.painter;
    BandGeometry geometry(prepared, BandGeometry::Kind::Fill, target.y0, target.rows, &p.pieces);
    agg::trans_affine m = to_tile(prepared.transform, target);
    const Survey found = survey(geometry, m, tile_box(target), 0, false);
    if (found.commands == 0) return;
    agg::conv_transform<BandGeometry> src(geometry, m);
    rasterize_spans(p, target, src, rule, found.far, found.cells,
                    [&](size_t row, int x, int len, const uint8_t* covers) {
                        std::copy(covers, covers + len, mask.data() + row * target.width + size_t(x));
                    });
}

namespace {

// An image drawn 1:1 at a whole-pixel offset and unmasked covers whole pixels:
// the rasteriser's coverage is 255 on every pixel of the rectangle and 0 off
// it, so the pixels are composited straight, row by row.
bool draw_raster_aligned(Target& target, const Raster& image, const Transform& r, const ClipMask* mask) {
    constexpr double LIMIT = 1u << 30;
    if (mask || !r.is_translation() || r.e != std::floor(r.e) || r.f != std::floor(r.f) ||
        std::abs(r.e) > LIMIT || std::abs(r.f) > LIMIT)
        return false;
    const int64_t ox = int64_t(r.e), oy = int64_t(r.f);
    const int64_t x0 = std::max<int64_t>(ox, target.tile_x0), x1 = std::min<int64_t>(ox + image.width, target.tile_x1);
    const int64_t y0 = std::max<int64_t>(oy, target.y0), y1 = std::min<int64_t>(oy + image.height, target.y0 + target.rows);
    for (int64_t y = y0; y < y1; ++y) {
        uint8_t* d = target.pixels + (size_t(y - target.y0) * target.width + size_t(x0)) * 4;
        const uint8_t* s = image.pixels.data() + (size_t(y - oy) * image.width + size_t(x0 - ox)) * 4;
        for (int64_t x = x0; x < x1; ++x, d += 4, s += 4) blend_pixel(d, s, 255);
    }
    return true;
}

}  // namespace

void draw_raster(Target& target, const Raster& image, const Transform& t, const ClipMask* mask, Point origin) {
    const Transform r = t.rounded();
    if (!r.finite() || image.width == 0 || image.height == 0) return;
    if (draw_raster_aligned(target, image, r.translated(-origin.x, -origin.y), mask)) return;
    // Each pixel centre is taken back to the image, relative to the origin.
    const std::optional<Transform> back = r.inverse();
    if (!back) return;
    Painter& p = *target.painter;
    const double u0 = -origin.x, v0 = -origin.y, u1 = u0 + image.width, v1 = v0 + image.height;
    p.storage.remove_all();
    p.storage.move_to(u0, v0);
    p.storage.line_to(u1, v0);
    p.storage.line_to(u1, v1);
    p.storage.line_to(u0, v1);
    p.storage.close_polygon();
    agg::trans_affine m = to_tile(r, target);
    agg::conv_transform<agg::path_storage> src(p.storage, m);
    const bool far = survey(p.storage, m, tile_box(target), 0, false).far;
    const int64_t max_u = int64_t(image.width) - 1, max_v = int64_t(image.height) - 1;
    // floor(v) clamped to 0..hi: truncation floors the values left.
    auto cell = [](double v, int64_t hi) -> int64_t {
        if (!(v >= 0)) return 0;
        if (v >= double(hi)) return hi;
        return int64_t(v);
    };
    rasterize_spans(p, target, src, FillRule::NonZero, far, 0, [&](size_t row, int x, int len, const uint8_t* covers) {
        uint8_t* px = target.pixels + (row * target.width + size_t(x)) * 4;
        const uint8_t* mk = mask ? mask->data() + row * target.width + size_t(x) : nullptr;
        const double dy = double(target.y0 + row) + 0.5 - r.f;
        for (int i = 0; i < len; ++i, px += 4) {
            uint32_t k = covers[i];
            if (mk) k = div255(k * mk[i]);
            if (k == 0) continue;
            const double dx = double(x + i) + 0.5 - r.e;
            const Point uv = back->linear({dx, dy});
            const int64_t iu = cell(uv.x + origin.x, max_u), iv = cell(uv.y + origin.y, max_v);
            blend_pixel(px, image.pixels.data() + (size_t(iv) * image.width + size_t(iu)) * 4, k);
        }
    });
}

}  // namespace tessivor_render_raster
