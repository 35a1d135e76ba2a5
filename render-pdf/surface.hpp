// A drawing surface: the content stream of the page or of a form object,
// with the graphics state it has set, so that repeated settings are written
// once.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render-pdf/resources.hpp"
#include "scene/float_path.hpp"
#include "scene/scene.hpp"

namespace tessivor_render_pdf {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct PdfFill {
    Rgb color;
    float opacity = 1;
    tessivor_core::FillRule rule = tessivor_core::FillRule::NonZero;
};

struct PdfStroke {
    Rgb color;
    float opacity = 1;
    float width = 1;
    float miter_limit = 10;
    tessivor_core::LineCap cap = tessivor_core::LineCap::Butt;
    tessivor_core::LineJoin join = tessivor_core::LineJoin::Miter;
    std::vector<float> dash;  // empty: solid
    float dash_phase = 0;
};

// Six numbers in PDF order: (x, y) -> (a x + c y + e, b x + d y + f).
using Matrix = std::array<float, 6>;

class PdfFont;
struct GlyphText;

// One glyph handed to draw_text, in units of the font size.
struct PdfGlyph {
    uint16_t id = 0;
    uint32_t text_start = 0, text_end = 0;  // byte range of the run's text it stands for
    float x_advance = 0, x_offset = 0, y_offset = 0;  // y_offset points up
};

// One glyph run of a text: its glyphs and what each stands for (one text per
// glyph, see glyph_text.hpp), shown in a font at a size.
struct TextRun {
    PdfFont* font;
    float size;
    std::span<const PdfGlyph> glyphs;
    const std::vector<GlyphText>* texts;
};

class Surface {
public:
    // A page surface starts from the PDF defaults; a form's state is that of
    // whoever draws it, so nothing is assumed there.
    Surface(Resources& resources, bool page);
    Surface(const Surface&) = delete;  // out_ points into the surface itself
    Surface& operator=(const Surface&) = delete;

    void push_transform(const Matrix& m);
    void push_clip(const tessivor_core::FloatPath& path, tessivor_core::FillRule rule);
    // A transform or clip added to the state the last push saved, without
    // a push of its own: undone by that push's pop.
    void add_transform(const Matrix& m);
    void add_clip(const tessivor_core::FloatPath& path, tessivor_core::FillRule rule);
    // The content drawn until the matching pop becomes one transparency
    // group, composited with this opacity. `bbox` is the page in the current
    // user space (what the group can show).
    void push_opacity(float opacity, std::array<float, 4> bbox);
    void pop();

    void set_fill(std::optional<PdfFill> fill) { fill_ = std::move(fill); }
    void set_stroke(std::optional<PdfStroke> stroke) { stroke_ = std::move(stroke); }
    // Draws with the current fill and stroke; nothing when there is neither.
    void draw_path(const tessivor_core::FloatPath& path);
    // The glyph runs of one text from (x, y), in the current fill.
    void draw_text(float x, float y, std::span<const TextRun> runs);
    // An image object filling the unit square, row 0 along y = 0 (the
    // page's top is up in scene space), scaled to w x h at the origin.
    void draw_image(const std::string& name, float w, float h);
    // A form object at the origin.
    void draw_form(const std::string& name);
    // Fill colour and opacity only: for a form that paints in the colour it
    // is drawn with.
    void apply_fill_color(const PdfFill& fill);
    void apply_stroke_color(const PdfStroke& stroke);
    // The fill's colour and opacity and the stroke's whole style, set for
    // what follows (either may be absent: left as it is).
    void apply_paint(const std::optional<PdfFill>& fill, const std::optional<PdfStroke>& stroke);
    // On a form: leave every paint setting to whoever draws the form, who
    // applies it once for all placements (draw_path then writes the path
    // and its painting operators only; the fill and stroke set here choose
    // those operators).
    void inherit_paint() { inherit_paint_ = true; }

    // Marked content with a property list, or none when `properties` is empty.
    void begin_marked(std::string_view tag, std::string_view properties);
    void end_marked();

    // The content stream of the outermost layer (every push popped).
    std::string take();
    // The resource names that content stream uses.
    const ResourceNames& used() const { return used_; }

private:
    struct State {
        std::optional<Rgb> fill_color, stroke_color;
        std::optional<float> fill_opacity, stroke_opacity;
        std::optional<float> width, miter_limit;
        std::optional<uint8_t> cap, join;
        std::optional<std::vector<float>> dash;
        std::optional<float> dash_phase;
    };
    struct Layer {
        std::string ops;
        ResourceNames used;
        float opacity;
        std::array<float, 4> bbox;
        size_t depth;  // pushes open when the layer began
    };
    enum class Push : uint8_t { Save, Layer };

    void save();
    void restore();
    void set_opacity(std::optional<float> fill, std::optional<float> stroke);
    void apply_stroke(const PdfStroke& stroke);
    void path_ops(const tessivor_core::FloatPath& path);
    void num(float v);
    // Writes a resource name into the current content, noting its use.
    void name(const std::string& name);
    void nums(std::initializer_list<float> vs);

    Resources& resources_;
    std::string* out_;            // the ops of the innermost layer
    ResourceNames* used_now_;     // the names that layer uses
    std::vector<Layer> layers_;   // opacity layers being recorded
    std::string ops_;             // the outermost content
    ResourceNames used_;          // and its names
    std::vector<State> states_;   // the state stack; back() is current
    std::vector<Push> pushes_;
    std::optional<PdfFill> fill_;
    std::optional<PdfStroke> stroke_;
    bool inherit_paint_ = false;
};

}  // namespace tessivor_render_pdf
