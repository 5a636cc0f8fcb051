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
#include <vector>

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

// Frames handed to the audio callback, how many times it asked, and how many of
// those came after the frames ran out.
struct RawFrames {
    std::span<const std::uint8_t> frames;
    std::size_t position = 0;
    int calls = 0;
    int callsAfterEnd = 0;
};

// A count the audio thread keeps, read while it is held still.
int readLocked(const int& count) {
    SDL_LockAudio();
    const int value = count;
    SDL_UnlockAudio();
    return value;
}

// Waits until finished() holds, in the audio device's time rather than the wall
// clock's: for as long as the device keeps asking for sound (progress() changes),
// however much slower than real time it asks (SDL's disk driver waits 150 ms a buffer
// unless told otherwise). A device that stops asking for kStallMs ends the wait.
template <class Finished, class Progress>
void waitInAudioTime(Finished finished, Progress progress) {
    constexpr Uint32 kStallMs = 3000;
    int seen = progress();
    Uint32 lastChange = SDL_GetTicks();
    while (!finished()) {
        SDL_Delay(5);
        const int now = progress();
        if (now != seen) {
            seen = now;
            lastChange = SDL_GetTicks();
        } else if (SDL_GetTicks() - lastChange > kStallMs) {
            return;
        }
    }
}

// Counts the mixer's passes: each one is a buffer handed to the device.
void countMixPass(void* passes, Uint8*, int) {
    ++*static_cast<int*>(passes);
}

// Plays 16-bit stereo frames at rate through the open mixer, converted to its
// format, and returns once they have been mixed: the power-on sound then reaches the
// same device, and the same recording, as the program's own sound after it.
bool playThroughMixer(std::span<const std::uint8_t> frames, int rate) {
    int mixerRate = 0, mixerChannels = 0;
    Uint16 mixerFormat = 0;
    if (Mix_QuerySpec(&mixerRate, &mixerFormat, &mixerChannels) == 0 || frames.empty())
        return false;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16LSB, 2, rate, mixerFormat,
                          static_cast<Uint8>(mixerChannels), mixerRate) < 0)
        return false;
    std::vector<Uint8> buffer(frames.size() * static_cast<std::size_t>(cvt.len_mult));
    std::memcpy(buffer.data(), frames.data(), frames.size());
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(frames.size());
    cvt.len_cvt = cvt.len;
    if (cvt.needed != 0 && SDL_ConvertAudio(&cvt) != 0) return false;
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(buffer.data(), static_cast<Uint32>(cvt.len_cvt));
    if (chunk == nullptr) return false;
    int passes = 0;
    Mix_SetPostMix(countMixPass, &passes);
    const int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel >= 0) {
        waitInAudioTime([channel] { return Mix_Playing(channel) == 0; },
                        [&passes] { return readLocked(passes); });
        Mix_HaltChannel(channel);
    }
    Mix_SetPostMix(nullptr, nullptr);
    Mix_FreeChunk(chunk);  // a quick-loaded chunk leaves its buffer to its owner
    return channel >= 0;
}

void feedFrames(void* user, Uint8* stream, int length) {
    auto* raw = static_cast<RawFrames*>(user);
    const std::size_t wanted = static_cast<std::size_t>(length);
    const std::size_t n = std::min(wanted, raw->frames.size() - raw->position);
    if (n > 0) std::memcpy(stream, raw->frames.data() + raw->position, n);
    std::memset(stream + n, 0, wanted - n);
    raw->position += n;
    ++raw->calls;
    if (n == 0) ++raw->callsAfterEnd;
}

}  // namespace

namespace {

bool openAnyMixer(int frequency, uint16_t format, int channels, int bufferFrames) {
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

}  // namespace

bool openMixer(int frequency, uint16_t format, int channels, int bufferFrames) {
    const bool opened = openAnyMixer(frequency, format, channels, bufferFrames);
    // Powered on with the program: the start-up sound plays, once per process, through
    // the program's own sound output before the program can use it. One device opened
    // once: SDL's disk driver would start its file afresh at a second opening. Without
    // any sound output the boot loader's words are still printed.
    static bool poweredOn = false;
    if (!poweredOn && vconsole::settingIsOn("POWERON", "1")) {
        poweredOn = true;
        vconsole::powerOn(playThroughMixer);
    }
    return opened;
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
    seam::waitInAudioTime([&raw] { return seam::readLocked(raw.callsAfterEnd) >= 2; },
                          [&raw] { return seam::readLocked(raw.calls); });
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
