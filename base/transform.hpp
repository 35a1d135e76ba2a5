// The affine map every renderer composes along the group tree, and the point
// it maps.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace tessivor_core {

struct Point {
    double x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Maps local (x, y) to (a x + c y + e, b x + d y + f).
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // The linear part alone: where a difference of two points goes.
    Point linear(Point p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }

    // Exactly (1, 0, 0, 1, 0, 0); a NaN entry counts as different.
    bool is_identity() const { return is_translation() && e == 0 && f == 0; }
    // The linear part is exactly the identity.
    bool is_translation() const { return a == 1 && b == 0 && c == 0 && d == 1; }

    bool finite() const {
        return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
               std::isfinite(f);
    }

    // Every entry rounded to a 32-bit float, as the rasteriser receives it.
    Transform rounded() const {
        return {double(float(a)), double(float(b)), double(float(c)), double(float(d)), double(float(e)),
                double(float(f))};
    }

    // This map after a move by (x, y): the move's image joins the translation.
    Transform translated(double x, double y) const { return {a, b, c, d, e + a * x + c * y, f + b * x + d * y}; }

    double det() const { return a * d - b * c; }

    // The map back; none when the linear part is singular or its inverse
    // overflows.
    std::optional<Transform> inverse() const {
        const double k = det();
        if (!std::isfinite(k) || k == 0) return std::nullopt;
        Transform inv{d / k, -b / k, -c / k, a / k, 0, 0};
        const Point back = inv.linear({e, f});
        inv.e = -back.x, inv.f = -back.y;
        if (!inv.finite()) return std::nullopt;
        return inv;
    }

    // Scale measures of the linear part. The Frobenius norm: at least the
    // largest stretch and at most sqrt 2 times it, cheap to compute.
    double frobenius() const { return std::sqrt(a * a + b * b + c * c + d * d); }
    // The largest factor by which it stretches a length.
    double max_stretch() const {
        const double s = a * a + b * b + c * c + d * d, k = det();
        return std::sqrt((s + std::sqrt(std::max(s * s - 4 * k * k, 0.0))) / 2);
    }
    // The square root of its area factor: the stretch of a uniform scale.
    double area_scale() const { return std::sqrt(std::abs(det())); }
    // How far a unit length in any direction can move across rows (y).
    double row_stretch() const { return std::hypot(b, d); }
    // The lengths of the sides of a w x h box under the map (its columns
    // scaled): rotation and shear keep them, scaling changes them.
    std::pair<double, double> side_lengths(double w, double h) const {
        return {std::hypot(a * w, b * w), std::hypot(c * h, d * h)};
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

// The current transform of a walk down a tree of groups: push a group's
// matrix on entering it, pop on leaving it.
class TransformStack {
public:
    explicit TransformStack(const Transform& root) : stack_{root} {}
    const Transform& top() const { return stack_.back(); }
    void push(const Transform& m) { stack_.push_back(concat(stack_.back(), m)); }
    void pop() { stack_.pop_back(); }

private:
    std::vector<Transform> stack_;
};

}  // namespace tessivor_core
