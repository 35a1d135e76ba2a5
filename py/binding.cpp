/*
 * Parses signature lines into parameter lists, matches Python call arguments to them, converts
 * each argument into a C++ value and turns results and errors back into Python objects. FnSpec
 * records the parameter names, how many leading ones are required and each default's text, which
 * becomes a Python object on first use. Args::match puts positional and then keyword arguments
 * into one borrowed slot per parameter, reports missing, surplus, duplicate or unknown ones with
 * TypeErrors in the interpreter's own wording, and fills omitted slots from the defaults.
 * Args::get then runs the converter for a slot; each converter leaves a Python exception set when
 * it fails. Float arrays are copied from a suitable buffer in parallel pieces and otherwise
 * converted item by item.
 */
#include "py/binding.hpp"

#include <pthread.h>

#include <cstdio>
#include <bit>
#include <cstring>
#include <limits>

#include "base/buffer.hpp"
#include "base/pool.hpp"

namespace tessivor_py {

// ---------------------------------------------------------------- function specs

namespace {

// Only spaces are stripped. Text made only of spaces gives an empty string, and "  x " gives "x"
// because a and b both point at the x.
std::string trim(std::string s) {
    size_t a = s.find_first_not_of(' ');
    size_t b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The items of a comma-separated list, trimmed; commas inside parentheses
// (a tuple default) do not split.
std::vector<std::string> split_items(const std::string& list) {
    std::vector<std::string> items;
    size_t start = 0;
    int depth = 0;
    // The loop runs one step past the end so the last item is flushed. An empty list therefore
    // yields one empty item, which parse_params skips. Parentheses only change depth, so "a, b=(1,
    // 2)" splits into "a" and "b=(1, 2)".
    for (size_t i = 0; i <= list.size(); ++i) {
        if (i == list.size() || (list[i] == ',' && depth == 0)) {
            items.push_back(trim(list.substr(start, i - start)));
            start = i + 1;
        } else if (list[i] == '(') {
            ++depth;
        } else if (list[i] == ')') {
            --depth;
        }
    }
    return items;
}

// The name is the text before the first '(' and the parameters lie up to the last ')'. For
// "offset_range(values, offsets, two_sided=True)" this gives three params, required 2 and defaults
// "", "" and "True". "$self" is dropped so methods list only their real parameters.
void parse_params(FnSpec& spec, const std::string& signature) {
    const size_t open = signature.find('(');
    const size_t close = signature.rfind(')');
    spec.name = signature.substr(0, open);
    bool seen_default = false;
    for (const std::string& item : split_items(signature.substr(open + 1, close - open - 1))) {
        if (item.empty() || item == "$self") continue;
        const size_t eq = item.find('=');
        if (eq == std::string::npos) {
            if (!seen_default) ++spec.required;
            spec.params.push_back(item);
            spec.defaults.emplace_back();
        } else {
            seen_default = true;
            spec.params.push_back(trim(item.substr(0, eq)));
            spec.defaults.push_back(trim(item.substr(eq + 1)));
        }
    }
}

}  // namespace

FnSpec::FnSpec(const char* owner, const char* signature, const char* description) {
    parse_params(*this, signature);
    full_name = owner ? std::string(owner) + "." + name + "()" : name + "()";
    // A docstring of the form signature, "--", blank line is the CPython convention from which
    // inspect.signature and help() read the text signature.
    doc = std::string(signature) + "\n--\n\n" + description;
}

FnSpec FnSpec::constructor(const char* signature, const char* description) {
    FnSpec spec(nullptr, signature, description);
    // Constructor errors are reported under the type's __new__, for example "Scene.__new__()".
    spec.full_name = spec.name + ".__new__()";
    return spec;
}

namespace {

// The object a default's text denotes; nullptr with the internal error
// raised for text that is not a literal.
PyObject* literal_object(const std::string& text) {
    if (text == "None") return Py_NewRef(Py_None);
    if (text == "True") return Py_NewRef(Py_True);
    if (text == "False") return Py_NewRef(Py_False);
    PyObject* value = nullptr;
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        const std::vector<std::string> items = split_items(text.substr(1, text.size() - 2));
        value = PyTuple_New(Py_ssize_t(items.size()));
        for (size_t i = 0; value && i < items.size(); ++i) {
            PyObject* item = literal_object(items[i]);
            if (!item) {
                Py_CLEAR(value);
                // A failing nested literal has already raised. This call only avoids replacing
                // that error, for example when creating the tuple itself failed.
                if (!PyErr_Occurred()) raise_internal(("default is not a literal: " + text).c_str(), __FILE__, __LINE__);
                return nullptr;
            }
            PyTuple_SET_ITEM(value, Py_ssize_t(i), item);
        }
    } else if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        value = PyUnicode_FromStringAndSize(text.data() + 1, Py_ssize_t(text.size() - 2));
    else if (text.find_first_of(".eE") != std::string::npos) {
        char* end = nullptr;
        const double v = PyOS_string_to_double(text.c_str(), &end, nullptr);
        // The whole text must be consumed, so "1.5x" is rejected rather than read as 1.5.
        if (!PyErr_Occurred() && *end == '\0') value = PyFloat_FromDouble(v);
    } else
        value = PyLong_FromString(text.c_str(), nullptr, 10);
    if (!value) {
        // The parser's own error is cleared so that the internal error, which names the bad
        // default, is the one raised.
        PyErr_Clear();
        raise_internal(("default is not a literal: " + text).c_str(), __FILE__, __LINE__);
    }
    return value;
}

}  // namespace

bool FnSpec::default_object(size_t i, PyObject*& out) const {
    // All defaults are built together on the first request. If one fails, everything made so far
    // is released and the cache stays empty, so the next call tries again.
    if (default_objects_.empty()) {
        std::vector<PyObject*> made;
        for (const std::string& text : defaults) {
            made.push_back(text.empty() ? nullptr : literal_object(text));
            // A null entry is expected for a required parameter, so failure is detected from the
            // pending error, not from a null result.
            if (PyErr_Occurred()) {
                for (PyObject* o : made) Py_XDECREF(o);
                return false;
            }
        }
        default_objects_ = std::move(made);
    }
    // This is a borrowed reference; default_objects_ keeps its reference for as long as the spec
    // exists.
    out = default_objects_[i];
    return true;
}

// ---------------------------------------------------------------- matching

namespace {

// Joins names the way CPython does: "'a'", "'a' and 'b'", or "'a', 'b', and 'c'".
std::string quoted_names(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
        out += "'" + names[i] + "'";
    }
    return out;
}

}  // namespace

bool Args::finish(const FnSpec& spec, Py_ssize_t nargs) {
    std::vector<std::string> missing;
    // Only the leading required slots are checked. A required argument given by keyword has
    // already filled its slot, so it is not reported.
    for (size_t i = 0; i < spec.required; ++i)
        if (!slots_[i]) missing.push_back(spec.params[i]);
    if (!missing.empty()) {
        PyErr_Format(PyExc_TypeError, "%s missing %zu required positional argument%s: %s", spec.full_name.c_str(),
                     missing.size(), missing.size() > 1 ? "s" : "", quoted_names(missing).c_str());
        return false;
    }
    // Every remaining empty slot receives the borrowed default object.
    for (size_t i = spec.required; i < slots_.size(); ++i)
        if (!slots_[i] && !spec.default_object(i, slots_[i])) return false;
    return true;
}

namespace {

// With 4 params of which 3 are required, a call with 5 arguments reads "takes from 3 to 4
// positional arguments but 5 were given". When no parameter has a default, the single-count form
// is used.
bool too_many(const FnSpec& spec, Py_ssize_t nargs) {
    const char* verb = nargs == 1 ? "was" : "were";
    if (spec.required == spec.params.size())
        PyErr_Format(PyExc_TypeError, "%s takes %zu positional arguments but %zd %s given", spec.full_name.c_str(),
                     spec.params.size(), nargs, verb);
    else
        PyErr_Format(PyExc_TypeError, "%s takes from %zu to %zu positional arguments but %zd %s given",
                     spec.full_name.c_str(), spec.required, spec.params.size(), nargs, verb);
    return false;
}

// Places one keyword argument; false with the TypeError set when it is unknown
// or duplicates a positional one.
bool place_keyword(const FnSpec& spec, std::vector<PyObject*>& slots, PyObject* key, PyObject* value) {
    Py_ssize_t len = 0;
    // A key that is not a str, or one that fails to encode to UTF-8, gets the same "keywords must
    // be strings" message after any encoding error is cleared.
    const char* name = PyUnicode_Check(key) ? PyUnicode_AsUTF8AndSize(key, &len) : nullptr;
    if (!name) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "%s keywords must be strings", spec.full_name.c_str());
        return false;
    }
    for (size_t i = 0; i < spec.params.size(); ++i) {
        // Names are compared by length and bytes, so a key with an embedded NUL cannot match a
        // shorter name.
        if (spec.params[i].size() == size_t(len) && std::memcmp(spec.params[i].data(), name, size_t(len)) == 0) {
            // A slot that is already filled came from a positional argument or an earlier keyword;
            // either way it is a duplicate.
            if (slots[i]) {
                PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'", spec.full_name.c_str(),
                             name);
                return false;
            }
            slots[i] = value;
            return true;
        }
    }
    PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%s'", spec.full_name.c_str(), name);
    return false;
}

}  // namespace

bool Args::match(const FnSpec& spec, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // spec_ is stored so that prefix_type_error can name the parameter later. The slots borrow the
    // caller's objects and are valid only during the call.
    spec_ = &spec;
    slots_.assign(spec.params.size(), nullptr);
    if (size_t(nargs) > spec.params.size()) return too_many(spec, nargs);
    for (Py_ssize_t i = 0; i < nargs; ++i) slots_[size_t(i)] = args[i];
    if (kwnames) {
        const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < nkw; ++k)
            if (!place_keyword(spec, slots_, PyTuple_GET_ITEM(kwnames, k), args[nargs + k])) return false;
    }
    return finish(spec, nargs);
}

// This does the same matching as the fast form, for tuple-and-dict calls; the keywords come from
// walking the dict.
bool Args::match(const FnSpec& spec, PyObject* args, PyObject* kwargs) {
    spec_ = &spec;
    slots_.assign(spec.params.size(), nullptr);
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    if (size_t(nargs) > spec.params.size()) return too_many(spec, nargs);
    for (Py_ssize_t i = 0; i < nargs; ++i) slots_[size_t(i)] = PyTuple_GET_ITEM(args, i);
    if (kwargs) {
        PyObject *key, *value;
        Py_ssize_t pos = 0;
        while (PyDict_Next(kwargs, &pos, &key, &value))
            if (!place_keyword(spec, slots_, key, value)) return false;
    }
    return finish(spec, nargs);
}

void Args::prefix_type_error(size_t i) const {
    // Only a pending TypeError is rewritten. Any other exception, such as an OverflowError from a
    // range check, is put back unchanged.
    if (!PyErr_Occurred()) return;
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    if (type != PyExc_TypeError) {
        PyErr_Restore(type, value, tb);
        return;
    }
    PyErr_NormalizeException(&type, &value, &tb);
    // The Refs release the original exception on every path. If any step below fails, the
    // exception raised by that step replaces the original.
    Ref t(type), v(value), trace(tb);
    Ref text(PyObject_Str(v.get()));
    if (!text) return;
    Ref message(PyUnicode_FromFormat("argument '%s': %U", spec_->params[i].c_str(), text.get()));
    if (!message) return;
    Ref fresh(PyObject_CallOneArg(PyExc_TypeError, message.get()));
    if (!fresh) return;
    // GetCause returns a new reference and SetCause takes it, so the cause passes to the new
    // exception without a leak.
    if (PyObject* cause = PyException_GetCause(v.get())) PyException_SetCause(fresh.get(), cause);  // steals
    PyErr_SetObject(PyExc_TypeError, fresh.get());
}

// ---------------------------------------------------------------- converters

void raise_type_mismatch(PyObject* obj, const char* expected) {
    // None gets its own wording because its type name would read as "'NoneType' object".
    if (obj == Py_None) {
        PyErr_Format(PyExc_TypeError, "'None' is not an instance of '%s'", expected);
        return;
    }
    Ref qualname(PyType_GetQualName(Py_TYPE(obj)));
    if (!qualname) return;
    PyErr_Format(PyExc_TypeError, "'%U' object is not an instance of '%s'", qualname.get(), expected);
}

bool convert(PyObject* obj, double& out) {
    // An exact float is read directly. Anything else goes through PyFloat_AsDouble, which accepts
    // ints and objects with __float__ or __index__.
    if (PyFloat_CheckExact(obj)) {
        out = PyFloat_AS_DOUBLE(obj);
        return true;
    }
    const double v = PyFloat_AsDouble(obj);
    // -1.0 is a real value as well as the error marker, so only a pending exception counts as
    // failure.
    if (v == -1.0 && PyErr_Occurred()) return false;
    out = v;
    return true;
}

bool convert(PyObject* obj, float& out) {
    double v;
    if (!convert(obj, v)) return false;
    out = float(v);
    return true;
}

bool convert(PyObject* obj, size_t& out) {
    // PyNumber_Index rejects floats with a TypeError. PyLong_AsSize_t raises OverflowError for
    // negatives and for values above size_t.
    Ref index(PyNumber_Index(obj));
    if (!index) return false;
    const size_t v = PyLong_AsSize_t(index.get());
    if (v == size_t(-1) && PyErr_Occurred()) return false;
    out = v;
    return true;
}

namespace {

template <class U>
bool convert_small(PyObject* obj, U& out) {
    Ref index(PyNumber_Index(obj));
    if (!index) return false;
    const long long v = PyLong_AsLongLong(index.get());
    if (v == -1 && PyErr_Occurred()) return false;
    // The accepted range is 0 up to the type's maximum. For uint8_t, 255 passes while 256 and -1
    // raise OverflowError.
    if (v < 0 || static_cast<unsigned long long>(v) > std::numeric_limits<U>::max()) {
        PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
        return false;
    }
    out = U(v);
    return true;
}

bool is_numpy_bool(PyObject* obj) {
    PyTypeObject* type = Py_TYPE(obj);
    const char* name = type->tp_name;
    // Static types of extension modules carry "module.name" in tp_name.
    return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

PyObject* sequence_abc() {
    // The class is imported once and kept. If the lookup fails, cls stays null and the next call
    // tries again.
    static PyObject* cls = nullptr;  // guarded by the interpreter lock
    if (!cls) {
        Ref module(PyImport_ImportModule("collections.abc"));
        if (!module) return nullptr;
        cls = PyObject_GetAttrString(module.get(), "Sequence");
    }
    return cls;
}

}  // namespace

bool convert(PyObject* obj, uint8_t& out) { return convert_small(obj, out); }
bool convert(PyObject* obj, uint16_t& out) { return convert_small(obj, out); }
bool convert(PyObject* obj, uint32_t& out) { return convert_small(obj, out); }

bool convert(PyObject* obj, bool& out) {
    // Only True, False and numpy booleans are accepted; the ints 0 and 1 get the mismatch
    // TypeError.
    if (obj == Py_True || obj == Py_False) {
        out = obj == Py_True;
        return true;
    }
    if (is_numpy_bool(obj)) {
        const int truth = PyObject_IsTrue(obj);
        if (truth < 0) return false;
        out = truth != 0;
        return true;
    }
    raise_type_mismatch(obj, "bool");
    return false;
}

bool convert(PyObject* obj, std::string& out) {
    if (!PyUnicode_Check(obj)) {
        raise_type_mismatch(obj, "str");
        return false;
    }
    Py_ssize_t len = 0;
    const char* text = PyUnicode_AsUTF8AndSize(obj, &len);
    // Text with lone surrogates cannot be encoded to UTF-8 and fails here, with the encoder's
    // error set.
    if (!text) return false;
    out.assign(text, size_t(len));
    return true;
}

bool check_tuple(PyObject* obj, Py_ssize_t n) {
    if (!PyTuple_Check(obj)) {
        raise_type_mismatch(obj, "tuple");
        return false;
    }
    if (PyTuple_GET_SIZE(obj) != n) {
        PyErr_Format(PyExc_ValueError, "expected tuple of length %zd, but got tuple of length %zd", n,
                     PyTuple_GET_SIZE(obj));
        return false;
    }
    return true;
}

namespace {

template <class T, size_t N>
bool convert_tuple(PyObject* obj, std::array<T, N>& out) {
    // Tuple subclasses pass the check. On a failed item, out keeps the items converted before it.
    if (!check_tuple(obj, Py_ssize_t(N))) return false;
    for (size_t i = 0; i < N; ++i)
        if (!convert(PyTuple_GET_ITEM(obj, Py_ssize_t(i)), out[i])) return false;
    return true;
}

}  // namespace

bool convert(PyObject* obj, Color& out) {
    std::array<uint8_t, 4> c{};
    // Each component goes through the 8-bit converter, so a value outside 0..255 is an
    // OverflowError.
    if (!convert_tuple(obj, c)) return false;
    out = Color{c[0], c[1], c[2], c[3]};
    return true;
}

bool convert(PyObject* obj, Rgb& out) { return convert_tuple(obj, out); }
bool convert(PyObject* obj, std::array<double, 2>& out) { return convert_tuple(obj, out); }
bool convert(PyObject* obj, std::array<double, 3>& out) { return convert_tuple(obj, out); }
bool convert(PyObject* obj, std::array<double, 4>& out) { return convert_tuple(obj, out); }

bool check_sequence(PyObject* obj) {
    // A str is a sequence, but it is refused so that text is never read as a list of characters.
    if (PyUnicode_Check(obj)) {
        PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
        return false;
    }
    // Objects that pass neither this check nor a collections.abc.Sequence test, registered or
    // inherited, get the mismatch error.
    if (PySequence_Check(obj)) return true;
    PyObject* abc = sequence_abc();
    if (!abc) return false;
    const int is = PyObject_IsInstance(obj, abc);
    if (is < 0) return false;
    if (!is) {
        raise_type_mismatch(obj, "Sequence");
        return false;
    }
    return true;
}

bool convert(PyObject* obj, ByteTable& out) {
    // bytes and bytearray are copied raw. Any other sequence is converted item by item, so each
    // item must lie in 0..255.
    if (PyBytes_Check(obj)) {
        const auto* p = reinterpret_cast<const uint8_t*>(PyBytes_AS_STRING(obj));
        out.bytes.assign(p, p + PyBytes_GET_SIZE(obj));
        return true;
    }
    if (PyByteArray_Check(obj)) {
        const auto* p = reinterpret_cast<const uint8_t*>(PyByteArray_AS_STRING(obj));
        out.bytes.assign(p, p + PyByteArray_GET_SIZE(obj));
        return true;
    }
    return convert(obj, out.bytes);
}

namespace {

// Copies a large array in pieces on the worker pool: the copy and the first
// touch of the fresh pages (which the kernel clears) are shared out. The
// workers touch no Python object; the caller keeps the interpreter lock.
void copy_parallel(const double* from, size_t count, double* to) {
    // 2^18 doubles of 8 bytes is 2 MB per task. For example, 600000 values make three pieces of
    // 262144, 262144 and 75712.
    constexpr size_t PIECE = size_t(1) << 18;  // values per task (2 MB)
    const size_t pieces = (count + PIECE - 1) / PIECE;
    tessivor_core::pool::for_each(pieces, pieces > 1, [&](size_t k) {
        const size_t begin = k * PIECE, n = std::min(PIECE, count - begin);
        std::memcpy(to + begin, from + begin, n * sizeof(double));
    });
}

}  // namespace

bool convert(PyObject* obj, F64Data& out) {
    Py_buffer view;
    // The full request asks for format, shape and strides, which the checks below need. Objects
    // without a buffer fail here.
    if (PyObject_GetBuffer(obj, &view, PyBUF_FULL_RO) == 0) {
        // A null format means unsigned bytes under the buffer protocol, so a bytes object never
        // qualifies as doubles.
        const char* f = view.format ? view.format : "B";
        const bool native = std::strcmp(f, "d") == 0 || std::strcmp(f, "@d") == 0 || std::strcmp(f, "=d") == 0 ||
                            (std::endian::native == std::endian::little ? std::strcmp(f, "<d") == 0
                                                                        : (std::strcmp(f, ">d") == 0 ||
                                                                           std::strcmp(f, "!d") == 0));
        // Only a one-dimensional, C-contiguous, 8-aligned buffer of native-order doubles is copied
        // directly. A float32 array or a strided slice such as a[::2] falls through to the item
        // path.
        const bool qualifies = view.shape && view.strides && view.itemsize == 8 && native &&
                               reinterpret_cast<uintptr_t>(view.buf) % 8 == 0 && view.ndim == 1 &&
                               PyBuffer_IsContiguous(&view, 'C');
        if (qualifies) {
            const auto* first = static_cast<const double*>(view.buf);
            const size_t count = size_t(view.len) / 8;
            out.values.resize(count);
            tessivor_core::advise_huge_pages(out.values.data(), count * sizeof(double));
            copy_parallel(first, count, out.values.data());
            PyBuffer_Release(&view);
            return true;
        }
        PyBuffer_Release(&view);
    } else {
        // The buffer error is cleared so that lists and other plain sequences reach the
        // item-by-item path.
        PyErr_Clear();
    }
    // The view has already been released, so the fallback reads the object only through the
    // sequence protocol.
    return convert(obj, out.values);
}

// ---------------------------------------------------------------- results

PyObject* to_py(const Color& c) { return to_py(std::array<uint8_t, 4>{c.r, c.g, c.b, c.a}); }

PyObject* tuple_of(std::initializer_list<PyObject*> items) {
    // A braced list is evaluated left to right before this call, so every item has been created
    // even when an earlier one failed.
    bool failed = false;
    for (PyObject* item : items) failed |= item == nullptr;
    // Every item reference is consumed either way: stolen by the tuple, or released if any item or
    // the tuple itself failed. The failing call's error is the one left set.
    Ref tuple(failed ? nullptr : PyTuple_New(Py_ssize_t(items.size())));
    Py_ssize_t i = 0;
    for (PyObject* item : items) {
        if (tuple)
            PyTuple_SET_ITEM(tuple.get(), i++, item);
        else
            Py_XDECREF(item);
    }
    return tuple.release();
}

// ---------------------------------------------------------------- errors

PyObject* internal_error_type() {
    // The type is created once. As a direct BaseException subclass it is not caught by "except
    // Exception". If creation fails, the next call tries again.
    static PyObject* type = nullptr;  // guarded by the interpreter lock
    if (!type)
        type = PyErr_NewExceptionWithDoc("_tessivor_core.InternalError",
                                         "A broken invariant inside _tessivor_core.", PyExc_BaseException, nullptr);
    return type;
}

PyObject* raise_internal(const char* message, const char* file, unsigned line) {
    if (!message || !*message) message = "internal error";  // a failure that carried no text
    char name[64] = "<unnamed>";
    pthread_getname_np(pthread_self(), name, sizeof name);
    // The line is written and flushed before the exception is set, so it still appears if the
    // exception is later caught and ignored.
    std::fprintf(stderr, "tessivor: internal error in thread '%s' at %s:%u: %s\n", name, file, line, message);
    std::fflush(stderr);
    PyObject* type = internal_error_type();
    // If the exception type cannot be made, the error from that attempt is the one left set.
    if (!type) return nullptr;
    PyErr_SetString(type, message);
    return nullptr;
}

PyObject* raise(const Error& error) {
    switch (error.kind) {
        case ErrorKind::Value: PyErr_SetString(PyExc_ValueError, error.message.c_str()); break;
        case ErrorKind::Memory: PyErr_SetString(PyExc_MemoryError, error.message.c_str()); break;
        case ErrorKind::Runtime: PyErr_SetString(PyExc_RuntimeError, error.message.c_str()); break;
        // Internal errors go through raise_internal so that they are also logged to stderr.
        case ErrorKind::Internal: return raise_internal(error.message.c_str(), __FILE__, __LINE__);
    }
    return nullptr;
}

PyTypeObject* make_type(PyType_Spec* spec) {
    // Created as "builtins.Name" (a dotless name is deprecated), then renamed
    // so that messages show the bare name.
    const std::string bare = spec->name;
    // CPython derives the module from the text before the last dot, so the type's __module__
    // becomes "builtins" and the part after the dot becomes its name.
    const std::string dotted = "builtins." + bare;
    // A copy is edited so that the caller's spec keeps its bare name.
    PyType_Spec named = *spec;
    named.name = dotted.c_str();
    Ref type(PyType_FromSpec(&named));
    if (!type) return nullptr;
    // From here on, tp_name points at the caller's string, so spec->name must stay valid for as
    // long as the type exists.
    reinterpret_cast<PyTypeObject*>(type.get())->tp_name = spec->name;
    return reinterpret_cast<PyTypeObject*>(type.release());
}

}  // namespace tessivor_py
