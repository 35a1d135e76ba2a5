// The binding layer: function specs parsed from signature lines, the argument
// matcher, typed converters (one per argument kind), result conversion, the
// lock-release helper, scene borrows and the internal-error boundary.
// Only this directory includes Python.h.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/buffer.hpp"
#include "base/error.hpp"
#include "scene/scene.hpp"

namespace tessivor_py {

using tessivor_core::Color;
using tessivor_core::Error;
using tessivor_core::ErrorKind;
using tessivor_core::Result;

// ---------------------------------------------------------------- references

// An owned reference, released on destruction.
class Ref {
public:
    Ref() = default;
    explicit Ref(PyObject* owned) : p_(owned) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) {
            Py_XDECREF(p_);
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    ~Ref() { Py_XDECREF(p_); }
    static Ref borrowed(PyObject* p) {
        Py_XINCREF(p);
        return Ref(p);
    }
    PyObject* get() const { return p_; }
    PyObject* release() { return std::exchange(p_, nullptr); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    PyObject* p_ = nullptr;
};

// ---------------------------------------------------------------- function specs

// A callable's signature, parsed once from its signature line, and its docstring.
// The signature line is the one statement of each default: a literal (None,
// True, False, a number, a double-quoted text or a parenthesised tuple of
// these) is what an omitted argument receives, converted like any given one.
// Introspection (inspect.signature, help()) shows the same line.
struct FnSpec {
    std::string name;       // "add_path"
    std::string full_name;  // "add_path()" or "Scene.add_path()" (for messages)
    std::string doc;        // signature line, "--", empty line, description
    std::vector<std::string> params;
    std::vector<std::string> defaults;  // per parameter: the default's text, empty when required
    size_t required = 0;  // parameters without a default (they come first)

    // owner: nullptr for a module function, "Scene" for a method. The
    // constructor is FnSpec::constructor("Scene(width, height)", ...).
    FnSpec(const char* owner, const char* signature, const char* description);
    static FnSpec constructor(const char* signature, const char* description);

    // The object an omitted parameter i receives, borrowed. Made at first use
    // (under the interpreter lock) and kept.
    // False with a Python exception set when it cannot be made.
    bool default_object(size_t i, PyObject*& out) const;

private:
    // Strong references, never released: the specs outlive the interpreter.
    mutable std::vector<PyObject*> default_objects_;
};

// A registered callable: its spec, its C implementation and calling convention.
struct FnDef {
    const FnSpec* spec;
    PyCFunction impl;
    int flags;
};

using FastFn = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline FnDef fast_fn(const FnSpec& spec, FastFn fn) {
    return FnDef{&spec, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)),
                 METH_FASTCALL | METH_KEYWORDS};
}
inline FnDef noargs_fn(const FnSpec& spec, PyCFunction fn) { return FnDef{&spec, fn, METH_NOARGS}; }

// ---------------------------------------------------------------- type-mismatch errors

// "'{type}' object is not an instance of '{expected}'" ("'None' is not ..." for None).
void raise_type_mismatch(PyObject* obj, const char* expected);

// ---------------------------------------------------------------- argument kinds

// Argument kinds with no natural C++ type of their own.
// A float array's values. Its storage is not zeroed when sized, so that a
// large buffer is written once, by the parallel copy.
struct F64Data {
    std::vector<double, tessivor_core::UninitAllocator<double>> values;
};
struct ByteTable {
    std::vector<uint8_t> bytes;
};
using Rgb = std::array<uint8_t, 3>;

// Each converter returns false with a Python exception set.
bool convert(PyObject* obj, double& out);                 // float
bool convert(PyObject* obj, float& out);                  // 32-bit float
bool convert(PyObject* obj, size_t& out);                 // count
bool convert(PyObject* obj, uint8_t& out);                // 8-bit integer
bool convert(PyObject* obj, uint16_t& out);               // 16-bit integer
bool convert(PyObject* obj, uint32_t& out);               // 32-bit integer
bool convert(PyObject* obj, bool& out);                   // flag
bool convert(PyObject* obj, std::string& out);            // text
bool convert(PyObject* obj, Color& out);                  // colour
bool convert(PyObject* obj, Rgb& out);                    // RGB colour
bool convert(PyObject* obj, std::array<double, 2>& out);  // float pair
bool convert(PyObject* obj, std::array<double, 3>& out);  // float triple
bool convert(PyObject* obj, std::array<double, 4>& out);  // float quadruple
bool convert(PyObject* obj, ByteTable& out);              // byte table
bool convert(PyObject* obj, F64Data& out);                // float array

// Tuple of exactly n items; else the mismatch TypeError or the length ValueError.
bool check_tuple(PyObject* obj, Py_ssize_t n);

// Sequence protocol check shared by every sequence kind ("Can't extract `str`
// to `Vec`" for a str, the mismatch TypeError with Sequence otherwise).
bool check_sequence(PyObject* obj);

template <class T, class A>
bool convert(PyObject* obj, std::vector<T, A>& out);

template <class T>
bool convert(PyObject* obj, std::optional<T>& out) {
    if (obj == Py_None) {
        out.reset();
        return true;
    }
    T value{};
    if (!convert(obj, value)) return false;
    out = std::move(value);
    return true;
}

template <class T, class A>
bool convert(PyObject* obj, std::vector<T, A>& out) {
    if (!check_sequence(obj)) return false;
    out.clear();
    // A list or tuple holds the items it counts; any other sequence's length
    // is only a claim, so at most a modest start is reserved on its strength
    // and the list grows with the items that really come. A claim no buffer
    // could hold is a MemoryError, as list() gives.
    const Py_ssize_t n = PySequence_Size(obj);
    if (n < 0) {
        PyErr_Clear();
    } else if (size_t(n) > size_t(PY_SSIZE_T_MAX) / sizeof(T)) {
        PyErr_NoMemory();
        return false;
    } else {
        constexpr size_t CLAIMED = size_t(1) << 16;
        out.reserve(PyList_Check(obj) || PyTuple_Check(obj) ? size_t(n) : std::min(size_t(n), CLAIMED));
    }
    Ref it(PyObject_GetIter(obj));
    if (!it) return false;
    while (PyObject* raw = PyIter_Next(it.get())) {
        Ref item(raw);
        T value{};
        if (!convert(item.get(), value)) return false;
        out.push_back(std::move(value));
    }
    return !PyErr_Occurred();
}

// ---------------------------------------------------------------- matching

// The matched arguments of one call: a borrowed object per parameter (the
// default's object where it was omitted).
class Args {
public:
    // Fast calling convention.
    bool match(const FnSpec& spec, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
    // Tuple and dict (type constructors).
    bool match(const FnSpec& spec, PyObject* args, PyObject* kwargs);

    PyObject* operator[](size_t i) const { return slots_[i]; }

    // Converts parameter i into out; a TypeError becomes "argument 'name': ..." keeping its cause.
    template <class T>
    bool get(size_t i, T& out) const {
        PyObject* obj = slots_[i];
        if (!obj) return true;
        if (convert(obj, out)) return true;
        prefix_type_error(i);
        return false;
    }

    // get() for every parameter in order: a.all(x, y, z).
    template <class... T>
    bool all(T&... outs) const {
        size_t i = 0;
        return (get(i++, outs) && ...);
    }

private:
    void prefix_type_error(size_t i) const;
    bool finish(const FnSpec& spec, Py_ssize_t nargs);

    const FnSpec* spec_ = nullptr;
    std::vector<PyObject*> slots_;
};

// ---------------------------------------------------------------- results

struct Bytes {
    std::vector<uint8_t> data;
};

inline PyObject* to_py(double v) { return PyFloat_FromDouble(v); }
inline PyObject* to_py(float v) { return PyFloat_FromDouble(double(v)); }
inline PyObject* to_py(bool v) { return PyBool_FromLong(v); }
inline PyObject* to_py(int v) { return PyLong_FromLong(v); }
inline PyObject* to_py(long v) { return PyLong_FromLong(v); }
inline PyObject* to_py(long long v) { return PyLong_FromLongLong(v); }
inline PyObject* to_py(unsigned v) { return PyLong_FromUnsignedLong(v); }
inline PyObject* to_py(unsigned long v) { return PyLong_FromUnsignedLong(v); }
inline PyObject* to_py(unsigned long long v) { return PyLong_FromUnsignedLongLong(v); }
inline PyObject* to_py(uint8_t v) { return PyLong_FromLong(v); }
inline PyObject* to_py(uint16_t v) { return PyLong_FromLong(v); }
inline PyObject* to_py(const std::string& v) { return PyUnicode_FromStringAndSize(v.data(), Py_ssize_t(v.size())); }
inline PyObject* to_py(const char* v) { return PyUnicode_FromString(v); }
inline PyObject* to_py(const Bytes& v) {
    return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(v.data.data()), Py_ssize_t(v.data.size()));
}
inline PyObject* to_py(std::nullopt_t) { Py_RETURN_NONE; }
PyObject* to_py(const Color& c);

template <class T>
PyObject* to_py(const std::optional<T>& v);
template <class T>
PyObject* to_py(const std::vector<T>& v);
template <class T, size_t N>
PyObject* to_py(const std::array<T, N>& v);
template <class... T>
PyObject* to_py(const std::tuple<T...>& v);

// Builds a tuple from converted items; nullptr (with the error set) if any failed.
PyObject* tuple_of(std::initializer_list<PyObject*> items);

template <class T>
PyObject* to_py(const std::optional<T>& v) {
    if (!v) Py_RETURN_NONE;
    return to_py(*v);
}

template <class T>
PyObject* to_py(const std::vector<T>& v) {
    Ref list(PyList_New(Py_ssize_t(v.size())));
    if (!list) return nullptr;
    for (size_t i = 0; i < v.size(); ++i) {
        PyObject* item = to_py(v[i]);
        if (!item) return nullptr;
        PyList_SET_ITEM(list.get(), Py_ssize_t(i), item);
    }
    return list.release();
}

template <class T, size_t N>
PyObject* to_py(const std::array<T, N>& v) {
    Ref tuple(PyTuple_New(Py_ssize_t(N)));
    if (!tuple) return nullptr;
    for (size_t i = 0; i < N; ++i) {
        PyObject* item = to_py(v[i]);
        if (!item) return nullptr;
        PyTuple_SET_ITEM(tuple.get(), Py_ssize_t(i), item);
    }
    return tuple.release();
}

template <class... T>
PyObject* to_py(const std::tuple<T...>& v) {
    return std::apply([](const auto&... items) { return tuple_of({to_py(items)...}); }, v);
}

// ---------------------------------------------------------------- errors and the boundary

// Raises the Python exception for an error value; returns nullptr.
PyObject* raise(const Error& error);

// The private internal-error exception (a direct BaseException subclass).
PyObject* internal_error_type();

// Prints "tessivor: internal error in thread '<name>' at <file>:<line>:
// <message>" on stderr and raises the internal-error exception.
PyObject* raise_internal(const char* message, const char* file, unsigned line);

// Runs an entry point's body, turning C++ exceptions into Python ones.
template <class F>
PyObject* guard(F&& body) noexcept {
    try {
        return body();
    } catch (const tessivor_core::InternalError& e) {
        return raise_internal(e.what(), e.where().file_name(), e.where().line());
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    } catch (const std::length_error&) {  // a buffer longer than memory can hold
        return PyErr_NoMemory();
    } catch (const std::exception& e) {
        return raise_internal(e.what(), __FILE__, __LINE__);
    } catch (...) {
        return raise_internal("unknown C++ exception", __FILE__, __LINE__);
    }
}

// Returns the Python result of a Result<T>: the value converted, or the error raised.
template <class T>
PyObject* result_to_py(const Result<T>& r) {
    if (!r) return raise(r.error());
    return to_py(*r);
}

// Runs a computation on owned values with the interpreter lock released.
// Exceptions are carried across and rethrown once the lock is held again.
template <class F>
auto without_gil(F&& f) -> decltype(f()) {
    using R = decltype(f());
    std::optional<R> out;
    std::exception_ptr failure;
    Py_BEGIN_ALLOW_THREADS
    try {
        out.emplace(f());
    } catch (...) {
        failure = std::current_exception();
    }
    Py_END_ALLOW_THREADS
    if (failure) std::rethrow_exception(failure);
    return std::move(*out);
}

// Creates a heap type reported as a builtin: module "builtins", bare qualified name.
PyTypeObject* make_type(PyType_Spec* spec);

}  // namespace tessivor_py
