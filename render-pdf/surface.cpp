/*
 * Writes PDF content-stream operators into a buffer while tracking the graphics state, so that
 * colours, opacities and stroke settings are written only when they change. A stack of State
 * mirrors q/Q, and pushes_ records whether each push was a save (a transform or clip) or an
 * opacity layer, so that pop undoes the latest one. An opacity layer sends output and used names
 * into its own buffer; its pop turns that buffer into a transparency-group form, drawn at that
 * opacity in the enclosing stream. take returns the page content once every push is popped.
 */
#include "render-pdf/surface.hpp"

#include <algorithm>
#include <cmath>

#include "base/error.hpp"
#include "base/format.hpp"
#include "render-pdf/fonts.hpp"
#include "render-pdf/glyph_text.hpp"
#include "render-pdf/syntax.hpp"

namespace tessivor_render_pdf {

using tessivor_core::FillRule;

namespace {

// c / 255 as the shortest number that reads back as that fraction.
const std::string& channel(uint8_t c) {
    // The table is built once, on the first call, so writing a colour is a lookup instead of
    // formatting a number.
    static const std::array<std::string, 256> TABLE = [] {
        std::array<std::string, 256> t;
        for (int i = 0; i < 256; ++i) append_number(t[i], float(double(i) / 255.0));
        return t;
    }();
    return TABLE[c];
}

void append_rgb(std::string& out, const Rgb& c) {
    out += channel(c.r);
    out += ' ';
    out += channel(c.g);
    out += ' ';
    out += channel(c.b);
}

}  // namespace

// out_ and used_now_ start at the page's own buffer and name set; push_opacity redirects them to a
// layer.
Surface::Surface(Resources& resources, bool page) : resources_(resources), out_(&ops_), used_now_(&used_) {
    State initial;
    // A page starts from the state PDF gives every page: black, opaque, width 1, miter limit 10,
    // caps and joins 0, no dash. Settings equal to these are never written. Otherwise the default
    // State is kept, as push_opacity does for a group.
    if (page) {
        initial.fill_color = Rgb{};
        initial.stroke_color = Rgb{};
        initial.fill_opacity = 1.0f;
        initial.stroke_opacity = 1.0f;
        initial.width = 1.0f;
        initial.miter_limit = 10.0f;
        initial.cap = 0;
        initial.join = 0;
        initial.dash = std::vector<float>{};
        initial.dash_phase = 0.0f;
    }
    states_.push_back(std::move(initial));
}

void Surface::num(float v) {
    append_number(*out_, v);
    *out_ += ' ';
}

// Every name written is recorded in the current stream's set, which later becomes that stream's
// resource dictionary.
void Surface::name(const std::string& name) {
    *out_ += name;
    used_now_->insert(name);
}

void Surface::nums(std::initializer_list<float> vs) {
    for (float v : vs) num(v);
}

// states_ mirrors q/Q. The current state is copied, so changes made after q are forgotten again by
// restore.
void Surface::save() {
    *out_ += "q\n";
    states_.push_back(states_.back());
}

void Surface::restore() {
    *out_ += "Q\n";
    states_.pop_back();
}

// The transform sits inside a save so that pop's Q undoes it. add_transform writes one without a
// save and leaves the undoing to the caller.
void Surface::push_transform(const Matrix& m) {
    save();
    pushes_.push_back(Push::Save);
    add_transform(m);
}

void Surface::push_clip(const tessivor_core::FloatPath& path, FillRule rule) {
    save();
    pushes_.push_back(Push::Save);
    add_clip(path, rule);
}

void Surface::add_transform(const Matrix& m) {
    for (float v : m) num(v);
    *out_ += "cm\n";
}

// The path is made the clip without being painted. Without a save of its own, the clip lasts until
// an enclosing Q.
void Surface::add_clip(const tessivor_core::FloatPath& path, FillRule rule) {
    path_ops(path);
    *out_ += rule == FillRule::EvenOdd ? "W* n\n" : "W n\n";
}

// Layer content goes into its own buffer and name set, so the form made from it at pop lists only
// the resources it uses.
void Surface::push_opacity(float opacity, std::array<float, 4> bbox) {
    layers_.push_back(Layer{{}, {}, opacity, bbox, pushes_.size()});
    out_ = &layers_.back().ops;
    used_now_ = &layers_.back().used;
    states_.push_back(State{});  // a group starts from whatever state draws it
    pushes_.push_back(Push::Layer);
}

// Pops must mirror pushes; popping an empty stack raises an internal error.
void Surface::pop() {
    if (pushes_.empty()) tessivor_core::internal_error("unbalanced pop on a PDF surface");
    const Push kind = pushes_.back();
    pushes_.pop_back();
    if (kind == Push::Save) {
        restore();
        return;
    }
    // For a layer, its state and buffers are dropped, and output goes back to the enclosing layer,
    // or to the page when no layer is open.
    Layer layer = std::move(layers_.back());
    layers_.pop_back();
    states_.pop_back();
    out_ = layers_.empty() ? &ops_ : &layers_.back().ops;
    used_now_ = layers_.empty() ? &used_ : &layers_.back().used;
    PdfFile& file = resources_.file();
    std::string entries = "/Type/XObject/Subtype/Form/BBox[";
    for (size_t i = 0; i < 4; ++i) {
        if (i) entries += ' ';
        append_number(entries, layer.bbox[i]);
    }
    // The form's bounding box is the bbox given to push_opacity. Its resources are only the names
    // its own content used.
    entries += "]/Group<</S/Transparency>>/Resources" + resources_.dictionary(layer.used);
    const std::string name = resources_.add_xobject(file.add_stream(entries, layer.ops, CONTENT_LEVEL));
    // The form is drawn inside q/Q with one graphics state that sets both fill and stroke opacity,
    // so the whole group is composited at that opacity. restore also drops that opacity from the
    // tracked state.
    save();
    set_opacity(layer.opacity, layer.opacity);
    this->name(name);
    *out_ += " Do\n";
    restore();
}

void Surface::set_opacity(std::optional<float> fill, std::optional<float> stroke) {
    State& s = states_.back();
    // Values already in force are dropped, and one graphics state carries what is left. For
    // example, with fill 1 and stroke 0.5 in force, (0.5, 0.5) writes a state with only /ca 0.5,
    // and (1, 0.5) writes nothing.
    if (fill == s.fill_opacity) fill.reset();
    if (stroke == s.stroke_opacity) stroke.reset();
    if (!fill && !stroke) return;
    name(resources_.opacity(fill, stroke));
    *out_ += " gs\n";
    if (fill) s.fill_opacity = fill;
    if (stroke) s.stroke_opacity = stroke;
}

// The colour is written only when it differs from the tracked one, and opacity goes through
// set_opacity for the same reason.
void Surface::apply_fill_color(const PdfFill& fill) {
    State& s = states_.back();
    if (s.fill_color != fill.color) {
        append_rgb(*out_, fill.color);
        *out_ += " rg\n";
        s.fill_color = fill.color;
    }
    set_opacity(fill.opacity, std::nullopt);
}

void Surface::apply_stroke_color(const PdfStroke& stroke) {
    State& s = states_.back();
    if (s.stroke_color != stroke.color) {
        append_rgb(*out_, stroke.color);
        *out_ += " RG\n";
        s.stroke_color = stroke.color;
    }
    set_opacity(std::nullopt, stroke.opacity);
}

void Surface::apply_paint(const std::optional<PdfFill>& fill, const std::optional<PdfStroke>& stroke) {
    // Both opacities in one graphics state where both change.
    set_opacity(fill ? std::optional(fill->opacity) : std::nullopt,
                stroke ? std::optional(stroke->opacity) : std::nullopt);
    // The setters below find the opacities already in force, so they write no second graphics
    // state.
    if (fill) apply_fill_color(*fill);
    if (stroke) apply_stroke(*stroke);
}

void Surface::apply_stroke(const PdfStroke& stroke) {
    apply_stroke_color(stroke);
    State& s = states_.back();
    if (s.width != stroke.width) {
        num(stroke.width);
        *out_ += "w\n";
        s.width = stroke.width;
    }
    if (s.miter_limit != stroke.miter_limit) {
        num(stroke.miter_limit);
        *out_ += "M\n";
        s.miter_limit = stroke.miter_limit;
    }
    // Caps and joins are written as one digit, their enum value, followed by J or j.
    if (s.cap != uint8_t(stroke.cap)) {
        *out_ += char('0' + uint8_t(stroke.cap));
        *out_ += " J\n";
        s.cap = uint8_t(stroke.cap);
    }
    if (s.join != uint8_t(stroke.join)) {
        *out_ += char('0' + uint8_t(stroke.join));
        *out_ += " j\n";
        s.join = uint8_t(stroke.join);
    }
    // A dash array and its phase form one PDF setting, so a change in either rewrites both.
    if (s.dash != stroke.dash || s.dash_phase != stroke.dash_phase) {
        *out_ += '[';
        for (size_t i = 0; i < stroke.dash.size(); ++i) {
            if (i) *out_ += ' ';
            append_number(*out_, stroke.dash[i]);
        }
        *out_ += "] ";
        num(stroke.dash_phase);
        *out_ += "d\n";
        s.dash = stroke.dash;
        s.dash_phase = stroke.dash_phase;
    }
}

// The points must hold as many entries as the verbs consume: one for a move or line, two for a
// quad, three for a cubic and none for a close.
void Surface::path_ops(const tessivor_core::FloatPath& path) {
    std::string& o = *out_;
    const tessivor_core::PointF* p = path.points.data();
    // last is the current point, which the quad-to-cubic conversion starts from.
    tessivor_core::PointF last{};
    for (tessivor_core::Verb v : path.verbs) {
        switch (v) {
            case tessivor_core::Verb::Move:
                nums({p[0].x, p[0].y});
                o += "m\n";
                last = p[0];
                p += 1;
                break;
            case tessivor_core::Verb::Line:
                nums({p[0].x, p[0].y});
                o += "l\n";
                last = p[0];
                p += 1;
                break;
            case tessivor_core::Verb::Quad: {
                // The cubic with the same curve: controls 2/3 of the way to the quad's control.
                const auto third = [](float from, float control) { return float(from + (double(control) - from) * 2.0 / 3.0); };
                // Example: from (0,0) with control (3,0) to (3,3), the cubic's controls are (2,0)
                // and (3,1).
                nums({third(last.x, p[0].x), third(last.y, p[0].y), third(p[1].x, p[0].x), third(p[1].y, p[0].y),
                      p[1].x, p[1].y});
                o += "c\n";
                last = p[1];
                p += 2;
                break;
            }
            case tessivor_core::Verb::Cubic:
                nums({p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y});
                o += "c\n";
                last = p[2];
                p += 3;
                break;
            case tessivor_core::Verb::Close:
                o += "h\n";
                break;
        }
    }
}

void Surface::draw_path(const tessivor_core::FloatPath& path) {
    if (!fill_ && !stroke_) return;
    // With inherit_paint_ set, colours and stroke settings are left as the caller has already
    // applied them.
    if (!inherit_paint_) {
        if (fill_) apply_fill_color(*fill_);
        if (stroke_) apply_stroke(*stroke_);
    }
    const bool even_odd = fill_ && fill_->rule == FillRule::EvenOdd;
    // One operator fills and strokes as a knockout group: the stroke replaces
    // the fill where they overlap instead of blending over it. That is only
    // the same as stroking over the fill when both are opaque.
    if (fill_ && stroke_ && (fill_->opacity < 1 || stroke_->opacity < 1)) {
        // The path is written twice, filled and then stroked, so the stroke is composited over the
        // fill.
        path_ops(path);
        *out_ += even_odd ? "f*\n" : "f\n";
        path_ops(path);
        *out_ += "S\n";
        return;
    }
    // Otherwise one operator does the painting: B or B* for fill and stroke, f or f* for fill
    // only, S for stroke only.
    path_ops(path);
    if (fill_ && stroke_)
        *out_ += even_odd ? "B*\n" : "B\n";
    else if (fill_)
        *out_ += even_odd ? "f*\n" : "f\n";
    else
        *out_ += "S\n";
}

void Surface::draw_text(float x, float y, std::span<const TextRun> runs) {
    // When no run has any glyphs, nothing is written, not even an empty text object.
    if (std::all_of(runs.begin(), runs.end(), [](const TextRun& r) { return r.glyphs.empty(); })) return;
    if (fill_) apply_fill_color(*fill_);
    // Glyphs drawn as outlines, after the text: where they stand (points from
    // x and y, y up).
    struct Shape {
        PdfFont* font;
        float size;
        uint16_t id;
        float gx, gy;
    };
    std::vector<Shape> shapes;
    std::string& o = *out_;
    // One text object for every run: the text position goes on from one run
    // to the next, so that a change of face moves it no further than the
    // glyphs do (readers take a jump for a space).
    o += "BT\n1 0 0 -1 ";
    // The text matrix flips y, so glyphs stand upright in the y-down coordinates the content is
    // written in, with their origin at (x, y).
    nums({x, y});
    o += "Tm\n";
    const std::string* current_font = nullptr;
    float current_size = 0;
    float rise = 0;
    float cursor = 0;  // where the text position is, in points from x
    bool in_array = false, in_hex = false, in_span = false;
    const auto close_hex = [&] {
        if (in_hex) o += '>';
        in_hex = false;
    };
    const auto flush = [&] {
        close_hex();
        if (in_array) o += "]TJ\n";
        in_array = false;
    };
    for (const TextRun& run : runs) {
        const std::span<const PdfGlyph> glyphs = run.glyphs;
        const std::vector<GlyphText>& texts = *run.texts;
        if (texts.size() != glyphs.size()) tessivor_core::internal_error("PDF glyphs drawn without their texts");
        PdfFont& font = *run.font;
        const float size = run.size;
        // font.use gives the code, font and advance of each glyph shown as text. Outlined glyphs
        // keep a default GlyphUse that is never read.
        std::vector<GlyphUse> uses(glyphs.size());
        for (size_t i = 0; i < glyphs.size(); ++i)
            if (!texts[i].outline) uses[i] = font.use(glyphs[i].id, texts[i].text);
        // Glyphs whose text the font's maps cannot say go into ActualText spans.
        // A glyph standing for no text joins the span of its neighbour, so that
        // the two read as their text together, without a gap between them.
        std::vector<bool> spanned(uses.size());
        // Example: texts "f", "", "i" with none outlined mark glyphs 0 and 1 as spanned; glyph 2
        // stays out unless its own text needs ActualText.
        for (size_t i = 0; i < uses.size(); ++i) {
            if (texts[i].outline) continue;
            spanned[i] = spanned[i] || uses[i].actual_text;
            if (texts[i].text.empty()) {
                spanned[i] = true;
                if (i > 0 && !texts[i - 1].outline)
                    spanned[i - 1] = true;
                else if (i + 1 < uses.size() && !texts[i + 1].outline)
                    spanned[i + 1] = true;
            }
        }
        float pen = 0;  // em
        for (size_t i = 0; i < glyphs.size(); ++i) {
            const PdfGlyph& g = glyphs[i];
            const GlyphUse& u = uses[i];
            // The pen moves in em by each shaped x_advance, and the glyph's offsets are scaled by
            // size into points.
            const float gx = float((double(pen) + g.x_offset) * size);
            const float gy = float(double(g.y_offset) * size);
            pen = float(double(pen) + g.x_advance);
            if (texts[i].outline) {
                if (std::isfinite(gx) && std::isfinite(gy)) shapes.push_back({&font, size, g.id, gx, gy});
                continue;
            }
            // TJ numbers are thousandths of the font size, and positive numbers move left.
            // Example: size 10, text position at 12 and glyph at 15 give -300, a move of 3 points
            // to the right.
            const float adjust = float((double(cursor) - gx) * 1000.0 / size);
            // This is where the text position lands after the glyph, using the advance the font
            // gives it, which can differ from the shaped advance.
            const float next = float(double(gx) + double(u.advance) * size);
            // A glyph with any non-finite number is left out, and cursor stays where it was.
            if (!std::isfinite(gx) || !std::isfinite(gy) || !std::isfinite(adjust) || !std::isfinite(next)) continue;
            // Marked-content operators cannot stand inside a TJ array, so the open array is closed
            // before a span begins or ends.
            if (spanned[i] != in_span) {
                flush();
                if (in_span) {
                    o += "EMC\n";
                } else {
                    // One span for the glyphs in a row whose text the font's maps
                    // cannot say; it stands for their texts in order.
                    std::string actual;
                    // The span's text gathers the following glyphs while they stay spanned.
                    // Outlined glyphs in between are passed over, since they carry no text.
                    for (size_t k = i; k < glyphs.size() && (spanned[k] || texts[k].outline); ++k)
                        if (!texts[k].outline) actual += uses[k].text;
                    o += "/Span<</ActualText ";
                    append_text_string(o, actual);
                    o += ">>BDC\n";
                }
                in_span = spanned[i];
            }
            // Font and size carry over from run to run within the text object, so Tf is written
            // only when one of them changes.
            if (current_font != u.font || current_size != size) {
                flush();
                name(*u.font);
                o += ' ';
                num(size);
                o += "Tf\n";
                current_font = u.font;
                current_size = size;
            }
            // The vertical offset is set as text rise, which holds for every following glyph until
            // it changes.
            if (gy != rise) {
                flush();
                num(gy);
                o += "Ts\n";
                rise = gy;
            }
            if (!in_array) {
                o += '[';
                in_array = true;
            }
            // Adjustments under 0.001 are dropped. An adjustment splits the hex string, so
            // consecutive glyphs without one share a single <...> string.
            if (std::abs(adjust) >= 0.001) {
                close_hex();
                append_number(o, adjust);
            }
            if (!in_hex) {
                o += '<';
                in_hex = true;
            }
            // A two-byte code takes four hex digits and a single-byte code takes two.
            tessivor_core::append_hex(o, u.code, u.two_bytes ? 4 : 2, tessivor_core::HexCase::Upper);
            cursor = next;
        }
        // A span stands for glyphs of one run only.
        if (in_span) {
            flush();
            o += "EMC\n";
            in_span = false;
        }
    }
    flush();
    if (rise != 0) o += "0 Ts\n";  // the rise outlives the text object
    o += "ET\n";
    // The outlines in the text's fill, each in glyph space: font units, y up.
    for (const Shape& s : shapes) {
        const std::string& ops = s.font->outline(s.id);
        if (ops.empty()) continue;
        // Example: size 12 in a font of 1000 units per em gives 0.012. The negative y scale turns
        // y-up font units into the content's y-down space, and y - gy places a raised glyph
        // higher.
        const float scale = float(double(s.size) / s.font->units_per_em());
        o += "q\n";
        nums({scale, 0, 0, -scale, float(double(x) + s.gx), float(double(y) - s.gy)});
        o += "cm\n";
        o += ops;
        o += "f\nQ\n";
    }
}

void Surface::draw_image(const std::string& name, float w, float h) {
    // An image is painted with the fill opacity in force: its own soft mask
    // is all the transparency it has.
    set_opacity(1.0f, std::nullopt);
    // The opacity is set before the save, so the tracked state keeps it after restore. The cm maps
    // the image's unit square onto w by h with y flipped: image point (0,1), its top edge, lands
    // at (0,0), and (0,0) lands at (0,h).
    save();
    nums({w, 0, 0, -h, 0, h});
    *out_ += "cm ";
    this->name(name);
    *out_ += " Do\n";
    restore();
}

// The form is drawn in the current state with no q/Q of its own, so any transform or clip is up to
// the caller.
void Surface::draw_form(const std::string& name) {
    this->name(name);
    *out_ += " Do\n";
}

// Without properties the tag is followed by BMC; with properties they are written after the tag
// and BDC is used.
void Surface::begin_marked(std::string_view tag, std::string_view properties) {
    append_name(*out_, tag);
    *out_ += properties;
    *out_ += properties.empty() ? " BMC\n" : "BDC\n";
}

void Surface::end_marked() { *out_ += "EMC\n"; }

// Every push must have been popped, which also means no layer is still open. The page operators
// are then moved out.
std::string Surface::take() {
    if (!pushes_.empty()) tessivor_core::internal_error("PDF surface finished with pushes open");
    return std::move(ops_);
}

}  // namespace tessivor_render_pdf
