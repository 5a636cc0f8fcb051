// Numbers into the renderer's integers, each rounded to nearest with halves away from
// zero and saturating at +-2^61, so that the difference of two stays inside 64 bits.
#pragma once

#include <cstdint>
#include <cstring>

namespace korvane::softgl {

inline constexpr int64_t kSaturated = int64_t{1} << 61;

// v rounded; NaN gives 0.
inline int64_t roundToInteger(double v) {
    constexpr double kLimit = 2305843009213693952.0;  // 2^61
    if (!(v > -kLimit && v < kLimit)) return v > 0 ? kSaturated : (v < 0 ? -kSaturated : 0);
    return v >= 0 ? static_cast<int64_t>(v + 0.5) : -static_cast<int64_t>(0.5 - v);
}

// f times 2^shift (shift 0..40) rounded, worked out from the float's bits: no
// floating-point arithmetic, which the console does in software. NaN gives 0.
inline int64_t fixedFromFloat(float f, int shift) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const bool negative = (bits >> 31) != 0;
    const int exponent = static_cast<int>(bits >> 23 & 0xFF);
    uint64_t magnitude;
    if (exponent == 0xFF) {
        magnitude = (bits & 0x7FFFFF) != 0 ? 0 : static_cast<uint64_t>(kSaturated);
    } else if (exponent == 0) {
        magnitude = 0;  // below 2^-126: rounds to 0 at any shift here
    } else {
        const uint64_t mantissa = (bits & 0x7FFFFF) | 0x800000;  // f = mantissa 2^(exponent - 150)
        const int e = exponent - 150 + shift;
        if (e > 37)
            magnitude = static_cast<uint64_t>(kSaturated);
        else if (e >= 0)
            magnitude = mantissa << e;
        else if (e < -25)
            magnitude = 0;
        else
            magnitude = (mantissa + (uint64_t{1} << (-e - 1))) >> -e;
    }
    const auto value = static_cast<int64_t>(magnitude);
    return negative ? -value : value;
}

// A float is neither infinite nor NaN.
inline bool finiteFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return (bits >> 23 & 0xFF) != 0xFF;
}

}  // namespace korvane::softgl
