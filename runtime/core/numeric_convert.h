// Conversions of the runtime's numbers (doubles) to machine integers, defined for
// every double: no value, however large, negative or not-a-number, is undefined.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace korvane {

// Whether this processor does floating point in library calls (the console's has no
// floating-point unit): there, a double comparison or conversion costs tens of
// instructions, and the commands' whole-number arguments are read from their bits.
#if defined(__SOFTFP__)
inline constexpr bool kFloatInSoftware = true;
#else
inline constexpr bool kFloatInSoftware = false;
#endif

// Whether x is a whole number of magnitude below 2^24 (and so exact as a float too),
// read from its bits with integer instructions only; its value goes into whole.
inline bool smallWholeNumber(double x, int32_t& whole) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if ((bits << 1) == 0) {  // +0 and -0
        whole = 0;
        return true;
    }
    const int32_t exponent = static_cast<int32_t>((bits >> 52) & 0x7FF) - 1023;
    if (exponent < 0 || exponent > 23) return false;
    const uint32_t shift = 52 - static_cast<uint32_t>(exponent);  // 29..52 fraction bits
    const uint64_t mantissa = (bits & 0xFFFFFFFFFFFFFull) | 1ull << 52;
    if ((mantissa & ((1ull << shift) - 1)) != 0) return false;  // not whole
    const int32_t magnitude = static_cast<int32_t>(mantissa >> shift);
    whole = (bits >> 63) != 0 ? -magnitude : magnitude;
    return true;
}

// Truncation toward zero to unsigned 32-bit: negative values and not-a-number give 0,
// values above the range give 4294967295.
inline uint32_t toUint32(double x) {
    if constexpr (kFloatInSoftware) {
        int32_t whole;
        if (smallWholeNumber(x, whole)) return whole > 0 ? static_cast<uint32_t>(whole) : 0;
    }
    if (!(x > 0.0)) return 0;
    if (x >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(x);
}

// Truncation toward zero to signed 32-bit, saturating at the ends of the range;
// not-a-number gives 0.
inline int32_t toInt32(double x) {
    if constexpr (kFloatInSoftware) {
        int32_t whole;
        if (smallWholeNumber(x, whole)) return whole;
    }
    if (std::isnan(x)) return 0;
    if (x <= -2147483648.0) return INT32_MIN;
    if (x >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(x);
}

// An array index: truncation toward zero; anything outside the signed 32-bit range,
// and not-a-number, gives -1 so that the bounds test fails for it.
inline int32_t toIndex(double x) {
    if constexpr (kFloatInSoftware) {
        int32_t whole;
        if (smallWholeNumber(x, whole)) return whole;
    }
    if (!(x > -2147483649.0 && x < 2147483648.0)) return -1;
    return static_cast<int32_t>(x);
}

}  // namespace korvane
