// The virtual console's sound output: the PC's audio device through SDL, or SDL's
// dummy driver when the PC has none (a console with its speaker turned down).
#include "platform/seam/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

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

// The ALSA library prints its own lines on standard error when it finds no sound
// card; while the mixer probes, they are dropped, and our one line says it instead.
// The library is reached by name, so a PC without it simply has nothing to quiet.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);

void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

class QuietAlsa {
  public:
    QuietAlsa() {
        library_ = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (library_ != nullptr)
            setHandler_ =
                reinterpret_cast<SetHandler>(::dlsym(library_, "snd_lib_error_set_handler"));
        if (setHandler_ != nullptr) setHandler_(dropAlsaMessage);
    }
    ~QuietAlsa() {
        if (setHandler_ != nullptr) setHandler_(nullptr);  // the library's own printing again
        if (library_ != nullptr) ::dlclose(library_);
    }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

  private:
    using SetHandler = int (*)(AlsaErrorHandler);
    void* library_ = nullptr;
    SetHandler setHandler_ = nullptr;
};

}  // namespace

bool openMixer(int frequency, uint16_t format, int channels, int bufferFrames) {
    bool opened = false;
    {
        const QuietAlsa quiet;
        opened = Mix_OpenAudio(frequency, format, channels, bufferFrames) == 0;
    }
    if (opened) return true;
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
