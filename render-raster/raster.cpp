/*
 * Checks, rounds and composes device transforms; the rounding to 32-bit floats gives every band
 * the same coefficients.
 */
#include "render-raster/raster.hpp"

#include <cmath>

namespace tessivor_render_raster {

bool Transform::finite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
           std::isfinite(f);
}

Transform Transform::rounded() const {
    return {double(float(a)), double(float(b)), double(float(c)), double(float(d)), double(float(e)),
            double(float(f))};
}

// The result maps a point through m first, then t: its translation is m's translation mapped by t,
// plus t's.
Transform compose(const Transform& t, const Transform& m) {
    return {t.a * m.a + t.c * m.b, t.b * m.a + t.d * m.b, t.a * m.c + t.c * m.d,
            t.b * m.c + t.d * m.d, t.a * m.e + t.c * m.f + t.e, t.b * m.e + t.d * m.f + t.f};
}

}  // namespace tessivor_render_raster
