// Paths made ready for drawing in bands.
//
// Curves are flattened in the path's own space and strokes are built there too
// (then mapped, so a non-uniform transform shapes the pen). Before anything
// reaches the rasteriser, a band drops the segments far from its rows: a band
// of a large figure only pays for the geometry near it. Dropping never changes
// a pixel of the band: every edge that crosses the band's rows reaches the
// rasteriser unchanged, with the same neighbours (joins) and the same dash
// phase as in the whole path.
#pragma once

#include <agg_basics.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render-raster/path.hpp"
#include "render-raster/raster.hpp"

namespace tessivor_render_raster {

// The vertex distance below which AGG's stroker merges points: whoever hands
// it polylines merges them the same way first.
inline constexpr double MERGE_DISTANCE = 1e-14;

// A path flattened into polylines, in the path's own coordinates.
struct FlatPath {
    struct Subpath {
        size_t begin = 0, end = 0;  // into points
        bool closed = false;
    };
    std::vector<tessivor_core::Point> points;
    std::vector<Subpath> subpaths;
    double x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // bounds of the points (empty when x1 < x0)
};

// Flattens curves finely enough for the transform's scale (at most 1/5 px off).
FlatPath flatten(const tessivor_core::FloatPath& path, const Transform& t);

// A fill or stroke made ready for drawing in bands: its polylines (for a
// stroke: the dash pieces, close points merged), the device row of every
// point under the rounded transform, and the row range of every block of
// consecutive segments, so that a band visits only the blocks near it. The
// same in every band: bands differ only in the rows they write.
struct PreparedPath {
    struct Block {
        double lo, hi;  // device rows of the block's segments
    };
    // A dash of one open segment (nearly every dash of a pattern is one).
    struct Segment {
        tessivor_core::Point a, b;
    };
    // What the dashes of a bin come to.
    struct Bin {
        double lo, hi;       // device rows of its dashes
        double left, right;  // device columns of its dashes
        double cells;        // the sum of its dashes' rows and columns, and 2 each
    };
    // Such dashes of a part of the path, as bare pairs of points, in bins of
    // the rows their top ends lie on: a band reads the dashes near it one
    // after the other, not scattered over the part.
    struct Segments {
        std::vector<Segment> dashes;  // bin by bin
        std::vector<size_t> first;    // where each bin's dashes start, and one past the last
        std::vector<Bin> bins;
    };
    // Device rows of a bin, at least.
    static constexpr double BIN_ROWS = 16;
    // Subpaths per run whose rows are kept together: a band passes over a
    // run far from it at once (a path of many short subpaths).
    static constexpr size_t SUBPATH_RUN = 8;
    FlatPath lines;
    std::vector<double> rows;
    std::vector<Block> blocks;
    std::vector<size_t> first_block;  // per subpath, plus one past the last
    std::vector<Block> runs;          // the rows of each run of SUBPATH_RUN subpaths
    // A dashed stroke's dashes of one segment, apart from `lines`: a band
    // sets nothing up for them and reads only the bins near its rows. They
    // are drawn after `lines` and out of path order, which gives the same
    // pixels: the rasteriser only adds up their cells.
    std::vector<Segments> segments;
    Transform transform;              // rounded to 32-bit floats
    double reach = 0;                 // device rows a stroke outline strays from its centre line
};

// How far a stroke's outline strays from its centre line, in the path's own
// units: half the width, times the miter limit for miter joins (square caps and
// inner joins stay within 1.5 half widths).
double stroke_reach(const RasterStroke& stroke);
// The same in device rows under t.
double stroke_row_reach(const RasterStroke& stroke, const Transform& t);

PreparedPath prepare_fill(const FlatPath& path, const Transform& t);
// Dashes the path and merges points closer than the stroker would keep apart.
// The pattern starts on subpath k at `offsets[k]` along it (at 0 on every
// subpath when `offsets` is empty): a piece cut out of a longer subpath
// keeps the phase it had there. Given the raster (device pixels), a dash of
// one segment whose pen cannot reach it is left out.
PreparedPath prepare_stroke(const FlatPath& path, const RasterStroke& stroke, const Transform& t,
                            std::span<const double> offsets = {}, std::optional<ClipBox> raster = std::nullopt);

// The geometry of a prepared fill or stroke that can reach the device rows
// [y0, y0 + rows), or all of it, in the path's own coordinates: an AGG vertex
// source read from the prepared path as it goes, so that a band draws the
// shared path without a copy of its own.
//
// A fill's runs of segments off the rows are replaced by their chord: such a
// run lies wholly above or wholly below the rows, so does its chord, and
// neither puts a cell on the band's rows. A stroke keeps a segment when it or
// a neighbour comes near the rows, so every join on the rows sees its true
// neighbours; each run of kept segments is stroked on its own, its new end
// caps lying off the rows.
class BandGeometry {
public:
    static constexpr size_t BLOCK = 64;  // segments per block of a prepared path

    enum class Kind { Fill, Stroke };

    // Runs of consecutive points of the path, in the order the source hands
    // them out (or a close): what its first pass records so that the passes
    // after it need not pick the segments again.
    struct Piece {
        size_t first;  // into the path's points
        uint32_t count;
        unsigned cmd;  // of the first point (the rest are lines), or a close
    };
    // Pieces recorded at most; a source with more picks its segments anew on
    // every pass.
    static constexpr size_t MAX_PIECES = size_t(1) << 17;

    // `record`, when given, holds the pieces between passes.
    BandGeometry(const PreparedPath& p, Kind kind, uint32_t y0, uint32_t rows, std::vector<Piece>* record = nullptr);
    // All of it, whatever its rows.
    BandGeometry(const PreparedPath& p, Kind kind, std::vector<Piece>* record = nullptr);

    void rewind(unsigned);
    unsigned vertex(double* x, double* y);
    // The same in two parts, for a reader that takes the dashes of one
    // segment as they are: the vertices of everything else, then those
    // dashes one by one (false after the last).
    unsigned line_vertex(double* x, double* y);
    bool next_dash(tessivor_core::Point& a, tessivor_core::Point& b);
    // The next dashes of one segment near the rows, at most `most` of them,
    // into `out`: how many (none after the last).
    size_t next_dashes(PreparedPath::Segment* out, size_t most);

    // For a survey of the dashes of one segment near the rows without
    // reading them: calls bin(b, count) for each bin of them near the rows
    // and, for a bin it does not take whole (returns false for), dash(a, b)
    // for each of the bin's dashes near the rows. Every dash goes to dash
    // when the source is not for a band's rows.
    template <class TakeBin, class TakeDash>
    void survey_dashes(TakeBin&& bin, TakeDash&& dash) const {
        for (const PreparedPath::Segments& s : p_.segments)
            for (size_t k = 0; k < s.bins.size(); ++k) {
                const size_t n = s.first[k + 1] - s.first[k];
                if (n == 0 || !(all_ || near_rows(s.bins[k].lo, s.bins[k].hi))) continue;
                if (!all_ && bin(s.bins[k], n)) continue;
                for (size_t i = s.first[k]; i < s.first[k + 1]; ++i)
                    if (dash_near(s.dashes[i])) dash(s.dashes[i].a, s.dashes[i].b);
            }
    }
    // The transform of the prepared path.
    const Transform& transform() const { return p_.transform; }

private:
    struct Vertex {
        double x, y;
        unsigned cmd;
    };

    // Whether segment i of the current subpath comes near the rows.
    bool near(size_t i) const {
        return all_ || near_rows(rows_[i], rows_[i + 1 < n_ ? i + 1 : 0]);
    }
    // Whether the block of segment i does.
    bool block_near(size_t i) const {
        const PreparedPath::Block& b = blocks_[i / BLOCK];
        return all_ || near_rows(b.lo, b.hi);
    }
    bool near_rows(double ya, double yb) const { return std::min(ya, yb) <= hi_ && std::max(ya, yb) >= lo_; }
    bool dash_near(const PreparedPath::Segment& d) const {
        const Transform& r = p_.transform;
        return all_ || near_rows(d.a.x * r.b + d.a.y * r.d + r.f, d.b.x * r.b + d.b.y * r.d + r.f);
    }
    // Whether a stroke keeps segment i: it or a neighbour comes near.
    bool kept(size_t i) const {
        if (near(i)) return true;
        if (i > 0 ? near(i - 1) : closed_ && near(segs_ - 1)) return true;
        return i + 1 < segs_ ? near(i + 1) : closed_ && near(0);
    }
    // kept(j), testing each segment's rows once when j follows the j it was
    // last called with.
    bool kept_in_order(size_t j);
    // The next segment of [next_, end_) that is near (a fill) or kept (a
    // stroke), in order.
    bool next_segment(size_t& i);
    bool start_subpath();  // the next subpath with geometry; false at the end
    void push(size_t i, unsigned cmd);  // point i of the current subpath
    void push_close();
    unsigned replay(double* x, double* y);

    const PreparedPath& p_;
    Kind kind_;
    bool all_;
    double lo_ = 0, hi_ = 0;  // the rows geometry is kept for
    size_t k_ = 0;  // the subpath
    const tessivor_core::Point* pts_ = nullptr;
    const double* rows_ = nullptr;
    const PreparedPath::Block* blocks_ = nullptr;
    bool closed_ = false;
    size_t n_ = 0, segs_ = 0;
    size_t next_ = 0, end_ = 0;  // segments left to visit
    size_t wrap_ = 0;  // a closed stroke's run through its seam: segments [0, wrap_) after [next_, segs_)
    bool open_ = false;  // a run (a stroke) or the contour (a fill) is open
    size_t last_ = 0;  // the segment (a stroke) or point (a fill) last emitted
    bool close_ = false;  // the subpath ends with a close
    Vertex queue_[4];
    size_t queued_ = 0, taken_ = 0;
    std::vector<Piece>* record_;
    bool recording_ = false, recorded_ = false;  // this pass records; a pass recorded all
    size_t piece_ = 0, offset_ = 0;  // where a replay stands
    size_t carried_ = size_t(-1);  // the segment whose near(j - 1) and near(j) are known
    bool dashes_ = false;  // past the subpaths, in the dashes of one segment
    size_t part_ = 0, bin_ = 0;  // the part and bin read next
    size_t dash_ = 0, bin_end_ = 0;  // the dashes of the bin being read
    bool bin_within_ = false;  // which all lie near the rows
    bool near_before_ = false, near_here_ = false;
};

}  // namespace tessivor_render_raster
