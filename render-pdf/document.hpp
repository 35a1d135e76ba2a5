// The PDF document writer: one page, its resources, fonts, images and form
// objects, the optional structure tree and metadata, serialised by finish.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/font_data.hpp"
#include "render-pdf/file.hpp"
#include "render-pdf/fonts.hpp"
#include "render-pdf/resources.hpp"
#include "render-pdf/surface.hpp"

namespace tessivor_render_pdf {

class PdfDocument {
public:
    PdfDocument();

    // Starts the one page, `width` x `height` points, and returns its surface.
    Surface& begin_page(float width, float height);
    void end_page();

    // The font of a face, or nothing when the face cannot be read.
    PdfFont* create_font(const tessivor_core::FontData& font);
    // Once every glyph is noted, before drawing: fixes each font's subset and codes.
    void settle_fonts();
    // The resource name of a new image of width * height RGBA pixels.
    std::string add_image(const uint8_t* rgba, uint32_t width, uint32_t height);
    // A surface to record a form object on, and the form made of it.
    Surface new_form_surface() { return Surface(resources_, false); }
    std::string add_form(Surface& surface, const std::array<float, 4>& bbox);

    // The next marked-content identifier on the page.
    int next_mcid() { return mcid_count_++; }
    // One Figure element with this alternative text over marked content
    // `mcid`; without `mcid`, a structure tree with no element (the page's
    // content is all artifact).
    void set_structure(std::string alt, std::optional<int> mcid);
    // The Info dictionary and the catalog's language, XMP metadata with the
    // same facts and the PDF/UA identification, and viewers told to show the
    // title.
    void set_metadata(std::string title, std::string producer, std::string language);

    std::string finish();

private:
    PdfFile file_;
    Resources resources_;
    std::vector<std::unique_ptr<PdfFont>> fonts_;
    std::optional<Surface> page_surface_;
    ResourceNames page_used_;
    float width_ = 0, height_ = 0;
    uint32_t page_ = 0, pages_ = 0;
    int mcid_count_ = 0;
    bool tagged_ = false;
    std::optional<std::pair<std::string, int>> figure_;
    std::optional<std::string> title_, producer_, language_;
};

}  // namespace tessivor_render_pdf
