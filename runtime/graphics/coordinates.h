// Drawing coordinates: the drawing commands take their numbers through single
// precision, as the renderer does, and truncate them toward zero.
#pragma once

#include <cstdint>

#include "runtime/core/numeric_convert.h"

namespace korvane {

// A number through single precision, truncated toward zero (saturating; not-a-number gives 0).
inline int32_t singleTrunc(double v) {
    if constexpr (kFloatInSoftware) {
        int32_t whole;  // a float holds it exactly: the round trip changes nothing
        if (smallWholeNumber(v, whole)) return whole;
    }
    return toInt32(static_cast<double>(static_cast<float>(v)));
}

}  // namespace korvane
