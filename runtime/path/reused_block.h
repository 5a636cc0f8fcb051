// When the planner keeps a block of storage from one search to the next.
#pragma once

#include <cstddef>
#include <memory>

namespace korvane {

// Whether a block that holds `held` elements serves a request for `wanted`: it is
// kept unless it is too small or more than four times too large. Planning again
// and again on maps of one size then allocates (and faults in) nothing after the
// first search, and a small map does not go on holding a large map's memory.
constexpr bool keepsBlock(size_t held, size_t wanted) {
    return wanted <= held && held / 4 <= wanted;
}

// Gives `block` (holding `held` elements) room for `wanted`: the block is kept when
// keepsBlock allows, else freed before a new one is made, default-initialised so that
// its pages are first touched when used.
template <class T>
void reuseBlock(std::unique_ptr<T[]>& block, size_t& held, size_t wanted) {
    if (keepsBlock(held, wanted)) return;
    block.reset();
    held = 0;
    if (wanted > 0) block.reset(new T[wanted]);
    held = wanted;
}

}  // namespace korvane
