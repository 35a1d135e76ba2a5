// CAM16 colour appearance and its uniform colour space CAM16-UCS (Jmh form:
// lightness J', colourfulness M', hue in degrees), under viewing conditions
// that are fixed for the module but kept as a parameter of the model so that
// it can be checked against published examples.
#pragma once

#include "color/colorspace.hpp"

namespace tessivor_color::colorspace {

struct ViewingConditions {
    Triple white;               // XYZ of the white, Y_w = 100 scale
    double adapting_luminance;  // L_A, cd/m^2
    double background;          // Y_b, same scale as the white
    double c, f, nc;            // surround: impact, adaptation factor F, chromatic induction N_c
};

// D65, L_A = 40, Y_b = 20, average surround, illuminant not discounted.
inline constexpr ViewingConditions MODULE_VIEWING = {{95.047, 100.0, 108.883}, 40.0, 20.0, 0.69, 1.0, 1.0};

// Everything the model derives from the viewing conditions.
struct Cam16Env {
    ViewingConditions vc;
    double d;             // degree of adaptation
    double fl;            // luminance-level adaptation F_L
    double fl_root4;      // F_L^0.25
    double n, z, nbb;     // N_bb = N_cb
    Triple d_rgb;         // per-channel adaptation factors
    Triple inv_d_rgb;     // their reciprocals
    double aw;            // achromatic response of the white
    double inverse_gain;  // (100 / F_L) * 27.13^(1/0.42)
    double chroma_factor;  // (1.64 - 0.29^n)^0.73
    double chroma_factor_inv;  // (1.64 - 0.29^n)^-0.73
};

Cam16Env cam16_env(const ViewingConditions& vc);
const Cam16Env& module_env();  // of MODULE_VIEWING, computed once

// Appearance correlates of one colour.
struct Cam16 {
    double j;      // lightness
    double c;      // chroma
    double h;      // hue angle, degrees in [0, 360)
    double m;      // colourfulness
};

// XYZ on the scale of the white (Y_w = 100) to CAM16.
Cam16 xyz_to_cam16(Triple xyz, const Cam16Env& env);

Triple srgb_to_cam16ucs(Rgb c);
Rgb cam16ucs_to_srgb(Triple jmh);

// Euclidean distance of two colours in CAM16-UCS.
double cam16ucs_distance(Rgb a, Rgb b);
// The same distance of two colours already in CAM16-UCS (Jmh form).
double ucs_distance(const Triple& u, const Triple& v);

}  // namespace tessivor_color::colorspace
