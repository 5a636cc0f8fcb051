// The sound output: opening and closing the mixer on the backend's audio device.
#pragma once

#include <cstdint>

namespace korvane::seam {

// Opens the mixer (SDL_mixer) with the given output format. Returns true when it is
// open. On the console this is the plain mixer open. The virtual console falls back
// to SDL's dummy audio driver, with a one-line notice on standard error, when no
// audio device can be opened, so that programs behave as on a console whose speaker
// is turned down.
bool openMixer(int frequency, uint16_t format, int channels, int bufferFrames);

// Closes the mixer opened by openMixer.
void closeMixer();

}  // namespace korvane::seam
