// The named resources of a document: fonts, images, forms and graphics
// states, each with one name for the whole document. Every content stream
// (the page, each form) gets a dictionary of only the names it uses: a form
// whose dictionary held everything would hold itself, and readers walk such
// dictionaries at every placement.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "render-pdf/file.hpp"

namespace tessivor_render_pdf {

// The resource names one content stream uses.
using ResourceNames = std::set<std::string>;

class Resources {
public:
    explicit Resources(PdfFile& file) : file_(file), id_(file.reserve()) {}

    // The page's dictionary object.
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

    // The dictionary of exactly these names, as a direct object.
    std::string dictionary(const ResourceNames& used) const;
    // Writes the page's dictionary: the names its content uses.
    void finish(const ResourceNames& page_used);

private:
    enum class Kind : uint8_t { Font, XObject, ExtGState };
    struct Entry {
        Kind kind;
        size_t order;  // of registration
        uint32_t object;
    };
    std::string add(Kind kind, std::string name, uint32_t object);

    PdfFile& file_;
    uint32_t id_;
    std::unordered_map<std::string, Entry> entries_;
    size_t font_count_ = 0, xobject_count_ = 0;
    std::map<std::pair<float, float>, std::string> opacities_;
};

}  // namespace tessivor_render_pdf
