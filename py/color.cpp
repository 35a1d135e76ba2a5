// Colour spaces, colour-vision deficiency, table metrics, colormaps from
// stops, RGBA lookup tables and value mapping. Only map_colors releases the
// interpreter lock.
#include "color/cam16.hpp"
#include "color/colorspace.hpp"
#include "color/interp.hpp"
#include "color/metrics.hpp"
#include "plot/scale.hpp"
#include "py/surface.hpp"

namespace tessivor_py {
namespace {

namespace cs = tessivor_color::colorspace;
using tessivor_color::Triple;

// A conversion of one colour argument: match, convert, compute, convert back.
template <const FnSpec& S, class In, auto F>
PyObject* convert_one(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // In decides how the single argument is parsed. Conversions out of sRGB use Rgb and
    // conversions into sRGB use Triple, as the registrations at the end show. Whatever F returns
    // goes straight to to_py, so each converter's return type sets the Python result.
    return guard([&]() -> PyObject* {
        Args a;
        // match binds the positional and keyword arguments against the signature in S; a null
        // return from any step is passed back unchanged as the call's failure.
        if (!a.match(S, args, nargs, kwnames)) return nullptr;
        In in{};
        if (!a.all(in)) return nullptr;
        return to_py(F(in));
    });
}

// The signature text is what match checks arguments against, so its parameter order must stay in
// step with the a.all call in map_colors (values, lut, vmin, vmax, norm); the empty docstring
// means Python users see the signature with no description.
const FnSpec MAP_COLORS(nullptr, "map_colors(values, lut, vmin, vmax, norm)", "");
// There is no error path for the space name. The function hands it straight to
// interp::parse_space, so the Oklab fallback described here depends on that function and not on
// this file.
const FnSpec COLORMAP_TABLE_FROM_STOPS(nullptr, "colormap_table_from_stops(stops, space)",
    "Builds a 256-entry RGB table from (position, colour) stops interpolated in space\n(\"oklab\", \"lab\", \"linear\" or \"srgb\"); Oklab for any other name.");
// The 1024 bytes are 256 entries of four bytes each, in r, g, b, alpha order. colormap_rgba_lut
// writes this layout, and map_colors reads it back at offset 4 * index.
const FnSpec COLORMAP_RGBA_LUT(nullptr, "colormap_rgba_lut(table, alpha)",
    "Turns a 256-entry RGB table and one alpha value (0 to 1) into a draw-ready\n1024-byte RGBA table; refuses tables of any other length.");
const FnSpec SRGB_TO_OKLAB(nullptr, "srgb_to_oklab(rgb)",
    "sRGB bytes to Oklab, L in [0, 1], a and b roughly within +-0.4.");
const FnSpec OKLAB_TO_SRGB(nullptr, "oklab_to_srgb(lab)",
    "Oklab to sRGB bytes, out-of-gamut input clipped per channel.");
const FnSpec SRGB_TO_OKLCH(nullptr, "srgb_to_oklch(rgb)",
    "sRGB to Oklch, L in [0, 1], chroma >= 0, hue in degrees.");
const FnSpec OKLCH_TO_SRGB(nullptr, "oklch_to_srgb(lch)",
    "Oklch to sRGB bytes.");
const FnSpec SRGB_TO_LAB(nullptr, "srgb_to_lab(rgb)",
    "sRGB to CIELAB (D65), L in [0, 100].");
const FnSpec LAB_TO_SRGB(nullptr, "lab_to_srgb(lab)",
    "CIELAB (D65) to sRGB bytes.");
const FnSpec SRGB_TO_XYZ(nullptr, "srgb_to_xyz(rgb)",
    "sRGB to CIE 1931 XYZ (D65 white point, Y in [0, 1]).");
const FnSpec XYZ_TO_SRGB(nullptr, "xyz_to_srgb(xyz)",
    "CIE 1931 XYZ (D65) to sRGB bytes.");
const FnSpec SRGB_TO_LINEAR(nullptr, "srgb_to_linear(rgb)",
    "Encoded (gamma) sRGB to linear light, each component in [0, 1].");
const FnSpec LINEAR_TO_SRGB(nullptr, "linear_to_srgb(rgb)",
    "Linear light to encoded (gamma) sRGB bytes.");
const FnSpec SRGB_TO_CAM16UCS(nullptr, "srgb_to_cam16ucs(rgb)",
    "sRGB to CAM16-UCS in Jmh form (lightness, colourfulness, hue in degrees) under the\nmodule's fixed viewing conditions.");
const FnSpec CAM16UCS_TO_SRGB(nullptr, "cam16ucs_to_srgb(ucs)",
    "CAM16-UCS (Jmh form) to sRGB bytes.");
const FnSpec CAM16UCS_DISTANCE(nullptr, "cam16ucs_distance(a, b)",
    "Perceptual (CAM16-UCS) distance between two sRGB colours.");
// The accepted kind names are whatever cvd::parse_kind recognises; simulate_cvd raises that
// function's own error for any other name.
const FnSpec SIMULATE_CVD(nullptr, "simulate_cvd(rgb, kind)",
    "The colour as seen under the named deficiency (\"protanopia\", \"deuteranopia\" or\n\"tritanopia\"), by the Machado (2009) model.");
// cvd_safety_ratio does no length check on the table; the "works on any table" promise rests on
// tessivor_color::cvd_safety_ratio.
const FnSpec CVD_SAFETY_RATIO(nullptr, "cvd_safety_ratio(table, kind)",
    "Worst-case distinguishability of a colormap table under a CVD kind: 1.0 = unaffected,\nnear 0.0 = some pair of its colours becomes indistinguishable. Works on any table.");
const FnSpec PERCEPTUAL_UNIFORMITY(nullptr, "perceptual_uniformity(table)",
    "Roughness of a table's perceptual steps: 0.0 = every step looks equally large, larger\nvalues = some regions pack more visual change into less data range.");

// ---------------------------------------------------------------- CAM16-UCS and deficiencies

PyObject* cam16ucs_distance(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // This takes two colours, which convert_one cannot express, so it is written out by hand; both
    // arguments are parsed as Rgb before any distance is computed.
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(CAM16UCS_DISTANCE, args, nargs, kwnames)) return nullptr;
        Rgb x{}, y{};
        if (!a.all(x, y)) return nullptr;
        return to_py(cs::cam16ucs_distance(x, y));
    });
}

PyObject* simulate_cvd(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(SIMULATE_CVD, args, nargs, kwnames)) return nullptr;
        Rgb rgb{};
        std::string kind;
        if (!a.all(rgb, kind)) return nullptr;
        // parse_kind yields either a kind or an error. The error is raised as given, so the
        // message Python sees is written by the colour library, not here.
        const auto k = tessivor_color::cvd::parse_kind(kind);
        if (!k) return raise(k.error());
        return to_py(tessivor_color::cvd::simulate(rgb, *k));
    });
}

PyObject* cvd_safety_ratio(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(CVD_SAFETY_RATIO, args, nargs, kwnames)) return nullptr;
        std::vector<Rgb> table;
        std::string kind;
        if (!a.all(table, kind)) return nullptr;
        // The kind is parsed only after the table has been converted, so a bad table is reported
        // before a bad kind name.
        const auto k = tessivor_color::cvd::parse_kind(kind);
        if (!k) return raise(k.error());
        return to_py(tessivor_color::cvd_safety_ratio(table, *k));
    });
}

PyObject* perceptual_uniformity(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(PERCEPTUAL_UNIFORMITY, args, nargs, kwnames)) return nullptr;
        std::vector<Rgb> table;
        // No length check is made here; the table goes to perceptual_uniformity at whatever length
        // the caller passed.
        if (!a.all(table)) return nullptr;
        return to_py(tessivor_color::perceptual_uniformity(table));
    });
}

// ---------------------------------------------------------------- colormap construction

// One colour stop: a real tuple (position, RGB colour).
struct StopArg {
    double position = 0;
    Rgb color{};
};

// This is the conversion overload for a single stop, used when a list of stops is parsed. It
// accepts only a 2-tuple, reads the position first and then the colour, and stops at the first
// part that fails.
bool convert(PyObject* obj, StopArg& out) {
    using tessivor_py::convert;
    // PyTuple_GET_ITEM does no bounds check. It is reached only after check_tuple has confirmed
    // exactly two items, and the left-to-right && order guarantees that.
    return check_tuple(obj, 2) && convert(PyTuple_GET_ITEM(obj, 0), out.position) &&
           convert(PyTuple_GET_ITEM(obj, 1), out.color);
}

PyObject* colormap_table_from_stops(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(COLORMAP_TABLE_FROM_STOPS, args, nargs, kwnames)) return nullptr;
        std::vector<StopArg> stops;
        std::string space;
        if (!a.all(stops, space)) return nullptr;
        std::vector<tessivor_color::Stop> converted;
        // Stops are copied in the order given; nothing here sorts them or checks that positions
        // lie in any range.
        for (const StopArg& s : stops) converted.push_back({s.position, s.color});
        // table_from_stops takes its stop vector by value, hence the move. Its result is copied
        // into a std::vector<Rgb> so it reaches Python through the same to_py path as the other
        // tables.
        const auto table = tessivor_color::interp::table_from_stops(std::move(converted),
                                                                    tessivor_color::interp::parse_space(space));
        return to_py(std::vector<Rgb>(table.begin(), table.end()));
    });
}

PyObject* colormap_rgba_lut(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(COLORMAP_RGBA_LUT, args, nargs, kwnames)) return nullptr;
        std::vector<Rgb> table;
        double alpha = 0;
        if (!a.all(table, alpha)) return nullptr;
        // The size is checked before any bytes are built, so a table of 255 or 257 entries raises
        // a Value-kind error and allocates nothing.
        if (table.size() != 256) return raise(Error{ErrorKind::Value, "colormap_rgba_lut needs exactly 256 entries"});
        // Alpha is converted to a byte once and shared by all 256 entries.
        const uint8_t alpha_byte = cs::to_byte(alpha);
        Bytes lut;
        // 256 entries times 4 bytes is 1024, so the inserts below never reallocate.
        lut.data.reserve(1024);
        for (const Rgb& c : table) lut.data.insert(lut.data.end(), {c[0], c[1], c[2], alpha_byte});
        return to_py(lut);
    });
}

// ---------------------------------------------------------------- value mapping

// Without the lock each value becomes the code of its table entry (256 for no
// colour); with the lock back each distinct code becomes one tuple, shared by
// every position of the result list that has it.
PyObject* map_colors(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard([&]() -> PyObject* {
        Args a;
        if (!a.match(MAP_COLORS, args, nargs, kwnames)) return nullptr;
        F64Data values;
        ByteTable lut;
        double vmin = 0, vmax = 0;
        std::string norm;
        if (!a.all(values, lut, vmin, vmax, norm)) return nullptr;
        // 256 is one past the last table index, 255. It fits in the uint16_t codes and names the
        // 257th slot of tuples below.
        constexpr uint16_t NO_COLOR = 256;
        // Only this lambda runs without the lock. It reads the parsed C++ values and table bytes
        // and creates no Python objects; every Python object is created after the lock returns.
        const std::vector<uint16_t> codes = without_gil([&] {
            // The mapper is built from the table bytes and the range and norm settings. Which norm
            // names it accepts, and what it does with vmin equal to vmax, are decided by
            // ColorMapper.
            const tessivor_core::ColorMapper mapper(lut.bytes, vmin, vmax, norm);
            std::vector<uint16_t> out(values.values.size());
            for (size_t i = 0; i < out.size(); ++i) {
                const auto m = mapper.map(values.values[i]);
                // A value the mapper gives no result for becomes NO_COLOR; every other value keeps
                // its entry index, 0 to 255.
                out[i] = m ? m->index : NO_COLOR;
            }
            return out;
        });
        // There is one cache slot per code from 0 to 256. An empty Ref means that code has not
        // been seen yet, so each distinct colour tuple is built at most once.
        std::array<Ref, 257> tuples;
        // PyList_New returns a list whose slots are not yet set; the loop below fills every slot
        // exactly once.
        Ref list(PyList_New(Py_ssize_t(codes.size())));
        if (!list) return nullptr;
        for (size_t i = 0; i < codes.size(); ++i) {
            // For example, codes {3, 3, 256} build the tuple for entry 3 once and the no-colour
            // tuple once, and the first two list slots hold the same object.
            Ref& t = tuples[codes[i]];
            if (!t) {
                // Each entry starts at byte 4 * code, so code 3 reads bytes 12 to 15 as r, g, b,
                // a.
                const size_t at = 4 * size_t(codes[i]);
                t = Ref(codes[i] == NO_COLOR ? to_py(Color{})
                                             : to_py(Color{lut.bytes[at], lut.bytes[at + 1], lut.bytes[at + 2],
                                                           lut.bytes[at + 3]}));
                // Returning here drops the partly filled list through its Ref.
                if (!t) return nullptr;
            }
            // PyList_SET_ITEM takes over one reference. The incref gives the list its own
            // reference, while the cache keeps its reference for the next slot with the same code.
            Py_INCREF(t.get());
            PyList_SET_ITEM(list.get(), Py_ssize_t(i), t.get());
        }
        // release hands ownership of the finished list to the caller.
        return list.release();
    });
}

}  // namespace

// Only these definitions are visible outside the anonymous namespace. Each pairs a signature and
// docstring with the function Python calls.
const FnDef fn_map_colors = fast_fn(MAP_COLORS, map_colors);
const FnDef fn_colormap_table_from_stops = fast_fn(COLORMAP_TABLE_FROM_STOPS, colormap_table_from_stops);
const FnDef fn_colormap_rgba_lut = fast_fn(COLORMAP_RGBA_LUT, colormap_rgba_lut);
// Each colour-space converter is a convert_one instance rather than a hand-written function: the
// spec, the input type (Rgb or Triple) and the library conversion are its only differences.
const FnDef fn_srgb_to_oklab = fast_fn(SRGB_TO_OKLAB, convert_one<SRGB_TO_OKLAB, Rgb, cs::srgb_to_oklab>);
const FnDef fn_oklab_to_srgb = fast_fn(OKLAB_TO_SRGB, convert_one<OKLAB_TO_SRGB, Triple, cs::oklab_to_srgb>);
const FnDef fn_srgb_to_oklch = fast_fn(SRGB_TO_OKLCH, convert_one<SRGB_TO_OKLCH, Rgb, cs::srgb_to_oklch>);
const FnDef fn_oklch_to_srgb = fast_fn(OKLCH_TO_SRGB, convert_one<OKLCH_TO_SRGB, Triple, cs::oklch_to_srgb>);
const FnDef fn_srgb_to_lab = fast_fn(SRGB_TO_LAB, convert_one<SRGB_TO_LAB, Rgb, cs::srgb_to_lab>);
const FnDef fn_lab_to_srgb = fast_fn(LAB_TO_SRGB, convert_one<LAB_TO_SRGB, Triple, cs::lab_to_srgb>);
const FnDef fn_srgb_to_xyz = fast_fn(SRGB_TO_XYZ, convert_one<SRGB_TO_XYZ, Rgb, cs::srgb_to_xyz>);
const FnDef fn_xyz_to_srgb = fast_fn(XYZ_TO_SRGB, convert_one<XYZ_TO_SRGB, Triple, cs::xyz_to_srgb>);
const FnDef fn_srgb_to_linear = fast_fn(SRGB_TO_LINEAR, convert_one<SRGB_TO_LINEAR, Rgb, cs::srgb_to_linear>);
const FnDef fn_linear_to_srgb = fast_fn(LINEAR_TO_SRGB, convert_one<LINEAR_TO_SRGB, Triple, cs::linear_to_srgb>);
const FnDef fn_srgb_to_cam16ucs = fast_fn(SRGB_TO_CAM16UCS, convert_one<SRGB_TO_CAM16UCS, Rgb, cs::srgb_to_cam16ucs>);
const FnDef fn_cam16ucs_to_srgb = fast_fn(CAM16UCS_TO_SRGB, convert_one<CAM16UCS_TO_SRGB, Triple, cs::cam16ucs_to_srgb>);
const FnDef fn_cam16ucs_distance = fast_fn(CAM16UCS_DISTANCE, cam16ucs_distance);
const FnDef fn_simulate_cvd = fast_fn(SIMULATE_CVD, simulate_cvd);
const FnDef fn_cvd_safety_ratio = fast_fn(CVD_SAFETY_RATIO, cvd_safety_ratio);
const FnDef fn_perceptual_uniformity = fast_fn(PERCEPTUAL_UNIFORMITY, perceptual_uniformity);

}  // namespace tessivor_py
