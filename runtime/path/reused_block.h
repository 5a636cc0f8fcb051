// When the planner keeps a block of storage from one search to the next.
#pragma once

#include <cstddef>

namespace korvane {

// Whether a block that holds `held` elements serves a request for `wanted`: it is
// kept unless it is too small or more than four times too large. Planning again
// and again on maps of one size then allocates (and faults in) nothing after the
// first search, and a small map does not go on holding a large map's memory.
constexpr bool keepsBlock(size_t held, size_t wanted) {
    return wanted <= held && held / 4 <= wanted;
}

}  // namespace korvane
