#include "runtime/sound/wave_loader.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <climits>
#include <cstring>
#include <vector>

#include "runtime/files/little_endian.h"
#include "runtime/sound/resample.h"

namespace korvane {

namespace {

// A checked file starts "RIFF", size, "WAVE", "fmt ", size: the rate follows the
// tag and channel count of the format chunk.
constexpr size_t kRateOffset = 24;

Mix_Chunk* loadAtOwnRate(const std::string& wave, const MixerFormat& mixer) {
    SDL_RWops* stream = SDL_RWFromConstMem(wave.data(), static_cast<int>(wave.size()));
    if (stream == nullptr) return nullptr;
    SDL_AudioSpec spec;
    Uint8* decoded = nullptr;
    Uint32 decodedBytes = 0;
    if (SDL_LoadWAV_RW(stream, 1, &spec, &decoded, &decodedBytes) == nullptr) return nullptr;

    // Sample format and channels become the mixer's; the rate stays the file's.
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, mixer.format,
                          static_cast<Uint8>(mixer.channels), spec.freq) < 0) {
        SDL_FreeWAV(decoded);
        return nullptr;
    }
    const Uint32 frameBytes = (spec.format & 0xFF) / 8 * spec.channels;
    cvt.len = static_cast<int>(decodedBytes - decodedBytes % frameBytes);
    if (cvt.len == 0) {
        SDL_FreeWAV(decoded);
        return nullptr;
    }
    std::vector<Uint8> work(static_cast<size_t>(cvt.len) * cvt.len_mult);
    std::memcpy(work.data(), decoded, static_cast<size_t>(cvt.len));
    SDL_FreeWAV(decoded);
    cvt.buf = work.data();
    if (SDL_ConvertAudio(&cvt) < 0) return nullptr;

    const size_t frames = static_cast<size_t>(cvt.len_cvt) / (2 * mixer.channels);
    const uint64_t resampledBytes =
        resampledFrameCount(frames, static_cast<uint32_t>(spec.freq), mixer.rate) * 2 *
        mixer.channels;
    if (resampledBytes == 0 || resampledBytes > INT_MAX) return nullptr;
    auto* samples = static_cast<Uint8*>(SDL_malloc(resampledBytes));
    if (samples == nullptr) return nullptr;
    resampleLinear(reinterpret_cast<const int16_t*>(work.data()), frames, mixer.channels,
                   static_cast<uint32_t>(spec.freq), static_cast<uint32_t>(mixer.rate),
                   reinterpret_cast<int16_t*>(samples));
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(samples, static_cast<Uint32>(resampledBytes));
    if (chunk == nullptr) {
        SDL_free(samples);
        return nullptr;
    }
    chunk->allocated = 1;  // freeing the chunk frees its samples
    return chunk;
}

}  // namespace

Mix_Chunk* loadThroughMixer(const std::string& file) {
    SDL_RWops* stream = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    if (stream == nullptr) return nullptr;
    return Mix_LoadWAV_RW(stream, 1);  // the loader decodes all of it and closes the stream
}

Mix_Chunk* loadCheckedWave(const std::string& wave, const MixerFormat& mixer) {
    const uint32_t rate =
        files::le32At(reinterpret_cast<const unsigned char*>(wave.data()) + kRateOffset);
    // Resampling here works on the mixer's native signed 16-bit samples only.
    if (mixer.format != AUDIO_S16SYS || mixer.channels < 1 ||
        rateReachedByDoubling(rate, static_cast<uint32_t>(mixer.rate)))
        return loadThroughMixer(wave);
    return loadAtOwnRate(wave, mixer);
}

}  // namespace korvane
