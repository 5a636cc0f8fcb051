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

// f times multiplier times 2^shift rounded (multiplier below 2^31, shift 0..40), worked
// out from the float's bits: no floating-point arithmetic, which the console does in
// software. NaN gives 0.
inline int64_t scaledFloat(float f, int64_t multiplier, int shift = 0) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const bool negative = ((bits >> 31) != 0) != (multiplier < 0);
    const int exponent = static_cast<int>(bits >> 23 & 0xFF);
    const auto factor = static_cast<uint64_t>(multiplier < 0 ? -multiplier : multiplier);
    uint64_t magnitude;
    if (exponent == 0xFF) {
        magnitude = (bits & 0x7FFFFF) != 0 || factor == 0 ? 0 : static_cast<uint64_t>(kSaturated);
    } else if (exponent == 0) {
        magnitude = 0;  // below 2^-126: rounds to 0 at any multiplier and shift here
    } else {
        // f = mantissa 2^(exponent - 150); the product stays below 2^55.
        const uint64_t product = ((bits & 0x7FFFFF) | 0x800000) * factor;
        const int e = exponent - 150 + shift;
        if (e >= 0)
            magnitude = e >= 61 || product >= (static_cast<uint64_t>(kSaturated) >> e)
                            ? static_cast<uint64_t>(kSaturated)
                            : product << e;
        else if (e <= -62)
            magnitude = 0;
        else
            magnitude = (product + (uint64_t{1} << (-e - 1))) >> -e;
    }
    const auto value = static_cast<int64_t>(magnitude);
    return negative ? -value : value;
}

// f times 2^shift rounded.
inline int64_t fixedFromFloat(float f, int shift) {
    return scaledFloat(f, 1, shift);
}

// A float is neither infinite nor NaN.
inline bool finiteFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return (bits >> 23 & 0xFF) != 0xFF;
}

}  // namespace korvane::softgl
