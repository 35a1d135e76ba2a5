// The SVG writer: a scene visitor (scene/visitor.hpp) writing the body and
// defs texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/transform.hpp"
#include "render-svg/fonts.hpp"
#include "scene/embedded_image.hpp"
#include "scene/scene.hpp"
#include "scene/written_space.hpp"

namespace tessivor_render_svg {

// Path data as stored, element by element: "M1.000 2.000 L3.000 4.000 Z",
// coordinates with `decimals` decimals (numbers.hpp). Written as is, so
// degenerate paths give empty or odd data.
std::string path_data(const tessivor_core::Path& path, int decimals = 3);

// Appends text as character data: &, <, > and " escaped; characters that
// XML 1.0 forbids (most C0 controls, U+FFFE, U+FFFF, malformed UTF-8) are
// dropped, since one of them makes the whole document unreadable.
void append_escaped_text(std::string& out, std::string_view text);

struct SvgWriter {
    std::string body;  // drawing elements in document order
    std::string defs;  // marker shapes and clip paths, in the order they are met
    const FontList& fonts;
    uint64_t clip_counter = 0;
    uint64_t marker_counter = 0;
    size_t chain_followers = 0;  // groups still to come in the chain being written
    bool fold_chain = false;     // its opacities are written as one, on its head
    double dpi;  // as given; the embedded raster size rule judges it
    // The coordinates content is written in, per open group (innermost
    // last): their map onto the page sizes embedded rasters and decimals.
    std::vector<tessivor_core::WrittenSpace> spaces{{}};
    double page_width, page_height;  // points: what lies beyond cannot show
    std::vector<tessivor_core::ClipBounds> clips;  // of the enclosing groups, for images
    std::vector<size_t> open_clips;                // per open group, the clips outside it

    SvgWriter(const FontList& fonts, double dpi, double page_width, double page_height)
        : fonts(fonts), dpi(dpi), page_width(page_width), page_height(page_height) {}

    bool enter(const tessivor_core::Group& group);  // the start tag; children and end tag follow
    void leave(const tessivor_core::Group& group);
    void node(const tessivor_core::Node& node);

private:
    const tessivor_core::WrittenSpace& space() const { return spaces.back(); }
    int decimals() const;
    void draw(const tessivor_core::PathNode& node);
    void draw(const tessivor_core::TextNode& node);
    void draw(const tessivor_core::ImageNode& node);
    void draw(const tessivor_core::MarkersNode& node);
    std::optional<float> written_opacity(const tessivor_core::Group& node);
};

}  // namespace tessivor_render_svg
