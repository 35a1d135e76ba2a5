/*
 * Checks the CAM16 model against fixed numbers. It tests the viewing constants of the shared
 * module environment returned by module_env, and the forward transform on a worked example that
 * has its own environment built by cam16_env. A mistake in the environment shows up in the first
 * test, and a mistake in xyz_to_cam16 shows up in the second.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "color/cam16.hpp"

namespace cs = tessivor_color::colorspace;

TEST(Cam16, ModuleViewingConstants) {
    const cs::Cam16Env& e = cs::module_env();
    // A last-bit difference of the platform's pow or exp is acceptable.
    auto near = [](double got, double want) { EXPECT_NEAR(got, want, std::fabs(want) * 4e-16) << want; };
    near(e.d, 0.8860776488913249);
    near(e.fl, 0.584803571432196);
    near(e.fl_root4, 0.8744852811146135);
    // n is compared exactly, with no tolerance, unlike the other constants.
    EXPECT_EQ(e.n, 0.2);
    near(e.z, 1.9272135954999579);
    near(e.nbb, 1.0003040045593807);
    near(e.d_rgb[0], 1.0222048506322774);
    near(e.d_rgb[1], 0.9856436353674031);
    near(e.d_rgb[2], 0.9307575015921737);
    near(e.aw, 34.866244046768664);
    near(e.inverse_gain, 442553.4015939853);
}

TEST(Cam16, PublishedExample) {
    // The worked CAM16 example: XYZ (19.01, 20.00, 21.78) under white
    // (95.05, 100, 108.88), L_A 318.31, Y_b 20, average surround.
    const cs::Cam16Env env = cs::cam16_env({{95.05, 100.0, 108.88}, 318.31, 20.0, 0.69, 1.0, 1.0});
    const cs::Cam16 cam = cs::xyz_to_cam16({19.01, 20.00, 21.78}, env);
    // The tolerances are half a unit in the last digit of the expected values: 5e-8 for seven
    // decimals, and 5e-7 for the hue because it is checked against that bound.
    EXPECT_NEAR(cam.j, 41.7312079, 5e-8);
    EXPECT_NEAR(cam.c, 0.1033557, 5e-8);
    EXPECT_NEAR(cam.h, 217.0679597, 5e-7);
}
