// Scene to PDF: the page set-up and tagging (render_into), one node at a
// time (PdfRenderer), and the conversions of paths and strokes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "base/transform.hpp"
#include "render-pdf/document.hpp"
#include "scene/drawing_rules.hpp"
#include "scene/embedded_image.hpp"
#include "scene/path_clip.hpp"
#include "scene/scene.hpp"
#include "scene/written_space.hpp"

namespace tessivor_render_pdf {

// The path in 32-bit coordinates with the rasteriser's path-builder rules;
// nothing for a path that draws nothing (empty, a lone move) or that PDF
// cannot say (a non-finite coordinate, bounds that overflow).
std::optional<tessivor_core::FloatPath> to_pdf_path(const tessivor_core::Path& path);

// The stroke as PDF draws it with the dash pattern the drawing rules gave
// it (scene/drawing_rules.hpp decides the width that strokes nothing too).
std::optional<PdfStroke> to_pdf_stroke(const tessivor_core::Stroke& stroke, const tessivor_core::DashPattern& dash);
// The same with the dash pattern it takes along `path`, drawn whole.
std::optional<PdfStroke> to_pdf_stroke(const tessivor_core::Stroke& stroke, const tessivor_core::Path& path);

class PdfRenderer {
public:
    PdfRenderer(PdfDocument& document, Surface& surface, double dpi)
        : doc_(document), surface_(surface), dpi_(dpi) {}

    // Draws one node, a group with everything in it.
    void render_node(const tessivor_core::Node& node);
    // The page size, for the bounds of opacity layers.
    void set_page(double width, double height) {
        page_width_ = width;
        page_height_ = height;
    }

    // Before drawing: tells the fonts every glyph these nodes show.
    void note_glyphs(std::span<const tessivor_core::Node> nodes);
    void note_text(const tessivor_core::TextNode& node);

    // The walk's callbacks.
    bool enter(const tessivor_core::Group& group);
    void leave(const tessivor_core::Group& group);
    void node(const tessivor_core::Node& node);

private:
    // The clip path as written under `t`: cut to the page's neighbourhood
    // when it reaches beyond it.
    std::optional<tessivor_core::FloatPath> clip_path(const tessivor_core::Path& path,
                                                      const tessivor_core::Transform& t) const;
    void draw(const tessivor_core::PathNode& node);
    // A path reaching beyond the page's neighbourhood, cut to it first.
    // (the fill whole unless `far`; a dashed stroke cut to `region` when
    // there is one)
    void clipped_path(const tessivor_core::Path& path, const std::optional<PdfFill>& fill,
                      const std::optional<PdfStroke>& stroke, double reach, bool far,
                      const tessivor_core::DashRegion* region);
    // The page and a margin around it widened by `reach` (page units), in the
    // user space of `t`.
    std::array<tessivor_core::HalfPlane, 4> near_page(const tessivor_core::Transform& t, double reach,
                                                      double margin) const;
    void draw(const tessivor_core::TextNode& node);
    void draw(const tessivor_core::ImageNode& node);
    void draw(const tessivor_core::MarkersNode& node);
    PdfFont& font(const tessivor_core::FontData& font);

    struct Open {
        tessivor_core::WrittenSpace outer;
        int pushes;
        size_t clips;  // the enclosing clips outside the group
    };
    PdfDocument& doc_;
    Surface& surface_;
    std::unordered_map<const void*, std::pair<tessivor_core::SharedBytes, PdfFont*>> fonts_;
    // The coordinates content is written in, and their map onto the page
    // (space_.to_page: for the raster size rule, layer bounds and cutting).
    tessivor_core::WrittenSpace space_;
    double dpi_;
    double page_width_ = 0, page_height_ = 0;
    std::vector<Open> open_;
    std::vector<tessivor_core::ClipBounds> clips_;  // the clips written around what is drawn, for images
    // Groups still to be entered that the head of their chain has written
    // (see enter), with the spaces of their content, the next one last.
    std::vector<tessivor_core::WrittenSpace> folded_;
};

// Draws the scene on a new page of `document`; with `alt`, the page content
// is one Figure element carrying that text.
tessivor_core::Result<void> render_into(PdfDocument& document, const tessivor_core::Scene& scene,
                                        const std::optional<std::string>& alt, double dpi);

// The whole export: the PDF file, or the error to raise.
tessivor_core::Result<std::string> pdf_document(const tessivor_core::Scene& scene, bool tagged,
                                                const std::optional<std::string>& title,
                                                const std::optional<std::string>& alt, double dpi);

}  // namespace tessivor_render_pdf
