// The virtual console's sound output: the PC's audio device through SDL, or SDL's
// dummy driver when the PC has none (a console with its speaker turned down).
#include "platform/seam/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace korvane::seam {

namespace {

// Opens the mixer with SDL_AUDIODRIVER set to driver for the duration of the open
// only, so that programs started later through the shell see the environment as
// it was.
bool openWithDriver(const char* driver, int frequency, uint16_t format, int channels,
                    int bufferFrames) {
    const char* previous = std::getenv("SDL_AUDIODRIVER");
    std::string saved = previous != nullptr ? previous : "";
    bool hadPrevious = previous != nullptr;
    ::setenv("SDL_AUDIODRIVER", driver, 1);
    // SDL keeps its audio part initialised, without a driver, after it found no
    // device; only a fresh start of that part picks up the new driver.
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    bool opened = Mix_OpenAudio(frequency, format, channels, bufferFrames) == 0;
    if (hadPrevious) {
        ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    } else {
        ::unsetenv("SDL_AUDIODRIVER");
    }
    return opened;
}

}  // namespace

bool openMixer(int frequency, uint16_t format, int channels, int bufferFrames) {
    if (Mix_OpenAudio(frequency, format, channels, bufferFrames) == 0) return true;
    const char* chosen = std::getenv("SDL_AUDIODRIVER");
    if (chosen != nullptr && std::strcmp(chosen, "dummy") == 0) return false;
    std::fprintf(stderr, "virtual console: no audio device (%s); sound is muted\n", SDL_GetError());
    std::fflush(stderr);
    return openWithDriver("dummy", frequency, format, channels, bufferFrames);
}

void closeMixer() {
    Mix_CloseAudio();
}

}  // namespace korvane::seam
