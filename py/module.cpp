// The extension module: multi-phase initialisation with one execution step
// that registers the four classes and the module functions, in order, in
// __all__.
#include "py/binding.hpp"
#include "py/scene.hpp"
#include "py/surface.hpp"

namespace tessivor_py {
namespace {

// Appends name to __all__ (created on the first add) and sets the attribute.
bool add_name(PyObject* module, const char* name, PyObject* value /* stolen */) {
    Ref owned(value);
    if (!owned) return false;
    Ref all(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
        PyErr_Clear();
        all = Ref(PyList_New(0));
        if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return false;
    }
    Ref text(PyUnicode_FromString(name));
    if (!text) return false;
    if (!PyList_Check(all.get()) || PyList_Append(all.get(), text.get()) < 0) {
        PyErr_Clear();
        raise_internal("could not append __name__ to __all__", __FILE__, __LINE__);
        return false;
    }
    return PyObject_SetAttrString(module, name, owned.get()) == 0;
}

#define TESSIVOR_ADDRESS(name) &fn_##name,
const FnDef* const FUNCTIONS[] = {TESSIVOR_MODULE_FUNCTIONS(TESSIVOR_ADDRESS)};
#undef TESSIVOR_ADDRESS

// Method definitions must outlive the function objects: built once, kept.
PyMethodDef DEFS[std::size(FUNCTIONS)];

int module_exec(PyObject* module) {
    if (!PyModule_Check(module)) {
        PyErr_SetString(PyExc_TypeError, "module_exec expects a module object");
        return -1;
    }
    PyTypeObject* types[] = {scene_type(), rect_type(), axes_layout_type(), layout_type()};
    const char* type_names[] = {"Scene", "Rect", "AxesLayout", "Layout"};
    for (size_t i = 0; i < 4; ++i) {
        if (!types[i]) return -1;
        Py_INCREF(types[i]);
        if (!add_name(module, type_names[i], reinterpret_cast<PyObject*>(types[i]))) return -1;
    }
    Ref module_name(PyModule_GetNameObject(module));
    if (!module_name) return -1;
    for (size_t i = 0; i < std::size(FUNCTIONS); ++i) {
        const FnDef& f = *FUNCTIONS[i];
        DEFS[i] = PyMethodDef{f.spec->name.c_str(), f.impl, f.flags, f.spec->doc.c_str()};
        if (!add_name(module, f.spec->name.c_str(), PyCMethod_New(&DEFS[i], module, module_name.get(), nullptr)))
            return -1;
    }
    // The package version, outside __all__: pyproject.toml is its one home.
    return PyModule_AddStringConstant(module, "__version__", TESSIVOR_VERSION);
}

PyModuleDef_Slot SLOTS[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
#if PY_VERSION_HEX >= 0x030C0000
    // The types are process-wide statics: one interpreter only.
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
    {0, nullptr},
};

PyModuleDef MODULE = {
    PyModuleDef_HEAD_INIT, "_tessivor_core", "", 0, nullptr, SLOTS, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace tessivor_py

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__tessivor_core() {
    return PyModuleDef_Init(&tessivor_py::MODULE);
}
