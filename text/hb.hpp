// HarfBuzz in one place: owning handles, faces opened over font bytes in
// place, and glyph outlines drawn into a sink; and the shared face, each
// font's tables read once for the process.
#pragma once

#include <hb.h>

#include <memory>
#include <optional>
#include <vector>

#include "base/font_data.hpp"
#include "text/coverage.hpp"
#include "text/metrics.hpp"
#include "text/sfnt.hpp"

namespace tessivor_text {

template <class T, void (*Destroy)(T*)>
struct HbDestroy {
    void operator()(T* p) const { Destroy(p); }
};

// Each handle owns one reference to its HarfBuzz object.
using HbBlob = std::unique_ptr<hb_blob_t, HbDestroy<hb_blob_t, hb_blob_destroy>>;
using HbFace = std::unique_ptr<hb_face_t, HbDestroy<hb_face_t, hb_face_destroy>>;
using HbFont = std::unique_ptr<hb_font_t, HbDestroy<hb_font_t, hb_font_destroy>>;
using HbBuffer = std::unique_ptr<hb_buffer_t, HbDestroy<hb_buffer_t, hb_buffer_destroy>>;

// Face `font.index` of the font's bytes, read in place: the blob under the
// face holds a reference to the font's buffer, so the face, and every font
// made from it, keeps the bytes alive by itself. HarfBuzz takes any bytes as
// some (possibly empty) face; check them with parse_face where that matters.
// No bytes give the empty face.
HbFace open_face(const tessivor_core::FontData& font);

// An unscaled font of that face: coordinates in font units, at the face's
// default instance.
HbFont open_font(const tessivor_core::FontData& font);

// A face read once for the process: whether the bytes hold a usable face
// (parse_face), and for a usable face an unscaled, immutable HarfBuzz font
// over them, its character map and its raw vertical metrics. Safe to use
// from several threads at once.
struct SharedFace {
    tessivor_core::FontData font;  // keeps the bytes, which `face` views, alive
    std::optional<Face> face;
    HbFont hb;
    CharMap cmap;
    RawVMetrics vmetrics;
};

// The shared face of a font's bytes and face index, read at first use and
// kept while it stays among the most recently used faces (so that faces made
// and dropped by the thousand do not pile up). Recognised by the buffer's
// identity, as every font cache is. The caller holds the pointer for as long
// as it uses anything of the face (a reference into it included): another
// thread may push the face out of the cache at any time.
std::shared_ptr<const SharedFace> shared_face(const tessivor_core::FontData& font);

// Every table of one face of a collection copied into a new single-font
// file; empty when the face does not exist.
std::vector<uint8_t> single_face_file(const tessivor_core::FontData& font);

// Receives a glyph outline in the font's coordinates (font units for an
// unscaled font), y up.
class OutlineSink {
public:
    virtual void move_to(float x, float y) = 0;
    virtual void line_to(float x, float y) = 0;
    virtual void quad_to(float cx, float cy, float x, float y) = 0;
    virtual void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) = 0;
    virtual void close() = 0;

protected:
    ~OutlineSink() = default;
};

// Draws the glyph's outline (TrueType, CFF, CFF2 and composites) into the
// sink; a glyph without an outline draws nothing. Safe on an immutable font
// from several threads at once.
void draw_glyph(hb_font_t* font, hb_codepoint_t glyph, OutlineSink& sink);

}  // namespace tessivor_text
