// Number formatting for messages: integers plain, other floats in shortest
// round-trip form, 0.0 as "0".
#pragma once

#include <cstdint>
#include <string>

namespace tessivor_core {

// Shortest round-trip decimal, never in exponent form ("1e22" prints as
// "10000000000000000000000"); integral values print without a fraction,
// non-finite values as "NaN", "inf", "-inf".
std::string format_float(double value);

}  // namespace tessivor_core
