// Arbitrary bytes as a WAV file: what the check accepts is decoded and converted
// for the open mixer (by the library, then resampled at rates it cannot reach),
// which must neither crash nor refuse it; what it refuses never reaches the library.
#include <SDL.h>
#include <SDL_mixer.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/sound/wav_guard.h"
#include "runtime/sound/wave_loader.h"

namespace {

const korvane::MixerFormat& mixer() {
    static const korvane::MixerFormat format = [] {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        korvane::MixerFormat f;
        Uint16 code = 0;
        if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, 0x8010, 2, 256) != 0 ||
            Mix_QuerySpec(&f.rate, &code, &f.channels) == 0)
            abort();
        f.format = code;
        return f;
    }();
    return format;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    std::string checked;
    if (!korvane::guardWave(file, mixer(), checked)) return 0;
    SDL_ClearError();
    Mix_Chunk* chunk = korvane::loadCheckedWave(checked, mixer());
    if (chunk == nullptr) {
        std::fprintf(stderr, "wav guard fuzz: accepted file not decoded: %s\n", Mix_GetError());
        abort();
    }
    Mix_FreeChunk(chunk);
    return 0;
}
