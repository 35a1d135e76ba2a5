/*
 * Checks the plot scales: parsing a scale name with an optional symlog threshold, the transform
 * each kind applies with NaN outside its domain, and the finiteness test. It then checks
 * ColorMapper, which turns a value into a lookup-table entry through a scale, clamping to the
 * table ends and rejecting values it cannot place, and device_point, which maps a data point
 * through two scales and an affine step. Failures inside the mapper surface as InternalError with
 * the table length and offending byte index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plot/scale.hpp"

using tessivor_core::ColorMapper;
using tessivor_core::InternalError;
using tessivor_core::ScaleFn;
using Kind = ScaleFn::Kind;

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();
}  // namespace

TEST(ScaleParse, NamesAndSymlogThresholds) {
    struct Case {
        const char* name;
        Kind kind;
        double linthresh;
    };
    // Names match exactly and case-sensitively, and anything unknown parses as Linear. A symlog
    // threshold must fill the rest of the string as a finite, positive decimal with at most one
    // sign; spaces, hex, a second colon, overflow or underflow to zero all fall back to 1.0, while
    // the subnormal 1e-310 is kept.
    const Case cases[] = {
        {"linear", Kind::Linear, 1.0},   {"log", Kind::Log, 1.0},
        {"logit", Kind::Logit, 1.0},     {"symlog", Kind::SymLog, 1.0},
        {"symlog:0.5", Kind::SymLog, 0.5}, {"symlog:+0.5", Kind::SymLog, 0.5},
        {"symlog:2e1", Kind::SymLog, 20.0}, {"symlog:.25", Kind::SymLog, 0.25},
        {"symlog:3.", Kind::SymLog, 3.0},  {"symlog:1E-3", Kind::SymLog, 0.001},
        {"symlog:", Kind::SymLog, 1.0},   {"symlog:-2", Kind::SymLog, 1.0},
        {"symlog:0", Kind::SymLog, 1.0},  {"symlog:abc", Kind::SymLog, 1.0},
        {"symlog:inf", Kind::SymLog, 1.0}, {"symlog:nan", Kind::SymLog, 1.0},
        {"symlog:1:2", Kind::SymLog, 1.0}, {"symlog: 0.5", Kind::SymLog, 1.0},
        {"symlog:0.5 ", Kind::SymLog, 1.0}, {"symlog:0x10", Kind::SymLog, 1.0},
        {"symlog:++1", Kind::SymLog, 1.0}, {"symlog:+-1", Kind::SymLog, 1.0},
        {"symlog:1e", Kind::SymLog, 1.0},  {"symlog:1e400", Kind::SymLog, 1.0},
        {"symlog:1e-400", Kind::SymLog, 1.0}, {"symlog:1e-310", Kind::SymLog, 1e-310},
        {"Log", Kind::Linear, 1.0},       {"log10", Kind::Linear, 1.0},
        {"symlog2", Kind::Linear, 1.0},   {"symlo:1", Kind::Linear, 1.0},
        {"", Kind::Linear, 1.0},          {"log ", Kind::Linear, 1.0},
    };
    for (const Case& c : cases) {
        const ScaleFn s = ScaleFn::parse(c.name);
        EXPECT_EQ(s.kind, c.kind) << c.name;
        if (c.kind == Kind::SymLog) {
            // Only SymLog cases pin the threshold; other kinds leave it unspecified here.
            EXPECT_EQ(s.linthresh, c.linthresh) << c.name;
        }
    }
}

TEST(ScaleTransform, DomainsAndSymlogBranches) {
    const ScaleFn sym = ScaleFn::parse("symlog:0.5");
    // Inside the threshold the transform is v times a fixed factor. The expected values fit an
    // outer branch of threshold × (log10(|v| / threshold) + factor): for 5.0, 5 / 0.5 = 10, log10
    // gives 1, so 0.5 × (1 + factor).
    EXPECT_DOUBLE_EQ(sym.transform(0.25), 0.25 * 1.1111111111111112);
    EXPECT_DOUBLE_EQ(sym.transform(0.5), 0.5555555555555556);
    EXPECT_DOUBLE_EQ(sym.transform(5.0), 0.5 * (1.0 + 1.1111111111111112));
    EXPECT_DOUBLE_EQ(sym.transform(-5.0), -0.5 * (1.0 + 1.1111111111111112));
    // The negative branch is the exact mirror of the positive one.
    EXPECT_EQ(sym.transform(-5.0), -sym.transform(5.0));
    EXPECT_TRUE(std::isnan(sym.transform(NaN)));
    // Continuous where the branches meet.
    EXPECT_NEAR(sym.transform(std::nextafter(0.5, 1.0)), sym.transform(0.5), 1e-15);

    const ScaleFn log = ScaleFn::parse("log");
    EXPECT_EQ(log.transform(1000.0), 3.0);
    // Zero and negatives have no logarithm, so they give NaN; infinity passes through as infinity.
    for (double v : {0.0, -1.0, NaN}) EXPECT_TRUE(std::isnan(log.transform(v))) << v;
    EXPECT_EQ(log.transform(INF), INF);

    const ScaleFn logit = ScaleFn::parse("logit");
    EXPECT_EQ(logit.transform(0.5), 0.0);
    // Logit is log10(p / (1 − p)): 0.9 gives log10(9); the domain is open, so 0 and 1 give NaN.
    EXPECT_DOUBLE_EQ(logit.transform(0.9), std::log10(9.0));
    for (double v : {0.0, 1.0, 1.5, -0.5, NaN}) EXPECT_TRUE(std::isnan(logit.transform(v))) << v;

    // An unknown name yields the identity transform.
    EXPECT_EQ(ScaleFn::parse("anything").transform(-7.5), -7.5);
}

TEST(ScaleTransform, FiniteTest) {
    EXPECT_TRUE(tessivor_core::is_finite(std::numeric_limits<double>::max()));
    EXPECT_TRUE(tessivor_core::is_finite(-std::numeric_limits<double>::max()));
    EXPECT_TRUE(tessivor_core::is_finite(-0.0));
    EXPECT_FALSE(tessivor_core::is_finite(INF));
    EXPECT_FALSE(tessivor_core::is_finite(-INF));
    // A NaN stays non-finite whatever its sign bit.
    EXPECT_FALSE(tessivor_core::is_finite(-NaN));
}

namespace {
// Entry i is (i, 255 - i, i / 2, 200).
std::vector<uint8_t> ramp_lut() {
    std::vector<uint8_t> lut;
    // Four bytes per entry, so the red byte of entry i equals i.
    for (int i = 0; i < 256; ++i) lut.insert(lut.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 200});
    return lut;
}
// Reads the red byte, which is the entry index for the ramp; -1 when map returns nothing.
int index_of(const ColorMapper& m, double v) {
    auto r = m.map(v);
    return r ? r->color.r : -1;
}
}  // namespace

TEST(ColorMapper, IndicesAndSpan) {
    const auto lut = ramp_lut();
    const ColorMapper linear(lut, 0.0, 1.0, "linear");
    EXPECT_EQ(linear.lo, 0.0);
    EXPECT_EQ(linear.span, 1.0);
    EXPECT_EQ(index_of(linear, 0.5), 128);  // round(127.5) away from zero
    // Out-of-range values clamp to the first and last entries.
    EXPECT_EQ(index_of(linear, -3.0), 0);
    EXPECT_EQ(index_of(linear, 7.0), 255);
    EXPECT_EQ(index_of(linear, NaN), -1);
    EXPECT_EQ(index_of(linear, INF), -1);
    const auto m = linear.map(0.5);
    // The value reported is the float position within the range.
    EXPECT_EQ(m->value, 0.5f);
    // Entry 128 of the ramp: (128, 255 − 128, 128 / 2, 200).
    EXPECT_EQ(m->color, (tessivor_core::Color{128, 127, 64, 200}));

    // Equal or reversed bounds: one scaled unit above the lower bound.
    const ColorMapper flat(lut, 2.0, 2.0, "linear");
    EXPECT_EQ(flat.span, 1.0);
    EXPECT_EQ(index_of(flat, 2.0), 0);
    EXPECT_EQ(index_of(flat, 3.0), 255);
    const ColorMapper reversed(lut, 5.0, 1.0, "linear");
    EXPECT_EQ(reversed.span, 1.0);
    // The lower bound stays vmin even when reversed: 5.5 sits half a unit above it, giving 127.5,
    // rounded to 128.
    EXPECT_EQ(index_of(reversed, 5.5), 128);

    // log with vmin 0: lo is NaN, every finite value maps to entry 0 with a NaN value.
    const ColorMapper log0(lut, 0.0, 100.0, "log");
    EXPECT_TRUE(std::isnan(log0.lo));
    EXPECT_EQ(log0.span, 1.0);
    const auto r = log0.map(10.0);
    ASSERT_TRUE(r);
    EXPECT_TRUE(std::isnan(r->value));
    EXPECT_EQ(r->color.r, 0);
    // A value the scale itself cannot transform gives no result at all.
    EXPECT_FALSE(log0.map(-1.0));

    const ColorMapper log(lut, 1.0, 100.0, "log");
    // log10 makes the range 0 to 2; 10 maps to 1, halfway, so entry 128.
    EXPECT_EQ(index_of(log, 10.0), 128);

    // An infinite span maps every finite value to position 0.
    const double big = std::numeric_limits<double>::max();
    const ColorMapper wide(lut, -big, big, "linear");
    // max − (−max) overflows to infinity, and any finite value divided by it lands at 0.
    EXPECT_EQ(wide.span, INF);
    EXPECT_EQ(index_of(wide, 1e300), 0);
}

TEST(ColorMapper, ShortTableIsAnInternalErrorOnlyWhenReached) {
    const std::vector<uint8_t> lut(10, 7);  // entries 0 and 1, half of entry 2
    const ColorMapper m(lut, 0.0, 255.0, "linear");
    // 1.0 of 255 lands on entry 1, whose bytes are all present.
    EXPECT_EQ(index_of(m, 1.0), 7);
    auto message_for = [&](double v) -> std::string {
        try {
            m.map(v);
        } catch (const InternalError& e) {
            return e.what();
        }
        return "";
    };
    // The message names the first missing byte: entry 2 starts at byte 8, bytes 8 and 9 exist, so
    // 10; for 255 the entry starts at 255 × 4 = 1020.
    EXPECT_EQ(message_for(2.0), "index out of bounds: the len is 10 but the index is 10");
    EXPECT_EQ(message_for(255.0), "index out of bounds: the len is 10 but the index is 1020");
    const ColorMapper empty(std::span<const uint8_t>(), 0.0, 1.0, "linear");
    // NaN is rejected before the empty table is touched.
    EXPECT_FALSE(empty.map(NaN));
}

TEST(DevicePoint, DropsPointsOutsideTheDomain) {
    const ScaleFn lin = ScaleFn::parse("linear"), log = ScaleFn::parse("log");
    // x is 2 × 3 + 1 = 7; y goes through log10(100) = 2, then −10 × 2 + 5 = −15.
    const auto p = tessivor_core::device_point(lin, log, 2.0, 1.0, -10.0, 5.0, 3.0, 100.0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, 7.0);
    EXPECT_EQ(p->y, -15.0);
    // log of 0 is NaN, so the point is dropped.
    EXPECT_FALSE(tessivor_core::device_point(lin, log, 2.0, 1.0, -10.0, 5.0, 3.0, 0.0));
    // 1e308 × 10 overflows to infinity, and a non-finite device coordinate drops the point too.
    EXPECT_FALSE(tessivor_core::device_point(lin, lin, 1e308, 0.0, 1.0, 0.0, 10.0, 0.0));
}
