// CPU cache maintenance: makes what the CPU wrote visible to the blitter and the
// display, and drops stale cached data they may have changed.
#pragma once

namespace korvane::seam {

// Drains the write buffer, cleans and invalidates the data cache and invalidates
// the instruction cache. Nothing to do where memory is coherent.
void flushCpuCaches();

}  // namespace korvane::seam
