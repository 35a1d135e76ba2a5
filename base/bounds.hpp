// The box around a set of points, grown one point (or box) at a time. It
// starts empty: infinite the wrong way round, so that the first point sets
// it. A NaN coordinate leaves its side as it was.
#pragma once

#include <algorithm>
#include <cmath>

namespace tessivor_core {

template <class T>
struct Bounds {
    T x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;

    void add(T x, T y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y);
        x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    void add(const Bounds& b) {
        if (b.empty()) return;
        add(b.x0, b.y0);
        add(b.x1, b.y1);
    }
    bool empty() const { return !(x0 <= x1 && y0 <= y1); }
};

}  // namespace tessivor_core
