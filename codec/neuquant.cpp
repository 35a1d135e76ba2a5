#include "codec/neuquant.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace tessivor_codec {

namespace {

// The constants of the published network: colours carry NETBIASSHIFT extra
// bits while learning; frequencies and biases are fixed-point.
constexpr int NCYCLES = 100;  // learning rate and radius shrink this many times
constexpr int NETBIASSHIFT = 4;
constexpr int INTBIASSHIFT = 16;
constexpr int INTBIAS = 1 << INTBIASSHIFT;
constexpr int GAMMASHIFT = 10;
constexpr int BETASHIFT = 10;
constexpr int BETA = INTBIAS >> BETASHIFT;
constexpr int BETAGAMMA = INTBIAS << (GAMMASHIFT - BETASHIFT);
constexpr int INITRAD = NeuQuant::NETSIZE >> 3;
constexpr int RADIUSBIASSHIFT = 6;
constexpr int INITRADIUS = INITRAD << RADIUSBIASSHIFT;
constexpr int RADIUSDEC = 30;
constexpr int ALPHABIASSHIFT = 10;
constexpr int INITALPHA = 1 << ALPHABIASSHIFT;
constexpr int RADBIASSHIFT = 8;
constexpr int RADBIAS = 1 << RADBIASSHIFT;
constexpr int ALPHARADBIAS = 1 << (ALPHABIASSHIFT + RADBIASSHIFT);
// Sampling walks the pixels in steps of a prime that does not divide their
// count, so every pixel can be reached.
constexpr size_t PRIMES[4] = {499, 491, 487, 503};

// Moves v towards target by the fraction num / den (truncating, as the
// published integer arithmetic does).
inline int32_t pull(int32_t v, int32_t target, int64_t num, int64_t den) {
    return int32_t(v - (num * (v - target)) / den);
}

}  // namespace

NeuQuant::NeuQuant(std::span<const uint8_t> rgba, int sample_factor) {
    for (int i = 0; i < NETSIZE; ++i) {
        // A grey ramp, opaque: pictures are mostly opaque.
        const int32_t grey = (i << (NETBIASSHIFT + 8)) / NETSIZE;
        network_[0][i] = network_[1][i] = network_[2][i] = grey;
        network_[3][i] = 255 << NETBIASSHIFT;
        freq_[i] = INTBIAS / NETSIZE;
        bias_[i] = 0;
    }
    learn(rgba, std::max(sample_factor, 1));
    for (auto& channel : network_)
        for (auto& c : channel) c = std::clamp((c + (1 << (NETBIASSHIFT - 1))) >> NETBIASSHIFT, 0, 255);
    build_index();
}

// Finds the closest neuron, and returns the one that wins once each neuron's
// bias against frequent winners is counted; ages every frequency and bias.
// Each distance is searched as distance * 256 + index, so that a plain
// minimum gives the neuron, ties to the lowest index; separate passes over
// the neurons, so that each one vectorises.
int NeuQuant::contest(const Neuron& px) {
    std::array<int32_t, NETSIZE> key, biaskey;
    for (int32_t i = 0; i < NETSIZE; ++i) {
        const int32_t dist = std::abs(network_[0][i] - px[0]) + std::abs(network_[1][i] - px[1]) +
                             std::abs(network_[2][i] - px[2]) + std::abs(network_[3][i] - px[3]);
        key[i] = dist * NETSIZE + i;
        biaskey[i] = (dist - (bias_[i] >> (INTBIASSHIFT - NETBIASSHIFT))) * NETSIZE + i;
    }
    int32_t best = INT32_MAX, bestbias = INT32_MAX;
    for (int i = 0; i < NETSIZE; ++i) best = std::min(best, key[i]), bestbias = std::min(bestbias, biaskey[i]);
    for (int i = 0; i < NETSIZE; ++i) {
        const int32_t betafreq = freq_[i] >> BETASHIFT;
        freq_[i] -= betafreq;
        bias_[i] += betafreq << GAMMASHIFT;
    }
    const int bestpos = best & (NETSIZE - 1);
    freq_[bestpos] += BETA;
    bias_[bestpos] -= BETAGAMMA;
    return bestbias & (NETSIZE - 1);
}

void NeuQuant::alter_single(int alpha, int i, const Neuron& px) {
    for (int c = 0; c < 4; ++c) network_[c][i] = pull(network_[c][i], px[c], alpha, INITALPHA);
}

void NeuQuant::alter_neighbours(int rad, int i, const Neuron& px) {
    const int lo = std::max(i - rad, -1), hi = std::min(i + rad, NETSIZE);
    int j = i + 1, k = i - 1, q = 0;
    while (j < hi || k > lo) {
        const int32_t a = radpower_[++q];
        if (j < hi) {
            for (int c = 0; c < 4; ++c) network_[c][j] = pull(network_[c][j], px[c], a, ALPHARADBIAS);
            ++j;
        }
        if (k > lo) {
            for (int c = 0; c < 4; ++c) network_[c][k] = pull(network_[c][k], px[c], a, ALPHARADBIAS);
            --k;
        }
    }
}

void NeuQuant::learn(std::span<const uint8_t> rgba, int sample_factor) {
    const size_t pixels = rgba.size() / 4;
    if (pixels == 0) return;
    const int alphadec = 30 + (sample_factor - 1) / 3;
    const size_t samples = pixels / size_t(sample_factor);
    // The learning rate and radius shrink every `delta` samples; at least
    // every sample, since a small image has fewer samples than cycles.
    const size_t delta = std::max<size_t>(samples / NCYCLES, 1);
    int alpha = INITALPHA;
    int radius = INITRADIUS;
    radpower_.assign(INITRAD + 1, 0);
    auto set_radius = [&]() -> int {
        int rad = radius >> RADIUSBIASSHIFT;
        if (rad <= 1) rad = 0;
        for (int i = 0; i < rad; ++i)
            radpower_[i] = int32_t(int64_t(alpha) * (((int64_t(rad) * rad - int64_t(i) * i) * RADBIAS) / (int64_t(rad) * rad)));
        return rad;
    };
    int rad = set_radius();
    // The first prime that does not divide the pixel count (so the walk
    // reaches every pixel); the walk wraps round by the remainder, since in
    // an image smaller than the step one subtraction would not bring it back.
    size_t step = PRIMES[3];
    for (size_t p : PRIMES)
        if (pixels % p != 0) {
            step = p;
            break;
        }
    size_t pos = 0;
    for (size_t i = 0; i < samples;) {
        const uint8_t* p = rgba.data() + pos * 4;
        const Neuron px = {int32_t(p[0]) << NETBIASSHIFT, int32_t(p[1]) << NETBIASSHIFT, int32_t(p[2]) << NETBIASSHIFT,
                           int32_t(p[3]) << NETBIASSHIFT};
        const int j = contest(px);
        alter_single(alpha, j, px);
        if (rad) alter_neighbours(rad, j, px);
        pos = (pos + step) % pixels;
        ++i;
        if (i % delta == 0) {
            alpha -= alpha / alphadec;
            radius -= radius / RADIUSDEC;
            rad = set_radius();
        }
    }
}

// Sorts the network by green and records where each green value's search starts.
void NeuQuant::build_index() {
    std::array<uint8_t, NETSIZE> order;
    for (int i = 0; i < NETSIZE; ++i) order[i] = uint8_t(i);
    std::stable_sort(order.begin(), order.end(), [&](uint8_t x, uint8_t y) { return network_[1][x] < network_[1][y]; });
    for (int i = 0; i < NETSIZE; ++i) {
        const int n = order[i];
        sorted_[i] = {network_[0][n], network_[1][n], network_[2][n], network_[3][n]};
        sorted_index_[i] = uint8_t(n);
    }
    int previous = 0, start = 0;
    for (int i = 0; i < NETSIZE; ++i) {
        const int g = sorted_[i][1];
        if (g != previous) {
            green_start_[previous] = (start + i) >> 1;
            for (int v = previous + 1; v < g; ++v) green_start_[v] = i;
            previous = g;
            start = i;
        }
    }
    green_start_[previous] = (start + NETSIZE - 1) >> 1;
    for (int v = previous + 1; v < 256; ++v) green_start_[v] = NETSIZE - 1;
}

std::vector<uint8_t> NeuQuant::palette() const {
    std::vector<uint8_t> out;
    out.reserve(NETSIZE * 3);
    for (int i = 0; i < NETSIZE; ++i)
        out.insert(out.end(), {uint8_t(network_[0][i]), uint8_t(network_[1][i]), uint8_t(network_[2][i])});
    return out;
}

// Searches outwards from the pixel's green value in both directions, stopping
// each way once the green difference alone exceeds the best distance.
uint8_t NeuQuant::index_of(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const {
    int bestd = INT_MAX, best = 0;
    int i = green_start_[g], j = i - 1;
    auto consider = [&](int at, int green_dist) {
        const Neuron& n = sorted_[at];
        int dist = std::abs(green_dist) + std::abs(n[0] - r);
        if (dist >= bestd) return;
        dist += std::abs(n[2] - b);
        if (dist >= bestd) return;
        dist += std::abs(n[3] - a);
        if (dist < bestd) bestd = dist, best = sorted_index_[at];
    };
    while (i < NETSIZE || j >= 0) {
        if (i < NETSIZE) {
            const int dist = sorted_[i][1] - g;
            if (dist >= bestd) {
                i = NETSIZE;
            } else {
                consider(i, dist);
                ++i;
            }
        }
        if (j >= 0) {
            const int dist = g - sorted_[j][1];
            if (dist >= bestd) {
                j = -1;
            } else {
                consider(j, dist);
                --j;
            }
        }
    }
    return uint8_t(best);
}

}  // namespace tessivor_codec
