// How far apart two 5:6:5 pixels are: the largest difference of any one channel, in that
// channel's own steps. For pictures that should match within a step or two.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace korvane::testing {

inline int channelDistance(uint16_t a, uint16_t b) {
    const int dr = std::abs((a >> 11) - (b >> 11));
    const int dg = std::abs(((a >> 5) & 63) - ((b >> 5) & 63));
    const int db = std::abs((a & 31) - (b & 31));
    return std::max({dr, dg, db});
}

}  // namespace korvane::testing
