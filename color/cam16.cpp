/*
 * Computes CAM16 appearance correlates and CAM16-UCS Jmh coordinates of sRGB colours, and converts
 * Jmh back to bytes. cam16_env derives, from viewing conditions, the constants that every
 * conversion reads; module_env builds them once for MODULE_VIEWING, and the sRGB entry points
 * share that copy. The forward path goes from sRGB to XYZ at Y = 100, then to cone responses,
 * adaptation and compression, and finally to J and M squeezed into UCS form. cam16ucs_to_srgb
 * retraces that path backwards.
 */
#include "color/cam16.hpp"

#include <cmath>

#include "color/fmath.hpp"

namespace tessivor_color::colorspace {

namespace {

constexpr double DEG_TO_RAD = 0.017453292519943295;
constexpr double RAD_TO_DEG = 57.29577951308232;
constexpr double INV_042 = 2.380952380952381;    // 1 / 0.42
constexpr double ECC_SCALE = 3846.153846153846;  // 50000 / 13
// Sum of the +0.1, +0.1, +0.105 offsets that the responses below leave out;
// they cancel everywhere except in the denominator of t.
constexpr double OFFSET_SUM = 0.305;

// The CAM16 cone matrix M16.
Triple to_cone(Triple xyz) {
    const auto [x, y, z] = xyz;
    return {(0.401288 * x + 0.650173 * y) - 0.051461 * z, (-0.250268 * x + 1.204414 * y) + 0.045854 * z,
            (-0.002079 * x + 0.048952 * y) + 0.953127 * z};
}

// Post-adaptation response of one adapted channel, without its +0.1 offset.
double compress(double x, double fl) {
    // copysign restores the sign that fabs removed for the power, so the response tends to plus or
    // minus 400 as |x| grows.
    const double p = std::pow((std::fabs(x) * fl) * 0.01, 0.42);
    return (std::copysign(400.0, x) * p) / (p + 27.13);
}

// Inverts compress: solving r = 400 p / (p + 27.13) gives p = 27.13 |r| / (400 - |r|). Raising p
// to 1 / 0.42 and scaling by 100 / F_L is where inverse_gain comes from.
double expand(double r, const Cam16Env& env) {
    const double a = std::fabs(r);
    return std::copysign(env.inverse_gain, r) * std::pow(a / (400.0 - a), INV_042);
}

double achromatic(double ra, double ga, double ba, double nbb) { return nbb * (0.05 * ba + (ga + 2.0 * ra)); }

// Cartesian (a', b') of a Jmh colour.
std::pair<double, double> ucs_ab(const Triple& jmh) {
    const double h = jmh[2] * DEG_TO_RAD;
    return {jmh[1] * std::cos(h), jmh[1] * std::sin(h)};
}

}  // namespace

Cam16Env cam16_env(const ViewingConditions& vc) {
    Cam16Env e{};
    e.vc = vc;
    const double la = vc.adapting_luminance;
    e.d = clamp((std::exp((-la - 42.0) / 92.0) * -0.2777777777777778 + 1.0) * vc.f, 0.0, 1.0);
    const double k = 1.0 / (5.0 * la + 1.0);
    const double k4 = k * (k * (k * k));
    e.fl = la * k4 + std::pow(5.0 * la, 0.3333333333333333) * ((1.0 - k4) * ((1.0 - k4) * 0.1));
    e.fl_root4 = std::pow(e.fl, 0.25);
    // For MODULE_VIEWING, n = 20 / 100 = 0.2, so z = 1.48 + sqrt(0.2), about 1.927, and N_bb =
    // 0.725 * 0.2^-0.2, about 1.000.
    e.n = vc.background / vc.white[1];
    e.z = 1.48 + std::sqrt(e.n);
    e.nbb = 0.725 * std::pow(e.n, -0.2);
    const Triple rgb_w = to_cone(vc.white);
    Triple adapted_w{};
    for (size_t i = 0; i < 3; ++i) {
        // With D = 1, each factor maps the white's cone response onto Y_w, so the adapted white is
        // equal in all channels; with D = 0, every factor is 1.
        e.d_rgb[i] = e.d * (vc.white[1] / rgb_w[i]) + (1.0 - e.d);
        e.inv_d_rgb[i] = 1.0 / e.d_rgb[i];
        adapted_w[i] = compress(e.d_rgb[i] * rgb_w[i], e.fl);
    }
    e.aw = achromatic(adapted_w[0], adapted_w[1], adapted_w[2], e.nbb);
    e.inverse_gain = (100.0 / e.fl) * std::pow(27.13, INV_042);
    const double base = 1.64 - std::pow(0.29, e.n);
    e.chroma_factor = std::pow(base, 0.73);
    e.chroma_factor_inv = std::pow(base, -0.73);
    return e;
}

const Cam16Env& module_env() {
    static const Cam16Env env = cam16_env(MODULE_VIEWING);
    return env;
}

Cam16 xyz_to_cam16(Triple xyz, const Cam16Env& env) {
    const Triple cone = to_cone(xyz);
    const double ra = compress(cone[0] * env.d_rgb[0], env.fl);
    const double ga = compress(cone[1] * env.d_rgb[1], env.fl);
    const double ba = compress(cone[2] * env.d_rgb[2], env.fl);
    const double a = ra + (ba - 12.0 * ga) / 11.0;
    const double b = ((ra + ga) - 2.0 * ba) / 9.0;
    const double h = std::atan2(b, a);
    const double et = (std::cos(h + 2.0) + 3.8) * 0.25;
    const double big_a = achromatic(ra, ga, ba, env.nbb);
    // J = 100 (A / A_w)^(c z) is built as the square of q, which chroma reuses; a white input
    // gives A = A_w, so q = 1 and J = 100.
    const double q = std::pow(big_a / env.aw, (env.vc.c * 0.5) * env.z);  // sqrt(J / 100)
    const double j = q * (q * 100.0);
    const double t = ((((ECC_SCALE * env.vc.nc) * env.nbb) * et) * std::sqrt(b * b + a * a)) /
                     (((ra + ga) + 1.05 * ba) + OFFSET_SUM);
    const double c = q * (std::pow(t, 0.9) * env.chroma_factor);
    return {j, c, reduce_degrees(h * RAD_TO_DEG), env.fl_root4 * c};
}

Triple srgb_to_cam16ucs(Rgb c) {
    const Triple xyz = srgb_to_xyz(c);
    const Cam16 cam = xyz_to_cam16({xyz[0] * 100.0, xyz[1] * 100.0, xyz[2] * 100.0}, module_env());
    // CAM16-UCS lightness J' = 1.7 J / (1 + 0.007 J): J = 100 gives 170 / 1.7 = 100, and the clamp
    // holds J' in [0, 100].
    const double j = clamp((cam.j * 1.7) / (cam.j * 0.007 + 1.0), 0.0, 100.0);
    const double m = std::fmax(std::log(cam.m * 0.0228 + 1.0) / 0.0228, 0.0);
    return {j, m, cam.h};
}

Rgb cam16ucs_to_srgb(Triple jmh) {
    const Cam16Env& env = module_env();
    // fmax also turns a NaN into 0.
    const double m = std::fmax((std::exp(jmh[1] * 0.0228) - 1.0) / 0.0228, 0.0);
    // Inverse of the J' formula, J = J' / (1.7 - 0.007 J'), so J' = 100 gives 100 / 1.0 = 100;
    // negative results become 0.
    const double j = std::fmax(jmh[0] / (jmh[0] * -0.007 + 1.7), 0.0);
    // Zero lightness is black whatever M and h are, and this return also skips the division by q =
    // 0 below.
    if (j == 0.0) return xyz_to_srgb({0.0, 0.0, 0.0});
    const double c = m / env.fl_root4;
    const double q = std::sqrt(j) * 0.1;
    // Wraps the hue into (-180, 180] before converting to radians: 190 gives 190 - 360 * 1 = -170,
    // while 180 stays 180.
    const double h = (jmh[2] - 360.0 * std::ceil((jmh[2] + 180.0) / 360.0 - 1.0)) * DEG_TO_RAD;
    const double cos_h = std::cos(h), sin_h = std::sin(h);
    const double t = std::pow((c / q) * env.chroma_factor_inv, 1.1111111111111112);
    const double et = (std::cos(h + 2.0) + 3.8) * 0.25;
    const double big_a = env.aw * std::pow(q, (2.0 / env.vc.c) / env.z);
    const double p2 = big_a / env.nbb;
    const double gamma = (t * ((p2 + OFFSET_SUM) * 23.0)) /
                         ((((ECC_SCALE * env.vc.nc) * env.nbb) * et) * 23.0 + (11.0 * cos_h + 108.0 * sin_h) * t);
    const double a = gamma * cos_h, b = gamma * sin_h;
    constexpr double K = 0.0007127583749109052;  // 1 / 1403
    // The three rows rebuild the offset-free post-adaptation responses from p2, a and b; expand
    // undoes the compression and inv_d_rgb undoes the per-channel adaptation.
    const double r = expand(((460.0 * p2 + 451.0 * a) + 288.0 * b) * K, env) * env.inv_d_rgb[0];
    const double g = expand(((460.0 * p2 - 891.0 * a) - 261.0 * b) * K, env) * env.inv_d_rgb[1];
    const double bl = expand(((460.0 * p2 - 220.0 * a) - 6300.0 * b) * K, env) * env.inv_d_rgb[2];
    const double y = ((0.3875265432361372 * r + 0.6214474419314753 * g) - 0.008973985167612518 * bl) / 100.0;
    const double x = ((1.862067855087233 * r - 1.011254630531685 * g) + 0.1491867754444518 * bl) / 100.0;
    const double z = ((-0.01584149884933386 * r - 0.03412293802851557 * g) + 1.04996443687785 * bl) / 100.0;
    return xyz_to_srgb({x, y, z});
}

double cam16ucs_distance(Rgb a, Rgb b) { return ucs_distance(srgb_to_cam16ucs(a), srgb_to_cam16ucs(b)); }

double ucs_distance(const Triple& u, const Triple& v) {
    // M and h are polar, so both colours are first turned into Cartesian a' and b'; a hue
    // difference then costs in proportion to colourfulness.
    const auto [a1, b1] = ucs_ab(u);
    const auto [a2, b2] = ucs_ab(v);
    const double dj = u[0] - v[0], da = a1 - a2, db = b1 - b2;
    return std::sqrt((dj * dj + da * da) + db * db);
}

}  // namespace tessivor_color::colorspace
