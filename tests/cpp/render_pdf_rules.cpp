// The PDF renderer follows the shared drawing rules where the scene builders
// cannot take a scene: marker sets whose colour list falls short.
#include <gtest/gtest.h>

#include <string>

#include "plot/markers.hpp"
#include "render-pdf/document.hpp"
#include "render-pdf/renderer.hpp"

using namespace tessivor_core;
using namespace tessivor_render_pdf;

namespace {

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The page's content stream for one node.
std::string page_ops(const Node& node) {
    PdfDocument doc;
    Surface& surface = doc.begin_page(100, 50);
    PdfRenderer renderer(doc, surface, 200);
    renderer.set_page(100, 50);
    renderer.render_node(node);
    return surface.take();
}

}  // namespace

TEST(PdfRules, MarkersBeyondTheColourListAreNotDrawn) {
    for (bool on_stroke : {false, true}) {
        MarkersNode node;
        append_marker(node.template_path, on_stroke ? "+" : "s", 3);
        node.offsets = {{10, 10}, {20, 10}, {30, 10}, {40, 10}};
        node.colors = std::vector<Color>{{255, 0, 0, 255}, {0, 255, 0, 255}};
        Stroke stroke;
        stroke.width = 1;
        if (on_stroke) node.stroke = stroke;
        else node.fill = Color{0, 0, 255, 255};
        const std::string ops = page_ops(Node{std::move(node)});
        EXPECT_EQ(count(ops, " Do"), 2u) << ops;
        EXPECT_EQ(count(ops, on_stroke ? " RG" : " rg"), 2u) << ops;  // one colour per marker drawn
    }
}
