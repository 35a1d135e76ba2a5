/*
 * Tests the affine map (a, b, c, d, e, f), which takes (x, y) to (a·x + c·y + e, b·x + d·y + f):
 * its inverse, composition, exact identity tests, stretch measures and a stack of group matrices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/transform.hpp"

using namespace tessivor_core;

namespace {

// A rotation by `angle` after an axis scale (sx, sy), then a move: its
// stretches are |sx| and |sy| whatever the angle.
Transform rotated_scale(double sx, double sy, double angle, double e, double f) {
    const double c = std::cos(angle), s = std::sin(angle);
    // The x axis goes to (c·sx, s·sx) and the y axis to (−s·sy, c·sy), orthogonal columns of
    // lengths |sx| and |sy|.
    return {c * sx, s * sx, -s * sy, c * sy, e, f};
}

void expect_near(const Transform& t, const Transform& u, double tol) {
    EXPECT_NEAR(t.a, u.a, tol);
    EXPECT_NEAR(t.b, u.b, tol);
    EXPECT_NEAR(t.c, u.c, tol);
    EXPECT_NEAR(t.d, u.d, tol);
    EXPECT_NEAR(t.e, u.e, tol);
    EXPECT_NEAR(t.f, u.f, tol);
}

}  // namespace

TEST(Transform, InverseUndoesTheMapOnBothSides) {
    for (const Transform& t : {Transform{2, 0, 0, 4, 10, -3}, rotated_scale(3, 0.5, 0.7, -12, 40),
                               Transform{1, 2, 3, 4, 5, 6}, Transform{0, -1, 1, 0, 7, 9}}) {
        const auto inv = t.inverse();
        ASSERT_TRUE(inv);
        expect_near(concat(t, *inv), Transform{}, 1e-12);
        expect_near(concat(*inv, t), Transform{}, 1e-12);
        const Point p{3.25, -8.5};
        const Point back = inv->apply(t.apply(p));
        EXPECT_NEAR(back.x, p.x, 1e-12);
        EXPECT_NEAR(back.y, p.y, 1e-12);
    }
}

TEST(Transform, NoInverseForSingularOrOverflowingMaps) {
    EXPECT_FALSE((Transform{1, 2, 2, 4, 0, 0}.inverse()));      // rank 1
    EXPECT_FALSE((Transform{0, 0, 0, 0, 5, 5}.inverse()));      // everything to one point
    EXPECT_FALSE((Transform{NAN, 0, 0, 1, 0, 0}.inverse()));
    EXPECT_FALSE((Transform{INFINITY, 0, 0, 1, 0, 0}.inverse()));
    EXPECT_FALSE((Transform{1e-200, 0, 0, 1e-200, 0, 0}.inverse()));  // the determinant underflows
    EXPECT_TRUE((Transform{1e-300, 0, 0, 1, 1, 0}.inverse()));        // a scale of 1e300 back is fine...
    EXPECT_FALSE((Transform{1e-300, 0, 0, 1, 1e10, 0}.inverse()));    // ...unless the move back overflows
}

TEST(Transform, TranslatedIsTheMapAfterAMove) {
    const Transform t = rotated_scale(2, 3, 0.3, 5, 7);
    // Moving by (4, −6) before t keeps the linear part and adds the mapped offset to e and f.
    const Transform m = t.translated(4, -6);
    expect_near(m, concat(t, Transform{1, 0, 0, 1, 4, -6}), 1e-12);
    EXPECT_EQ(m.a, t.a);
    EXPECT_EQ(m.d, t.d);
    // the offset's image joins the translation, in that order
    EXPECT_EQ(m.e, t.e + t.a * 4 + t.c * -6);
}

TEST(Transform, ConcatAppliesTheInnerMapFirst) {
    const Transform outer{2, 0, 0, 2, 100, 0}, inner{1, 0, 0, 1, 5, 5};
    const Point p = concat(outer, inner).apply({1, 1});
    // The inner map moves (1, 1) to (6, 6); the outer one doubles that and adds 100 in x, giving
    // (112, 12).
    EXPECT_EQ(p, (Point{112, 12}));
}

TEST(Transform, IdentityTestsAreExact) {
    EXPECT_TRUE(Transform{}.is_identity());
    // No tolerance is used: an offset of 1e-300 is not the identity, and NaN compares unequal.
    EXPECT_FALSE((Transform{1, 0, 0, 1, 0, 1e-300}.is_identity()));
    EXPECT_FALSE((Transform{1, 0, 0, 1, NAN, 0}.is_identity()));
    EXPECT_TRUE((Transform{1, 0, 0, 1, 3, 4}.is_translation()));
    EXPECT_TRUE((Transform{1, -0.0, 0, 1, 0, 0}.is_identity()));  // -0 equals 0
    EXPECT_FALSE((Transform{1, 0, 0, -1, 0, 0}.is_translation()));
}

TEST(Transform, ScaleMeasures) {
    struct Case {
        double sx, sy, angle;
    };
    for (const Case c : {Case{3, 2, 0}, Case{3, 2, 0.9}, Case{0.5, -4, 2.1}, Case{1, 1, std::numbers::pi / 4}}) {
        const Transform t = rotated_scale(c.sx, c.sy, c.angle, 11, -13);
        const double big = std::max(std::abs(c.sx), std::abs(c.sy)), small = std::min(std::abs(c.sx), std::abs(c.sy));
        // max_stretch is the larger of |sx| and |sy|, area_scale their geometric mean and
        // frobenius their hypot, whatever the angle.
        EXPECT_NEAR(t.max_stretch(), big, 1e-12 * big);
        EXPECT_NEAR(t.area_scale(), std::sqrt(big * small), 1e-12 * big);
        EXPECT_NEAR(t.frobenius(), std::hypot(big, small), 1e-12 * big);
        EXPECT_NEAR(std::abs(t.det()), big * small, 1e-12 * big * big);
        // the farthest a unit vector moves in y, sampled round the circle
        double rows = 0;
        for (int k = 0; k < 3600; ++k) {
            const double a = k * std::numbers::pi / 1800;
            rows = std::max(rows, std::abs(t.linear({std::cos(a), std::sin(a)}).y));
        }
        // row_stretch is checked against 3600 samples a tenth of a degree apart, so only to 1e-5.
        EXPECT_NEAR(t.row_stretch(), rows, 1e-5 * big);
        const auto [w, h] = t.side_lengths(10, 5);
        // side_lengths gives the images of the sides 10 and 5 along the axes, each scaled by its
        // own axis factor.
        EXPECT_NEAR(w, 10 * std::abs(c.sx), 1e-12 * big * 10);
        EXPECT_NEAR(h, 5 * std::abs(c.sy), 1e-12 * big * 5);
    }
    // A map with no linear part gives 0.
    EXPECT_EQ((Transform{0, 0, 0, 0, 1, 1}.max_stretch()), 0);
    EXPECT_EQ((Transform{0, 0, 0, 0, 1, 1}.area_scale()), 0);
}

TEST(Transform, StackComposesGroupMatrices) {
    TransformStack s(Transform{2, 0, 0, 2, 0, 0});
    s.push({1, 0, 0, 1, 10, 0});
    s.push({0, 1, -1, 0, 0, 0});
    // (1, 0) turns to (0, 1), moves to (10, 1) and doubles to (20, 2).
    EXPECT_EQ(s.top().apply({1, 0}), (Point{20, 2}));
    s.pop();
    // After one pop, (1, 0) moves to (11, 0) and doubles to (22, 0).
    EXPECT_EQ(s.top().apply({1, 0}), (Point{22, 0}));
    s.pop();
    EXPECT_EQ(s.top(), (Transform{2, 0, 0, 2, 0, 0}));
}
