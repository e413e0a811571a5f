// How the brush's tunable values travel as floats: integers truncated toward
// zero, switches on for any non-zero value, plain values only when finite.
#pragma once

#include <cmath>
#include <limits>

namespace tuftix_0000000110000 {

// Truncates toward zero, saturating at the int range; NaN gives 0.
inline int paramToInt(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.f) return std::numeric_limits<int>::max();
    if (v <= -2147483648.f) return std::numeric_limits<int>::min();
    return int(v);
}

// Any value that is not zero switches on, NaN included.
inline bool paramIsOn(float v) { return v != 0.f; }

// Stores v when it is finite; answers whether it did.
inline bool paramSetFinite(float v, float& field) {
    if (!std::isfinite(v)) return false;
    field = v;
    return true;
}

} // namespace tuftix_0000000110000
