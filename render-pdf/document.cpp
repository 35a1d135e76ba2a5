#include "render-pdf/document.hpp"

#include <algorithm>

#include "base/error.hpp"
#include "render-pdf/image.hpp"
#include "render-pdf/metadata.hpp"
#include "render-pdf/syntax.hpp"

namespace tessivor_render_pdf {

namespace {

// Readers' limits on a page side, in units of the default user space: PDF
// readers are asked to take 3 to 14,400 units. A larger page is written in
// larger units (/UserUnit, PDF 1.6) so that its box stays within 14,400; a
// side below 3 units becomes 3, the scene drawn at its true size in the
// corner. (Readers take a box of 1e-40 as absent and show a Letter page
// instead; below 1 unit they already disagree.)
constexpr double MAX_PAGE_UNITS = 14400, MIN_PAGE_UNITS = 3;

struct PageBox {
    float width, height;  // in units
    float unit;           // points per unit
};

PageBox page_box(float width, float height) {
    const double longest = std::max(width, height);
    const float unit = longest > MAX_PAGE_UNITS ? float(longest / MAX_PAGE_UNITS) : 1.0f;
    const auto side = [&](float points) {
        return float(std::clamp(double(points) / unit, MIN_PAGE_UNITS, MAX_PAGE_UNITS));
    };
    return {side(width), side(height), unit};
}

}  // namespace

PdfDocument::PdfDocument() : resources_(file_) {}

Surface& PdfDocument::begin_page(float width, float height) {
    width_ = width;
    height_ = height;
    pages_ = file_.reserve();
    page_ = file_.reserve();
    page_surface_.emplace(resources_, true);
    return *page_surface_;
}

void PdfDocument::end_page() {
    // Scene coordinates: the origin at the top left, y growing downwards,
    // in points.
    const PageBox box = page_box(width_, height_);
    std::string content;
    append_number(content, 1.0f / box.unit);
    content += " 0 0 ";
    append_number(content, -1.0f / box.unit);
    content += " 0 ";
    append_number(content, box.height);
    content += " cm\n";
    content += page_surface_->take();
    page_used_ = page_surface_->used();
    const uint32_t contents = file_.add_stream("", content, CONTENT_LEVEL);
    std::string page = "<</Type/Page/Parent " + ref(pages_) + "/MediaBox[0 0 ";
    append_number(page, box.width);
    page += ' ';
    append_number(page, box.height);
    page += ']';
    if (box.unit != 1) {
        page += "/UserUnit ";
        append_number(page, box.unit);
    }
    page += "/Resources " + ref(resources_.id()) + "/Contents " + ref(contents);
    if (mcid_count_ > 0) page += "/StructParents 0/Tabs/S";
    page += ">>";
    file_.set(page_, std::move(page));
    file_.set(pages_, "<</Type/Pages/Kids[" + ref(page_) + "]/Count 1>>");
}

PdfFont* PdfDocument::create_font(const tessivor_core::FontData& font) {
    std::unique_ptr<PdfFont> f = PdfFont::open(font, resources_);
    if (!f) return nullptr;
    fonts_.push_back(std::move(f));
    return fonts_.back().get();
}

void PdfDocument::settle_fonts() {
    for (const auto& font : fonts_) font->settle();
}

std::string PdfDocument::add_image(const uint8_t* rgba, uint32_t width, uint32_t height) {
    return resources_.add_xobject(tessivor_render_pdf::add_image(file_, rgba, width, height));
}

std::string PdfDocument::add_form(Surface& surface, const std::array<float, 4>& bbox) {
    std::string entries = "/Type/XObject/Subtype/Form/BBox[";
    for (size_t i = 0; i < 4; ++i) {
        if (i) entries += ' ';
        append_number(entries, bbox[i]);
    }
    const std::string ops = surface.take();
    entries += "]/Resources" + resources_.dictionary(surface.used());
    return resources_.add_xobject(file_.add_stream(entries, ops, CONTENT_LEVEL));
}

void PdfDocument::set_structure(std::string alt, std::optional<int> mcid) {
    tagged_ = true;
    if (mcid) figure_ = {std::move(alt), *mcid};
}

void PdfDocument::set_metadata(std::string title, std::string producer, std::string language) {
    title_ = xml_safe(title);
    producer_ = std::move(producer);
    language_ = std::move(language);
}

std::string PdfDocument::finish() {
    if (!page_) tessivor_core::internal_error("PDF document finished without a page");
    for (const auto& font : fonts_) font->finish();
    resources_.finish(page_used_);

    std::string catalog = "<</Type/Catalog/Pages " + ref(pages_);
    if (tagged_) {
        const uint32_t root = file_.reserve();
        if (figure_) {
            // Its bounds are the scene's, in the page's units from its top
            // left corner: the figure is the whole scene.
            const PageBox box = page_box(width_, height_);
            std::string figure = "<</Type/StructElem/S/Figure/P " + ref(root) + "/Pg " + ref(page_) + "/Alt ";
            append_text_string(figure, figure_->first);
            figure += "/A<</O/Layout/BBox[0 ";
            append_number(figure, float(std::max(0.0, box.height - double(height_) / box.unit)));
            figure += ' ';
            append_number(figure, float(std::min(double(box.width), double(width_) / box.unit)));
            figure += ' ';
            append_number(figure, box.height);
            figure += "]>>/K " + std::to_string(figure_->second) + ">>";
            const uint32_t element = file_.add(std::move(figure));
            file_.set(root, "<</Type/StructTreeRoot/K[" + ref(element) + "]/ParentTree<</Nums[0[" + ref(element) +
                                "]]>>/ParentTreeNextKey 1>>");
        } else {
            file_.set(root, "<</Type/StructTreeRoot>>");
        }
        catalog += "/MarkInfo<</Marked true>>/StructTreeRoot " + ref(root);
    }
    if (language_) {
        catalog += "/Lang";
        append_text_string(catalog, *language_);
    }
    if (producer_) {
        // The XMP packet is left unfiltered, so that tools that do not read
        // PDF can still find it.
        const std::string xmp = xmp_packet(title_.value_or(""), *producer_, language_.value_or(""));
        catalog += "/ViewerPreferences<</DisplayDocTitle true>>/Metadata " +
                   ref(file_.add_stream("/Type/Metadata/Subtype/XML", xmp, NO_DEFLATE));
    }
    catalog += ">>";
    const uint32_t catalog_id = file_.add(std::move(catalog));

    std::optional<uint32_t> info;
    if (producer_) {
        std::string dict = "<<";
        if (title_) {
            dict += "/Title";
            append_text_string(dict, *title_);
        }
        dict += "/Producer";
        append_text_string(dict, *producer_);
        dict += ">>";
        info = file_.add(std::move(dict));
    }
    return file_.finish(catalog_id, info);
}

}  // namespace tessivor_render_pdf
