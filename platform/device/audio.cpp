// The console's sound output: the mixer on the console's own audio device.
#include "platform/seam/audio.h"

#include <SDL_mixer.h>

namespace korvane::seam {

bool openMixer(int frequency, uint16_t format, int channels, int bufferFrames) {
    return Mix_OpenAudio(frequency, format, channels, bufferFrames) == 0;
}

void closeMixer() {
    Mix_CloseAudio();
}

}  // namespace korvane::seam
