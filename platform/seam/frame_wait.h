// Waiting for the frame time. The console spins on the clock; a PC shares its
// cores, so it sleeps through most of the wait and spins only at the end.
#pragma once

namespace korvane::seam {

// Called from inside a busy wait with the milliseconds still to wait. May sleep
// for part of that time, never past it; returns at once when little is left.
void frameWaitHint(double remainingMs);

}  // namespace korvane::seam
