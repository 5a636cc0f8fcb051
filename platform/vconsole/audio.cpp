// The virtual console's sound output: the PC's audio device through SDL, or SDL's
// dummy driver when the PC has none (a console with its speaker turned down).
#include "platform/vconsole/audio.h"

#include "platform/seam/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/vconsole/config.h"
#include "platform/vconsole/power_on.h"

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

void reportNoDevice() {
    std::fprintf(stderr, "virtual console: no audio device (%s); sound is muted\n", SDL_GetError());
    std::fflush(stderr);
}

// Frames handed to the audio callback, and how many times it asked since they ran out.
struct RawFrames {
    std::span<const std::uint8_t> frames;
    std::size_t position = 0;
    int callsAfterEnd = 0;
};

void feedFrames(void* user, Uint8* stream, int length) {
    auto* raw = static_cast<RawFrames*>(user);
    const std::size_t wanted = static_cast<std::size_t>(length);
    const std::size_t n = std::min(wanted, raw->frames.size() - raw->position);
    if (n > 0) std::memcpy(stream, raw->frames.data() + raw->position, n);
    std::memset(stream + n, 0, wanted - n);
    raw->position += n;
    if (n == 0) ++raw->callsAfterEnd;
}

}  // namespace

bool openMixer(int frequency, uint16_t format, int channels, int bufferFrames) {
    // Powered on with the program: the start-up sound plays before the program's own
    // sound output opens, once per process.
    static const bool poweredOn = vconsole::settingIsOn("POWERON", "1") && vconsole::powerOn() == 0;
    (void)poweredOn;
    bool opened = false;
    {
        const QuietAlsa quiet;
        opened = Mix_OpenAudio(frequency, format, channels, bufferFrames) == 0;
    }
    if (opened) return true;
    const char* chosen = std::getenv("SDL_AUDIODRIVER");
    if (chosen != nullptr && std::strcmp(chosen, "dummy") == 0) return false;
    reportNoDevice();
    return openWithDriver("dummy", frequency, format, channels, bufferFrames);
}

void closeMixer() {
    Mix_CloseAudio();
}

}  // namespace korvane::seam

namespace korvane::vconsole {

bool playFrames(std::span<const std::uint8_t> frames, int rate) {
    constexpr Uint16 kBufferFrames = 1024;
    const bool audioWasUp = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    seam::RawFrames raw{frames};
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = kBufferFrames;
    wanted.callback = seam::feedFrames;
    wanted.userdata = &raw;
    bool opened = false;
    {
        const seam::QuietAlsa quiet;
        // Without an obtained spec SDL converts to the device's own format itself.
        opened = SDL_OpenAudio(&wanted, nullptr) == 0;
    }
    if (!opened) {
        seam::reportNoDevice();
        if (!audioWasUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudio(0);
    // Two requests after the last frame: the buffer holding it has been written out.
    // A device that stops asking is given the frames' time and a few seconds more.
    const Uint32 deadline =
        SDL_GetTicks() + static_cast<Uint32>(frames.size() / 4 * 1000 / static_cast<Uint32>(rate)) +
        5000;
    for (;;) {
        SDL_LockAudio();
        const bool handedOver = raw.callsAfterEnd >= 2;
        SDL_UnlockAudio();
        if (handedOver || static_cast<Sint32>(SDL_GetTicks() - deadline) > 0) break;
        SDL_Delay(5);
    }
    // And what a sound card buffers has time to reach the speaker. SDL's disk driver
    // has written everything by now; waiting would only record more silence.
    char driver[32] = "";
    SDL_AudioDriverName(driver, sizeof driver);
    if (std::strcmp(driver, "disk") != 0)
        SDL_Delay(2 * 1000 * kBufferFrames / static_cast<Uint32>(rate));
    SDL_CloseAudio();
    if (!audioWasUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return true;
}

}  // namespace korvane::vconsole
