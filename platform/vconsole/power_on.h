// The virtual console's power-on: the console's boot loader playing the start-up sound.
#pragma once

#include <cstdint>
#include <span>

#include "platform/vconsole/audio.h"

namespace korvane::vconsole {

// Plays 16-bit little-endian stereo frames at a rate, returning once they are played.
using FramePlayer = bool (*)(std::span<const std::uint8_t> frames, int rate);

// Reads the first bytes of the start-up sound partition as the boot loader does
// (boot_loader.h), prints on standard output what it prints, and plays what it plays
// through play (by default a sound output of its own), as 16-bit stereo at 22,050 Hz,
// returning when it has been played. A line on standard error says what was played.
// Gives 0 once the partition was read (whether its sound played or was refused: the
// console boots on either way), 1 when it could not be read.
int powerOn(FramePlayer play = playFrames);

}  // namespace korvane::vconsole
