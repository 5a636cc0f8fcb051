// Rate conversion of decoded samples, so that a sample plays at its own rate
// through a mixer running at another: the library's own converter only doubles
// and halves, and plays whatever rate that leaves as if it were the mixer's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

// True when doubling or halving takes rate exactly to mixerRate (equal rates too):
// the library's converter then gives the right rate by itself.
bool rateReachedByDoubling(uint32_t rate, uint32_t mixerRate);

// Frames the same duration holds at rate to: frames × to / from, rounded, and at
// least one when there are any.
uint64_t resampledFrameCount(uint64_t frames, uint32_t from, uint32_t to);

// Linear interpolation of interleaved signed 16-bit frames (channels each) from
// rate from to rate to; out holds resampledFrameCount(frames, from, to) frames.
// Past the last input frame the last frame holds.
void resampleLinear(const int16_t* in, size_t frames, int channels, uint32_t from, uint32_t to,
                    int16_t* out);

}  // namespace korvane
