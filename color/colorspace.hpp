// Colour spaces of 8-bit sRGB colours: the sRGB transfer functions, the one
// float-to-byte conversion, CIE XYZ (D65), CIELAB, Oklab, Oklch and CAM16-UCS.
// Every path from a float colour back to bytes ends in encode_srgb + to_byte,
// so a colour comes out bit for bit the same whichever function made it.
// All functions are pure and allocate nothing.
#pragma once

#include <array>
#include <cstdint>

namespace tessivor_color {

using Rgb = std::array<uint8_t, 3>;        // gamma-encoded sRGB bytes r, g, b
using Triple = std::array<double, 3>;      // three components of a float space

namespace colorspace {

// D65 reference white of XYZ and CIELAB (Y = 1).
inline constexpr Triple WHITE_XYZ = {0.95047, 1.0, 1.08883};

// One channel byte to linear light in [0, 1].
double decode_srgb(uint8_t k);
// Linear light to the encoded value; not clamped, NaN stays NaN.
double encode_srgb(double v);
// Encoded value to a byte: clamp to [0, 1], scale, round half away from zero;
// NaN gives 0.
uint8_t to_byte(double e);

// Linear light (each channel clamped to [0, 1]) and back.
Triple srgb_to_linear(Rgb c);
Rgb linear_to_srgb(Triple lin);

// Linear sRGB to XYZ, unclamped; the rows of the matrix in their fixed order.
Triple linear_to_xyz(Triple lin);
// XYZ to linear sRGB, unclamped.
Triple xyz_to_linear(Triple xyz);
// Linear light to bytes: encode_srgb and to_byte per channel.
Rgb encode_linear(Triple lin);

Triple srgb_to_xyz(Rgb c);  // clamped to the white
Rgb xyz_to_srgb(Triple xyz);

Triple srgb_to_lab(Rgb c);
Rgb lab_to_srgb(Triple lab);

Triple srgb_to_oklab(Rgb c);
Rgb oklab_to_srgb(Triple lab);

Triple srgb_to_oklch(Rgb c);
Rgb oklch_to_srgb(Triple lch);

}  // namespace colorspace
}  // namespace tessivor_color
