// Decoding a checked WAV file into a mixer chunk that plays at the file's own rate.
#pragma once

#include <string>

#include "runtime/sound/wav_guard.h"

struct Mix_Chunk;

namespace korvane {

// Decodes wave, a file as guardWave gives it, completely for the open mixer.
// Rates the library's converter reaches exactly by doubling or halving go its
// way; any other rate is decoded at its own rate, converted in format and
// channels by the library, and then resampled to the mixer's rate here, since
// the library would play it at the wrong speed and pitch. nullptr when the
// library cannot decode it.
Mix_Chunk* loadCheckedWave(const std::string& wave, const MixerFormat& mixer);

// The library's own loader on a file held in memory (any kind it recognises).
// nullptr when it cannot decode it.
Mix_Chunk* loadThroughMixer(const std::string& file);

}  // namespace korvane
