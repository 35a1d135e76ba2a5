/*
 * Converts between 8-bit sRGB and linear light, CIE XYZ, CIELAB, Oklab and Oklch. The linear value
 * of each byte comes from a table filled once on first use, and the forward paths run from bytes
 * to linear light, then through the target space's matrix and companding. Every way back builds
 * linear light and passes it to encode_linear, so encode_srgb and to_byte are the single place
 * where floats become bytes.
 */
#include "color/colorspace.hpp"

#include <cmath>

#include "base/numeric.hpp"
#include "color/fmath.hpp"

namespace tessivor_color::colorspace {

namespace {

// decode_srgb of every byte, computed once: a byte has only 256 values.
struct DecodeTable {
    std::array<double, 256> value{};
    // Fills all 256 entries with the piecewise sRGB decoding curve: a linear segment up to
    // 0.04045, then the 2.4 power of an fma offset and scale.
    DecodeTable() {
        for (int k = 0; k < 256; ++k) {
            const double x = double(k) / 255.0;
            value[size_t(k)] = x <= 0.04045 ? x * 0.07739938080495357
                                            : std::pow(std::fma(x, 0.9478672985781991, 0.05213270142180095), 2.4);
        }
    }
};

Triple decode(Rgb c) { return {decode_srgb(c[0]), decode_srgb(c[1]), decode_srgb(c[2])}; }

// CIELAB's companding function and its inverse.
double lab_f(double t) {
    return t > 0.008856451679035631 ? std::cbrt(t) : t * 7.787037037037037 + 0.13793103448275862;
}
double lab_f_inv(double f) {
    return f > 0.20689655172413793 ? f * (f * f) : (f - 0.13793103448275862) * 0.12841854934601665;
}

}  // namespace

double decode_srgb(uint8_t k) {
    // As a function-local static, the table is built once on the first call, and the language
    // makes that initialisation thread-safe.
    static const DecodeTable table;
    return table.value[k];
}

double encode_srgb(double v) {
    // Values at or below the threshold, negatives included, take the linear segment and stay
    // negative for to_byte to clamp; above it, a 1 / 2.4 power is used.
    if (v <= 0.0031308) return v * 12.92;
    return std::pow(v, 0.4166666666666667) * 1.055 + -0.055;
}

// Out-of-range encoded values are pinned to 0 or 255 before rounding.
uint8_t to_byte(double e) { return tessivor_core::round_u8(clamp(e, 0.0, 1.0) * 255.0); }

Triple srgb_to_linear(Rgb c) {
    const Triple lin = decode(c);
    return {clamp(lin[0], 0.0, 1.0), clamp(lin[1], 0.0, 1.0), clamp(lin[2], 0.0, 1.0)};
}

Rgb encode_linear(Triple lin) {
    return {to_byte(encode_srgb(lin[0])), to_byte(encode_srgb(lin[1])), to_byte(encode_srgb(lin[2]))};
}

Rgb linear_to_srgb(Triple lin) { return encode_linear(lin); }

Triple linear_to_xyz(Triple c) {
    const auto [r, g, b] = c;
    return {(0.4124564 * r + 0.3575761 * g) + 0.1804375 * b,
            (0.2126729 * r + 0.7151522 * g) + 0.072175 * b,
            (0.0193339 * r + 0.119192 * g) + 0.9503041 * b};
}

Triple xyz_to_linear(Triple c) {
    const auto [x, y, z] = c;
    return {(3.2404542 * x - 1.5371385 * y) - 0.4985314 * z,
            (-0.969266 * x + 1.8760108 * y) + 0.041556 * z,
            (0.0556434 * x - 0.2040259 * y) + 1.0572252 * z};
}

Triple srgb_to_xyz(Rgb c) {
    const Triple xyz = linear_to_xyz(decode(c));
    // The Y row sums to 1.0000001: the clamp makes white exactly the white point.
    return {clamp(xyz[0], 0.0, WHITE_XYZ[0]), clamp(xyz[1], 0.0, WHITE_XYZ[1]), clamp(xyz[2], 0.0, WHITE_XYZ[2])};
}

// No clamp here: out-of-gamut XYZ is only pinned later, in to_byte.
Rgb xyz_to_srgb(Triple xyz) { return encode_linear(xyz_to_linear(xyz)); }

Triple srgb_to_lab(Rgb c) {
    // Unlike srgb_to_xyz, this uses unclamped XYZ; Y needs no division because the white's Y is 1.
    const Triple xyz = linear_to_xyz(decode(c));
    const double fx = lab_f(xyz[0] / WHITE_XYZ[0]);
    const double fy = lab_f(xyz[1]);
    const double fz = lab_f(xyz[2] / WHITE_XYZ[2]);
    return {clamp(fy * 116.0 - 16.0, 0.0, 100.0), clamp((fx - fy) * 500.0, -128.0, 127.0),
            clamp((fy - fz) * 200.0, -128.0, 127.0)};
}

Rgb lab_to_srgb(Triple lab) {
    // The multipliers undo the scalings by 116, 500 and 200 in srgb_to_lab.
    const double fy = (lab[0] + 16.0) * 0.008620689655172414;
    const double fx = fy + lab[1] * 0.002;
    const double fz = fy - lab[2] * 0.005;
    return xyz_to_srgb({lab_f_inv(fx) * WHITE_XYZ[0], lab_f_inv(fy), lab_f_inv(fz) * WHITE_XYZ[2]});
}

Triple srgb_to_oklab(Rgb c) {
    const auto [r, g, b] = decode(c);
    // Works on unclamped linear light; each LMS response is cube-rooted before the second matrix.
    const double l = std::cbrt((0.4122214708 * r + 0.5363325363 * g) + 0.0514459929 * b);
    const double m = std::cbrt((0.2119034982 * r + 0.6806995451 * g) + 0.1073969566 * b);
    const double s = std::cbrt((0.0883024619 * r + 0.2817188376 * g) + 0.6299787005 * b);
    // Only L is clamped, to [0, 1]; a and b keep their sign and range.
    return {clamp((0.2104542553 * l + 0.793617785 * m) - 0.0040720468 * s, 0.0, 1.0),
            (1.9779984951 * l - 2.428592205 * m) + 0.4505937099 * s,
            (0.0259040371 * l + 0.7827717662 * m) - 0.808675766 * s};
}

Rgb oklab_to_srgb(Triple lab) {
    const auto [L, a, b] = lab;
    const double lh = (L + 0.3963377774 * a) + 0.2158037573 * b;
    const double mh = (L - 0.1055613458 * a) - 0.0638541728 * b;
    const double sh = (L - 0.0894841775 * a) - 1.291485548 * b;
    // Cubing undoes the cube roots of srgb_to_oklab; the result is not clamped until to_byte.
    const double l = lh * (lh * lh), m = mh * (mh * mh), s = sh * (sh * sh);
    return encode_linear({(4.0767416621 * l - 3.3077115913 * m) + 0.2309699292 * s,
                          (-1.2684380046 * l + 2.6097574011 * m) - 0.3413193965 * s,
                          (-0.0041960863 * l - 0.7034186147 * m) + 1.707614701 * s});
}

Triple srgb_to_oklch(Rgb c) {
    const auto [L, a, b] = srgb_to_oklab(c);
    const double chroma = std::fmax(std::hypot(a, b), 0.0);
    // atan2 of the negated components shifted by pi lies in [0, 2 pi].
    const double h = (std::atan2(-b, -a) + 3.141592653589793) * 57.29577951308232;
    return {L, chroma, reduce_degrees(h)};
}

Rgb oklch_to_srgb(Triple lch) {
    const double h = lch[2] * 0.017453292519943295;
    const double chroma = std::fmax(lch[1], 0.0);  // fmax also takes a NaN chroma as 0
    return oklab_to_srgb({lch[0], chroma * std::cos(h), chroma * std::sin(h)});
}

}  // namespace tessivor_color::colorspace
