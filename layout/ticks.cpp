#include "layout/ticks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/format.hpp"
#include "base/numeric.hpp"

namespace tessivor_layout::ticks {

namespace {

// A tick list longer than this cannot be meant for an axis; refusing it keeps
// huge budgets and overflowing spans from exhausting memory.
constexpr int64_t MAX_TICKS = 10'000'000;

// Integer power by repeated squaring, so every caller gets the same bits.
double powi(double base, int64_t exponent) {
    const bool negative = exponent < 0;
    uint64_t e = negative ? uint64_t(0) - uint64_t(exponent) : uint64_t(exponent);
    double r = 1.0;
    while (e != 0) {
        if (e & 1) r *= base;
        e /= 2;
        base *= base;
    }
    return negative ? 1.0 / r : r;
}

// Rounds to twelve significant digits, so that 3 * 0.2 lands on 0.6.
double clean(double v) {
    if (v != 0.0 && std::isfinite(v)) {
        const double e = std::clamp(std::floor(std::log10(std::fabs(v))), double(INT32_MIN), double(INT32_MAX));
        const double p = powi(10.0, 11 - int64_t(e));
        if (std::isfinite(p) && p != 0.0) v = std::round(v * p) / p;
    }
    return v == 0.0 ? 0.0 : v;  // no negative zero
}

std::string label(double value, int decimals) {
    std::string text = tessivor_core::format_fixed(value == 0.0 ? 0.0 : value, decimals);
    // A negative value that rounds to zero shows no minus sign ("-0.0" -> "0.0").
    if (text.size() > 1 && text[0] == '-' && text[1] == '0' &&
        text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return text;
}

}  // namespace

double nice_step(double span, size_t max_ticks) {
    const double n = double(std::max<size_t>(max_ticks, 2));
    if (span == 0.0 || !std::isfinite(span)) return 1.0;
    const double s = std::fabs(span);
    const double mag = std::pow(10.0, std::floor(std::log10(s / n)));
    // The raw step divides by n; accepting n - 1 intervals leaves room for the
    // interval's ends falling between multiples.
    for (double step : {mag, mag + mag, mag * 2.5, mag * 5.0})
        if (s / step <= (n - 1.0) + 1e-9) return step;
    return mag * 10.0;
}

int label_decimals(double step) {
    if (step == 0.0 || !std::isfinite(step)) return 0;
    for (int d = 0; d <= 17; ++d) {
        const double t = std::fabs(step) * powi(10.0, d);
        if (t >= 0.999999999 && std::fabs(t - std::round(t)) < t * 1e-6) return d;
    }
    return 17;
}

tessivor_core::Result<std::vector<Tick>> nice_ticks(double vmin, double vmax, size_t max_ticks) {
    // NaN bounds count as unordered and swap too.
    const bool swap = vmin > vmax || std::isnan(vmin) || std::isnan(vmax);
    const double lo = swap ? vmax : vmin;
    const double hi = swap ? vmin : vmax;

    std::vector<double> values;
    if (!std::isfinite(lo) || !std::isfinite(hi) || vmin == vmax) {
        values = {lo};
    } else {
        const double step = nice_step(hi - lo, max_ticks);
        const double eps = step * 1e-9;
        const double first = std::ceil((lo - eps) / step);
        const double last = std::floor((hi + eps) / step);
        const int64_t count = tessivor_core::saturate_i64(last - first);
        if (count < 0 || !(step > 0.0)) {
            // No multiple of the step inside: a small budget on a short
            // interval. A subnormal span whose step underflows to 0 has no
            // multiples either.
            values = {lo, hi};
        } else if (count >= MAX_TICKS) {
            return tessivor_core::fail("nice_ticks would return " + std::to_string(uint64_t(count) + 1) +
                                           " ticks, more than the limit of " + std::to_string(MAX_TICKS) +
                                           "; narrow the interval or lower max_ticks",
                                       tessivor_core::ErrorKind::Memory);
        } else {
            // An integer counter: past 2^53 a float k + 1 would make no progress.
            values.reserve(size_t(count) + 1);
            for (int64_t i = 0; i <= count; ++i) {
                // Twelve digits remove the few ulps of noise in step * k. A
                // tick that needs more digits (a short interval far from zero)
                // would move by far more, onto a neighbour or between two
                // multiples, and keeps its own value instead.
                const double v = step * (first + double(i)), cleaned = clean(v);
                const double ulp = std::nextafter(std::fabs(v), INFINITY) - std::fabs(v);
                values.push_back(std::fabs(cleaned - v) <= 4.0 * ulp ? cleaned : v);
            }
        }
    }

    // Labels use the step of the whole span, NaN bounds ignored.
    const int decimals = label_decimals(nice_step(std::fmax(vmin, vmax) - std::fmin(vmin, vmax), max_ticks));
    std::vector<Tick> out;
    out.reserve(values.size());
    for (double v : values) out.push_back(Tick{v, label(v, decimals)});
    return out;
}

}  // namespace tessivor_layout::ticks
