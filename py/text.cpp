// Text methods of the Scene: shaped text nodes, text measurement, face
// metrics and missing-glyph reports. All hold the interpreter lock throughout.
#include "py/scene.hpp"
#include "py/surface.hpp"
#include "text/coverage.hpp"
#include "text/font_state.hpp"
#include "text/metrics.hpp"
#include "text/shape.hpp"

namespace tessivor_py {

using tessivor_core::FontData;

namespace {

// font is taken as free text: "body" and "math" select their faces, and any other value is read
// only for the style words the docstring names.
const FnSpec ADD_TEXT("Scene", "add_text($self, x, y, text, size, color=(0, 0, 0, 255), font=\"body\")",
    "Adds one line of shaped text; (x, y) is the baseline origin of the run. font selects the\n"
    "face: \"body\" is the resolved sans-serif family (Arial or Helvetica when the host has them,\n"
    "else the built-in Liberation Sans), \"math\" the current math face, and any other text the\n"
    "body face made bold by \"bold\" and italic by \"italic\" or \"oblique\". Characters the face\n"
    "lacks are set in the first fallback face that has them. color defaults to opaque black.");

// The face is chosen first. The text is then shaped with the fallback faces into glyph runs, and
// the runs, the baseline origin and the colour become one text node appended to the scene under
// the exclusive borrow.
PyObject* add_text(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(ADD_TEXT, args, nargs, kwnames)) return nullptr;
        ExclusiveBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        double x = 0, y = 0;
        std::string text, font;
        float size = 0;
        // The black initial colour mirrors the signature's default; a.all replaces it with the
        // passed or default value.
        Color color{0, 0, 0, 255};
        if (!a.all(x, y, text, size, color, font)) return nullptr;
        FontData face = tessivor_text::font_for_kind(font);
        std::vector<tessivor_core::GlyphRun> runs =
            tessivor_text::shape_with_fallback(face, tessivor_text::fallback_faces(), text, size);
        // The runs are moved into the node that the builder takes.
        borrow.builder().push_node(tessivor_core::Node{tessivor_core::TextNode{std::move(runs), x, y, color}});
        Py_RETURN_NONE;
    });
}

const FnSpec MISSING_GLYPHS("Scene", "missing_glyphs($self, text, font=\"body\")",
    "Returns the characters of text that neither the selected face nor any fallback face has,\n"
    "each once, in order. They are drawn as the face's missing-glyph (.notdef) box, an empty\n"
    "rectangle, and in PDF output they all share one glyph and hence one text-layer entry, so\n"
    "the plotting layer can warn about them.");

// This method only reads fonts, so a shared borrow is enough, and it fails only while a builder
// holds the exclusive borrow. The characters missing from the chosen face are found first, then
// every character that some fallback face covers is removed.
PyObject* missing_glyphs(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(MISSING_GLYPHS, args, nargs, kwnames)) return nullptr;
        SharedBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        std::string text, font;
        if (!a.all(text, font)) return nullptr;
        FontData face = tessivor_text::font_for_kind(font);
        std::vector<std::string> missing = tessivor_text::missing_glyphs(face, text);
        const std::vector<FontData>& fallbacks = tessivor_text::fallback_faces();
        // A character survives only if every fallback face lacks it. Say the chosen face lacks p
        // and q and one fallback face covers q: q is erased and the result is [p]. With no
        // fallback faces, nothing is erased.
        std::erase_if(missing, [&](const std::string& ch) {
            for (const FontData& f : fallbacks)
                if (tessivor_text::missing_glyphs(f, ch).empty()) return true;
            return false;
        });
        return to_py(missing);
    });
}

const FnSpec MEASURE_TEXT("Scene", "measure_text($self, text, size, font=\"body\")",
    "Returns the total horizontal advance of the text at size, in points, for layout. Only the\n"
    "selected face is used: characters it lacks count with its missing-glyph advance.");

// Only the selected face shapes the text here, unlike add_text, so a string that uses fallback
// faces when drawn can measure differently here.
PyObject* measure_text(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(MEASURE_TEXT, args, nargs, kwnames)) return nullptr;
        SharedBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        std::string text, font;
        float size = 0;
        if (!a.all(text, size, font)) return nullptr;
        const FontData face = tessivor_text::font_for_kind(font);
        return to_py(tessivor_text::total_advance(tessivor_text::shape_text(face, text, size)));
    });
}

const FnSpec FONT_VMETRICS("Scene", "font_vmetrics($self, size, font=\"body\")",
    "Returns (ascent, descent, line_gap) of the selected face at size, in points; ascent and\n"
    "descent are distances above and below the baseline.");

// The shared body of the two metric readers (size, font): match, borrow,
// convert, then hand the selected face's metrics to `pick`.
template <class Pick>
PyObject* with_vmetrics(const FnSpec& spec, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, Pick pick) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(spec, args, nargs, kwnames)) return nullptr;
        SharedBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        std::string font;
        float size = 0;
        if (!a.all(size, font)) return nullptr;
        // pick receives the face's metrics at size and returns a tuple, which to_py turns into a
        // Python tuple; font_vmetrics and text_decorations differ only in the fields they pick.
        return to_py(pick(tessivor_text::font_vmetrics(tessivor_text::font_for_kind(font), size)));
    });
}

PyObject* font_vmetrics(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // The order ascent, descent, line_gap is the order the docstring promises callers.
    return with_vmetrics(FONT_VMETRICS, self, args, nargs, kwnames, [](const tessivor_text::VMetrics& m) {
        return std::tuple{m.ascent, m.descent, m.line_gap};
    });
}

const FnSpec TEXT_DECORATIONS("Scene", "text_decorations($self, size, font=\"body\")",
    "Returns (underline_offset, underline_thickness, strikeout_offset, strikeout_thickness) of\n"
    "the selected face at size, in points. The offsets are relative to the baseline on the\n"
    "scene's downward y (underline below, positive; strikeout above, negative) and come from\n"
    "the face's own post and OS/2 tables, not from a fraction of the type size.");

PyObject* text_decorations(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // Both readers draw on the same metrics struct, so the decoration values come from the same
    // call as the vertical metrics.
    return with_vmetrics(TEXT_DECORATIONS, self, args, nargs, kwnames, [](const tessivor_text::VMetrics& m) {
        return std::tuple{m.underline_offset, m.underline_thickness, m.strikeout_offset, m.strikeout_thickness};
    });
}

}  // namespace

// As in the other surface files, each m_ name must be the one listed in TESSIVOR_SCENE_METHODS.
const FnDef m_add_text = fast_fn(ADD_TEXT, add_text);
const FnDef m_missing_glyphs = fast_fn(MISSING_GLYPHS, missing_glyphs);
const FnDef m_measure_text = fast_fn(MEASURE_TEXT, measure_text);
const FnDef m_font_vmetrics = fast_fn(FONT_VMETRICS, font_vmetrics);
const FnDef m_text_decorations = fast_fn(TEXT_DECORATIONS, text_decorations);

}  // namespace tessivor_py
