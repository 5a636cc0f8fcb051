// The virtual console's sound output beyond the mixer: raw frames played straight
// through the PC's audio device, as the console's sound chip plays them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane::vconsole {

// Plays 16-bit little-endian stereo frames at `rate` frames a second and returns once
// they have been handed to the audio device and had time to reach the speaker. The
// device is opened in exactly that format, so SDL's disk driver records the bytes
// unchanged (followed by silence up to the end of its last buffer). False, with a
// line on standard error, when no audio device can be opened; nothing is then played.
bool playFrames(std::span<const std::uint8_t> frames, int rate);

}  // namespace korvane::vconsole
