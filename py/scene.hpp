// The Python Scene object: one core scene with its open groups, and the
// borrow flag that keeps builders and exports apart.
#pragma once

#include "py/binding.hpp"

namespace tessivor_py {

struct PyScene {
    PyObject_HEAD
    tessivor_core::SceneBuilder* builder;
    // 0 free, all bits set exclusive, else the shared count. Exports release
    // the interpreter lock and hold a shared borrow throughout, so a builder
    // called from another Python thread meanwhile is refused ("Already
    // borrowed") rather than change the scene under the export; the borrow's
    // acquire and release hand the builder's writes on to the export.
    std::atomic<uintptr_t> borrow;
};

PyTypeObject* scene_type();
bool is_scene(PyObject* obj);

// Scoped borrows. Check ok() after construction: on conflict the RuntimeError
// is already set.
class ExclusiveBorrow {
public:
    explicit ExclusiveBorrow(PyObject* self);
    ~ExclusiveBorrow();
    ExclusiveBorrow(const ExclusiveBorrow&) = delete;
    ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
    bool ok() const { return scene_ != nullptr; }
    tessivor_core::SceneBuilder& builder() const { return *scene_->builder; }

private:
    PyScene* scene_ = nullptr;
};

class SharedBorrow {
public:
    SharedBorrow() = default;
    explicit SharedBorrow(PyObject* self);
    ~SharedBorrow();
    SharedBorrow(SharedBorrow&& o) noexcept : scene_(std::exchange(o.scene_, nullptr)) {}
    SharedBorrow& operator=(SharedBorrow&&) = delete;
    bool ok() const { return scene_ != nullptr; }
    const tessivor_core::Scene& scene() const { return scene_->builder->scene; }

    // The core scene, for the lock-released exports that cannot touch Python.
    static bool try_acquire(PyScene* scene);

private:
    PyScene* scene_ = nullptr;
};

}  // namespace tessivor_py

namespace tessivor_py {

// The scene-list argument kind: a sequence of Scene objects, held for the call.
struct SceneList {
    std::vector<Ref> scenes;
};
bool convert(PyObject* obj, SceneList& out);

}  // namespace tessivor_py
