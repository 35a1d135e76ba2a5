// NeuQuant: a self-organising network of 256 colours trained on a sample of
// an image's RGBA pixels, then searched for the nearest colour of each pixel.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tessivor_codec {

class NeuQuant {
public:
    static constexpr int NETSIZE = 256;

    // Trains the network on `rgba` (4 bytes per pixel, at least one pixel);
    // sample_factor 1 learns from every pixel, 10 from every tenth.
    NeuQuant(std::span<const uint8_t> rgba, int sample_factor);

    // The trained colours as RGB triples, in network order (NETSIZE entries).
    std::vector<uint8_t> palette() const;

    // The network index of the colour nearest to (r, g, b, a).
    uint8_t index_of(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const;

private:
    using Neuron = std::array<int32_t, 4>;  // r, g, b, a

    void learn(std::span<const uint8_t> rgba, int sample_factor);
    int contest(const Neuron& px);
    void alter_single(int alpha, int i, const Neuron& px);
    void alter_neighbours(int rad, int i, const Neuron& px);
    void build_index();

    // The network's colours by channel (r, g, b, a), so that the distance to
    // all neurons vectorises; biased while learning, 0..255 after.
    std::array<std::array<int32_t, NETSIZE>, 4> network_{};
    std::array<int32_t, NETSIZE> bias_{};
    std::array<int32_t, NETSIZE> freq_{};
    std::vector<int32_t> radpower_;
    // After training: the network sorted by green, each entry's original index,
    // and the first sorted position to try for each green value.
    std::array<Neuron, NETSIZE> sorted_{};
    std::array<uint8_t, NETSIZE> sorted_index_{};
    std::array<int32_t, 256> green_start_{};
};

}  // namespace tessivor_codec
