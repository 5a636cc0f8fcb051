// SDL_mixer mixing eight sounds into one block of 1,024 stereo frames, against the same
// mixing in plain C (plain_mix.c), all at full volume. SDL_mixer mixes in SDL's audio
// thread; here its mixing function is called directly: this program's SDL_OpenAudio
// stands in for SDL's and keeps the function the mixer hands over instead of opening a
// device. Before anything is timed, the first two blocks of both sides are compared
// sample for sample (the program stops on a difference).
//   bench_mixing [benchmark options]
//   bench_mixing --blocks N ours|plain   N blocks of one side between the count markers
#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/sound/plain_mix.h"
#include "bench/support/count_markers.h"
#include "bench/support/interleaved_runs.h"

namespace {

constexpr int kSounds = 8;
constexpr size_t kFrames = 1024, kSamples = 2 * kFrames;  // one block, stereo
constexpr size_t kBlocksPerSound = 8, kSoundSamples = kSamples * kBlocksPerSound;

SDL_AudioSpec mixerSpec;  // what the mixer asked SDL_OpenAudio for

}  // namespace

// Takes the place of SDL's: nothing is opened, the mixing function is kept.
extern "C" int SDL_OpenAudio(SDL_AudioSpec* desired, SDL_AudioSpec* obtained) {
    mixerSpec = *desired;
    mixerSpec.silence = 0;
    mixerSpec.size = static_cast<Uint32>(mixerSpec.samples) * mixerSpec.channels * 2;
    if (obtained != nullptr) *obtained = mixerSpec;
    return 0;
}

namespace {

// Eight loud sounds of eight blocks each: their sum leaves the 16-bit range often.
struct Sounds {
    std::vector<std::vector<int16_t>> samples;
    const int16_t* at[kSounds];
    Sounds() {
        uint32_t seed = 12345;
        for (int s = 0; s < kSounds; ++s) {
            std::vector<int16_t> sound(kSoundSamples);
            for (int16_t& v : sound) {
                seed = seed * 1664525u + 1013904223u;
                v = static_cast<int16_t>(static_cast<int32_t>(seed >> 16) % 12000);
            }
            samples.push_back(std::move(sound));
        }
        for (int s = 0; s < kSounds; ++s) at[s] = samples[s].data();
    }
};

const Sounds& sounds() {
    static const Sounds s;
    return s;
}

// The mixer opened with the eight sounds playing in a loop, one a channel.
void startMixer() {
    if (Mix_OpenAudio(22050, AUDIO_S16SYS, 2, kFrames) != 0 || mixerSpec.callback == nullptr) {
        std::fprintf(stderr, "bench_mixing: the mixer does not open: %s\n", Mix_GetError());
        std::exit(1);
    }
    Mix_AllocateChannels(kSounds);
    Mix_Volume(-1, MIX_MAX_VOLUME);
    for (int s = 0; s < kSounds; ++s) {
        const auto* bytes =
            reinterpret_cast<Uint8*>(const_cast<int16_t*>(sounds().samples[s].data()));
        Mix_Chunk* chunk = Mix_QuickLoad_RAW(const_cast<Uint8*>(bytes), kSoundSamples * 2);
        if (chunk == nullptr || Mix_PlayChannel(s, chunk, -1) != s) {
            std::fprintf(stderr, "bench_mixing: a sound does not play: %s\n", Mix_GetError());
            std::exit(1);
        }
    }
}

// One block of each side: SDL starts a block as silence before the mixer adds to it.
[[gnu::noinline]] void oursBlock(int16_t* out, size_t) {
    std::memset(out, 0, kSamples * 2);
    mixerSpec.callback(mixerSpec.userdata, reinterpret_cast<Uint8*>(out), kSamples * 2);
}

[[gnu::noinline]] void plainBlock(int16_t* out, size_t block) {
    const int16_t* at[kSounds];
    for (int s = 0; s < kSounds; ++s) at[s] = sounds().at[s] + (block % kBlocksPerSound) * kSamples;
    plain_mix(out, at, kSounds, kSamples);
}

void checkSidesAgree() {
    std::vector<int16_t> ours(kSamples), plain(kSamples);
    for (size_t block = 0; block < 2; ++block) {
        oursBlock(ours.data(), block);
        plainBlock(plain.data(), block);
        if (ours != plain) {
            std::fprintf(stderr, "bench_mixing: SDL_mixer and plain C mix block %zu differently\n",
                         block);
            std::exit(1);
        }
    }
}

void BM_SdlMixerEightSounds1024Frames(benchmark::State& state) {
    std::vector<int16_t> out(kSamples);
    size_t block = 0;
    for (auto _ : state) oursBlock(out.data(), block++);
    benchmark::DoNotOptimize(out.data());
}
BENCHMARK(BM_SdlMixerEightSounds1024Frames);

void BM_PlainMixEightSounds1024Frames(benchmark::State& state) {
    std::vector<int16_t> out(kSamples);
    size_t block = 0;
    for (auto _ : state) plainBlock(out.data(), block++);
    benchmark::DoNotOptimize(out.data());
}
BENCHMARK(BM_PlainMixEightSounds1024Frames);

}  // namespace

int main(int argc, char** argv) {
    startMixer();
    checkSidesAgree();
    if (argc == 4 && std::strcmp(argv[1], "--blocks") == 0) {
        const long blocks = std::strtol(argv[2], nullptr, 10);
        void (*side)(int16_t*, size_t) = std::strcmp(argv[3], "ours") == 0 ? oursBlock : plainBlock;
        std::vector<int16_t> out(kSamples);
        korvane::bench::counted([&] {
            for (long i = 0; i < blocks; ++i) side(out.data(), static_cast<size_t>(i));
        });
        return 0;
    }
    return korvane::bench::runInterleaved(argc, argv);
}
