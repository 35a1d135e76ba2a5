// Every 8-bit colour must come back unchanged from every float space.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "base/pool.hpp"
#include "color/cam16.hpp"
#include "color/colorspace.hpp"

namespace cs = tessivor_color::colorspace;
using tessivor_color::Rgb;

namespace {

// Runs a round trip over all 2^24 colours (in parallel by red channel) and
// reports the first few that do not come back.
void expect_all_survive(const std::function<Rgb(Rgb)>& round_trip) {
    std::atomic<int> failures{0};
    std::atomic<uint32_t> first{0xffffffff};
    tessivor_core::pool::for_each(256, [&](size_t r) {
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const Rgb c = {uint8_t(r), uint8_t(g), uint8_t(b)};
                if (round_trip(c) != c) {
                    failures.fetch_add(1);
                    first.store(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
                }
            }
    });
    EXPECT_EQ(failures.load(), 0) << "e.g. colour 0x" << std::hex << first.load();
}

}  // namespace

TEST(ColorRoundTrip, Linear) {
    expect_all_survive([](Rgb c) { return cs::linear_to_srgb(cs::srgb_to_linear(c)); });
}
TEST(ColorRoundTrip, Xyz) {
    expect_all_survive([](Rgb c) { return cs::xyz_to_srgb(cs::srgb_to_xyz(c)); });
}
TEST(ColorRoundTrip, Lab) {
    expect_all_survive([](Rgb c) { return cs::lab_to_srgb(cs::srgb_to_lab(c)); });
}
TEST(ColorRoundTrip, Oklab) {
    expect_all_survive([](Rgb c) { return cs::oklab_to_srgb(cs::srgb_to_oklab(c)); });
}
TEST(ColorRoundTrip, Oklch) {
    expect_all_survive([](Rgb c) { return cs::oklch_to_srgb(cs::srgb_to_oklch(c)); });
}
TEST(ColorRoundTrip, Cam16Ucs) {
    expect_all_survive([](Rgb c) { return cs::cam16ucs_to_srgb(cs::srgb_to_cam16ucs(c)); });
}
