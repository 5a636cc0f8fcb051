// Conversions of the runtime's numbers (doubles) to machine integers, defined for
// every double: no value, however large, negative or not-a-number, is undefined.
#pragma once

#include <cmath>
#include <cstdint>

namespace korvane {

// Truncation toward zero to unsigned 32-bit: negative values and not-a-number give 0,
// values above the range give 4294967295.
inline uint32_t toUint32(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(x);
}

// Truncation toward zero to signed 32-bit, saturating at the ends of the range;
// not-a-number gives 0.
inline int32_t toInt32(double x) {
    if (std::isnan(x)) return 0;
    if (x <= -2147483648.0) return INT32_MIN;
    if (x >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(x);
}

// An array index: truncation toward zero; anything outside the signed 32-bit range,
// and not-a-number, gives -1 so that the bounds test fails for it.
inline int32_t toIndex(double x) {
    if (!(x > -2147483649.0 && x < 2147483648.0)) return -1;
    return static_cast<int32_t>(x);
}

}  // namespace korvane
