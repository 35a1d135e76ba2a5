// Seeded byte mutations and a time budget for the bounded fuzz runs: each
// driver takes the seconds to run and a seed, mutates its seed inputs until
// the time is spent and prints how many inputs it tried. A fault ends the
// process (under the sanitizers, with a report); finishing is a pass.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace fuzz {

class Mutator {
public:
    explicit Mutator(uint64_t seed) : rng_(seed) {}

    size_t below(size_t n) { return n == 0 ? 0 : size_t(rng_() % n); }

    // One to eight edits of a copy of the seed; `other` feeds splices.
    std::vector<uint8_t> mutate(const std::vector<uint8_t>& seed, const std::vector<uint8_t>& other) {
        std::vector<uint8_t> b = seed;
        static const uint32_t interesting[] = {0, 1, 0x7f, 0x80, 0xff, 0x7fff, 0x8000, 0xffff, 0x7fffffff,
                                               0x80000000, 0xffffffff};
        for (size_t edits = 1 + below(8); edits > 0; --edits) {
            switch (below(7)) {
                case 0:  // flip a bit
                    if (!b.empty()) b[below(b.size())] ^= uint8_t(1u << below(8));
                    break;
                case 1:  // a random byte
                    if (!b.empty()) b[below(b.size())] = uint8_t(rng_());
                    break;
                case 2: {  // a big-endian 16- or 32-bit boundary value
                    const uint32_t v = interesting[below(std::size(interesting))];
                    const size_t width = below(2) ? 4 : 2;
                    if (b.size() < width) break;
                    const size_t at = below(b.size() - width + 1);
                    for (size_t k = 0; k < width; ++k) b[at + k] = uint8_t(v >> (8 * (width - 1 - k)));
                    break;
                }
                case 3:  // truncate
                    b.resize(below(b.size() + 1));
                    break;
                case 4: {  // repeat a piece
                    if (b.empty()) break;
                    const size_t at = below(b.size()), len = below(std::min<size_t>(b.size() - at, 64) + 1);
                    b.insert(b.begin() + long(below(b.size() + 1)), b.begin() + long(at), b.begin() + long(at + len));
                    break;
                }
                case 5: {  // drop a piece
                    if (b.empty()) break;
                    const size_t at = below(b.size()), len = below(std::min<size_t>(b.size() - at, 64) + 1);
                    b.erase(b.begin() + long(at), b.begin() + long(at + len));
                    break;
                }
                case 6: {  // splice in a piece of the other input
                    if (other.empty()) break;
                    const size_t at = below(other.size()), len = below(std::min<size_t>(other.size() - at, 256) + 1);
                    b.insert(b.begin() + long(below(b.size() + 1)), other.begin() + long(at),
                             other.begin() + long(at + len));
                    break;
                }
            }
        }
        return b;
    }

private:
    std::mt19937_64 rng_;
};

// Reads "SECONDS SEED" from the command line (defaults 5 and 1).
struct Budget {
    double seconds = 5;
    uint64_t seed = 1;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    Budget(int argc, char** argv) {
        if (argc > 1) seconds = std::atof(argv[1]);
        if (argc > 2) seed = std::strtoull(argv[2], nullptr, 10);
    }
    bool left() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds;
    }
    void report(const char* name, size_t inputs) const {
        std::printf("%s: %zu inputs in %.1f s, seed %llu\n", name, inputs, seconds, (unsigned long long)seed);
    }
};

}  // namespace fuzz
