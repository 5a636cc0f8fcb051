#include "runtime/sound/sample_slot.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>

#include "runtime/core/runtime_state.h"
#include "runtime/files/resources.h"
#include "runtime/sound/audio_output.h"

namespace korvane {

SampleSlot::~SampleSlot() {
    release();
}

void SampleSlot::release() {
    if (chunk != nullptr) {
        // Freeing a chunk also stops every channel that plays it.
        Mix_FreeChunk(chunk);
        chunk = nullptr;
    }
}

void SampleSlot::load(const char* path) {
    release();
    // Opened as every loader opens: a regular file only, without waiting.
    FILE* file = fopen_case(path, "rb");
    if (file == nullptr) return;
    SDL_RWops* stream = SDL_RWFromFP(file, 1);
    if (stream == nullptr) {
        std::fclose(file);
        return;
    }
    chunk = Mix_LoadWAV_RW(stream, 1);  // the loader closes the stream
}

int SampleSlot::play(int percent) {
    if (chunk == nullptr || !mixerIsOpen()) return -1;
    Mix_VolumeChunk(chunk, mixerVolumeOfPercent(percent));
    return Mix_PlayChannel(-1, chunk, 0);
}

bool channelIsPlaying(int channel) {
    if (channel < 0 || !mixerIsOpen()) return false;
    if (channel >= Mix_AllocateChannels(-1)) return false;
    return Mix_Playing(channel) != 0;
}

void createSampleTable() {
    RuntimeState& state = runtimeState();
    if (state.samples == nullptr) state.samples = new SampleSlot[kSampleSlotCount];
}

void destroySampleTable() {
    RuntimeState& state = runtimeState();
    if (state.samples == nullptr) return;
    for (int slot = kSampleSlotCount - 1; slot >= 0; --slot) state.samples[slot].release();
    delete[] state.samples;
    state.samples = nullptr;
}

}  // namespace korvane
