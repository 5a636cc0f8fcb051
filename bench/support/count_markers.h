// Where a call mode's measured calls start and end, for instruction counts on the
// console's processor: the qemu-arm plugin of make bench-arm (bench/counts/count_plugin.c)
// counts from an entry into korvane_count_begin to the next entry into korvane_count_end
// on the same thread. Each is an empty leaf function that is never inlined, so every
// call is an entry the plugin sees; on the PC they cost a call each.
#pragma once

extern "C" {
[[gnu::noipa]] inline void korvane_count_begin() {
    asm volatile("");
}
[[gnu::noipa]] inline void korvane_count_end() {
    asm volatile("");
}
}

namespace korvane::bench {

// Runs body between the two markers.
template <class Body>
void counted(Body body) {
    korvane_count_begin();
    body();
    korvane_count_end();
}

}  // namespace korvane::bench
