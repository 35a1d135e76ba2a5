/*
 * Parses a deficiency name and simulates how a colour looks under that deficiency. The colour is
 * decoded to linear light, multiplied by the matrix of its kind and encoded back to bytes.
 */
#include "color/cvd.hpp"

#include <array>

#include "base/format.hpp"
#include "color/fmath.hpp"

namespace tessivor_color::cvd {

namespace {

using Matrix = std::array<Triple, 3>;

// Rows R, G, B acting on linear (r, g, b), severity 1.0.
constexpr std::array<Matrix, 3> MACHADO = {{
    {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}},
    {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.01182, 0.04294, 0.968881}}},
    {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.3039}}},
}};

}  // namespace

tessivor_core::Result<CvdKind> parse_kind(std::string_view name) {
    if (name == "protanopia") return CvdKind::Protanopia;
    if (name == "deuteranopia") return CvdKind::Deuteranopia;
    if (name == "tritanopia") return CvdKind::Tritanopia;
    return tessivor_core::fail("unknown CVD kind " + tessivor_core::quoted(name));
}

Rgb simulate(Rgb c, CvdKind kind) {
    const Triple lin = colorspace::srgb_to_linear(c);
    // The enum values 0, 1 and 2 index MACHADO, so the matrices must stay in enum order.
    const Matrix& m = MACHADO[size_t(kind)];
    Triple out{};
    for (size_t i = 0; i < 3; ++i) out[i] = (m[i][0] * lin[0] + m[i][1] * lin[1]) + m[i][2] * lin[2];
    // Results outside [0, 1] are pinned by to_byte during encoding.
    return colorspace::encode_linear(out);
}

}  // namespace tessivor_color::cvd
