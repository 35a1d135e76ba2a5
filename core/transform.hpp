// The affine map every renderer composes along the group tree.
#pragma once

#include <cmath>
#include <vector>

#include "core/scene.hpp"

namespace tessivor_core {

// Maps local (x, y) to (a x + c y + e, b x + d y + f).
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // The matrix a group applies to its children.
    static Transform of(const Group& g) { return {g.a, g.b, g.c, g.d, g.e, g.f}; }

    Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }

    bool finite() const {
        return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
               std::isfinite(f);
    }

    // Every entry rounded to a 32-bit float, as the rasteriser receives it.
    Transform rounded() const {
        return {double(float(a)), double(float(b)), double(float(c)), double(float(d)), double(float(e)),
                double(float(f))};
    }

    friend bool operator==(const Transform&, const Transform&) = default;
};

// `outer` after `inner`: a point goes through `inner` first (a child's
// transform under its parent's).
inline Transform concat(const Transform& outer, const Transform& inner) {
    const Transform &o = outer, &m = inner;
    return {o.a * m.a + o.c * m.b, o.b * m.a + o.d * m.b, o.a * m.c + o.c * m.d,
            o.b * m.c + o.d * m.d, o.a * m.e + o.c * m.f + o.e, o.b * m.e + o.d * m.f + o.f};
}

// The current transform of a scene walk (core/visitor.hpp): push on entering
// a group, pop on leaving it.
class TransformStack {
public:
    explicit TransformStack(const Transform& root) : stack_{root} {}
    const Transform& top() const { return stack_.back(); }
    void push(const Group& g) { stack_.push_back(concat(stack_.back(), Transform::of(g))); }
    void pop() { stack_.pop_back(); }

private:
    std::vector<Transform> stack_;
};

}  // namespace tessivor_core
