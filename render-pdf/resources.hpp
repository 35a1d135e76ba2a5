// The named resources of a document: one dictionary, shared by the page and
// every form object, holding the fonts, images, forms and graphics states.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "render-pdf/file.hpp"

namespace tessivor_render_pdf {

class Resources {
public:
    explicit Resources(PdfFile& file) : file_(file), id_(file.reserve()) {}

    uint32_t id() const { return id_; }
    PdfFile& file() { return file_; }

    // "/F3" for font object `object` (numbered in order of registration).
    std::string add_font(uint32_t object);
    // "/X3" for image or form object `object`.
    std::string add_xobject(uint32_t object);
    // The graphics state setting these fill (/ca) and stroke (/CA)
    // opacities, either absent for one that stays as it is; created on
    // first use.
    const std::string& opacity(std::optional<float> fill, std::optional<float> stroke);

    // Writes the dictionary.
    void finish();

private:
    PdfFile& file_;
    uint32_t id_;
    std::string fonts_, xobjects_, states_;  // dictionary entries
    size_t font_count_ = 0, xobject_count_ = 0;
    std::map<std::pair<float, float>, std::string> opacities_;
};

}  // namespace tessivor_render_pdf
