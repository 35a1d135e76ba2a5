// Math methods of the Scene: labels of text and $...$ math typeset into
// scene nodes, measured, or checked for unknown commands. All hold the
// interpreter lock throughout.
#include "math/label.hpp"
#include "math/math_fonts.hpp"
#include "math/nodes.hpp"
#include "py/scene.hpp"
#include "py/surface.hpp"

namespace tessivor_py {
namespace {

using tessivor_core::FontData;

const FnSpec ADD_MATH("Scene", "add_math($self, x, y, text, size, color=(0, 0, 0, 255), font=\"body\")",
    "Lays a math/text string out with its left edge at x and its baseline at y. A string without\n"
    "a dollar sign is shaped as a single body-font run; the $...$ spans are typeset with the math\n"
    "font's OpenType MATH table as real glyphs plus vector rules. The result is appended to the\n"
    "current group or the scene, one node per glyph run or shape. color defaults to opaque black.");
const FnSpec MEASURE_MATH("Scene", "measure_math($self, text, size, font=\"body\")",
    "Returns (width, ascent, depth) of a math/text string at size, in points.");
const FnSpec MATH_UNKNOWN_COMMANDS("Scene", "math_unknown_commands($self, text, size, font=\"body\")",
    "Lists the TeX command names in the text that the typesetter does not implement, one entry\n"
    "per occurrence. They are still typeset as their own letters (so \"\\sfrac{1}{2}\" renders as\n"
    "the letters \"sfrac12\"); the Python layer warns on whatever this returns.");

// The label's box under the current fonts and the selector.
template <class F>
auto with_fonts(const std::string& selector, F&& f) {
    // The math font, the four body faces and the selector are fetched and combined on every call.
    // The MathFonts value is local, so f must not keep references to it after returning.
    const FontData& math = tessivor_text::math_font();
    const std::array<FontData, 4> body = tessivor_text::body_faces();
    const tessivor_math::MathFonts fonts = tessivor_math::math_fonts(math, body, selector);
    return f(fonts);
}

PyObject* add_math(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(ADD_MATH, args, nargs, kwnames)) return nullptr;
        // The order matters: the signature is matched first, then the exclusive borrow is taken,
        // and only then are arguments converted. A scene already borrowed fails with RuntimeError
        // before any conversion runs.
        ExclusiveBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        float x = 0, y = 0, size = 0;
        std::string text, font;
        Color color{0, 0, 0, 255};
        if (!a.all(x, y, text, size, color, font)) return nullptr;
        // The layout box is built from the selected fonts at the given size, with no reference to
        // the scene.
        tessivor_math::MathBox box =
            with_fonts(font, [&](const auto& fonts) { return tessivor_math::build_layout(fonts, text, size); });
        // to_nodes consumes the box and places it at (x, y). Each node goes to the builder, which
        // appends it to the current group or the scene.
        for (tessivor_core::Node& node : tessivor_math::to_nodes(std::move(box), x, y, color))
            borrow.builder().push_node(std::move(node));
        Py_RETURN_NONE;
    });
}

PyObject* measure_math(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(MEASURE_MATH, args, nargs, kwnames)) return nullptr;
        // Only a shared borrow is needed because nothing is added. This fails while an exclusive
        // builder call holds the scene.
        SharedBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        float size = 0;
        std::string text, font;
        if (!a.all(text, size, font)) return nullptr;
        tessivor_math::MathBox box =
            with_fonts(font, [&](const auto& fonts) { return tessivor_math::build_layout(fonts, text, size); });
        // Returns the three box metrics as a (width, ascent, depth) tuple.
        return to_py(std::tuple{box.width, box.ascent, box.depth});
    });
}

PyObject* math_unknown_commands(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(MATH_UNKNOWN_COMMANDS, args, nargs, kwnames)) return nullptr;
        SharedBorrow borrow(self);
        if (!borrow.ok()) return nullptr;
        float size = 0;
        std::string text, font;
        if (!a.all(text, size, font)) return nullptr;
        // Reports one entry for each occurrence, so a command used twice is listed twice.
        return to_py(with_fonts(
            font, [&](const auto& fonts) { return tessivor_math::unknown_commands(fonts, text, size); }));
    });
}

}  // namespace

// These m_ definitions are picked up by the Scene method table rather than the module's function
// list.
const FnDef m_add_math = fast_fn(ADD_MATH, add_math);
const FnDef m_measure_math = fast_fn(MEASURE_MATH, measure_math);
const FnDef m_math_unknown_commands = fast_fn(MATH_UNKNOWN_COMMANDS, math_unknown_commands);

}  // namespace tessivor_py
