#include "runtime/sound/sample_slot.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <climits>
#include <cstdio>
#include <string>

#include "runtime/core/runtime_state.h"
#include "runtime/files/whole_file.h"
#include "runtime/sound/audio_output.h"
#include "runtime/sound/wav_guard.h"
#include "runtime/sound/wave_loader.h"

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

namespace {

// The format the open mixer plays; false while it is closed.
bool openMixerFormat(MixerFormat& mixer) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0) return false;
    mixer = {format, channels, rate};
    return true;
}

}  // namespace

namespace {

// The sound library stays silent about a sound it will not play; the terminal says why.
void reportNotLoaded(const char* path, const std::string& reason) {
    std::printf("can't play sound %s: %s\n", path, reason.c_str());
}

std::string libraryError() {
    const char* error = Mix_GetError();
    return error != nullptr && *error != '\0' ? error : "the sound library cannot decode it";
}

}  // namespace

void SampleSlot::load(const char* path) {
    release();
    // A closed mixer loads nothing.
    MixerFormat mixer;
    if (!openMixerFormat(mixer)) return reportNotLoaded(path, "the sound output is not open");
    // Read whole as every loader opens: a regular file only, without waiting.
    std::string bytes;
    if (!files::readWholeFile(path, bytes)) return reportNotLoaded(path, "it cannot be read");
    if (bytes.size() > INT_MAX) return reportNotLoaded(path, "it is larger than 2 GiB");
    // A WAV file reaches the decoder only as the checked copy of its header and
    // samples; other kinds the mixer recognises (its own loaders) go as they are.
    SDL_ClearError();
    if (looksLikeWave(bytes)) {
        std::string checked, whyNot;
        if (!guardWave(bytes, mixer, checked, &whyNot)) return reportNotLoaded(path, whyNot);
        std::string().swap(bytes);  // only the checked copy is kept while decoding
        chunk = loadCheckedWave(checked, mixer);
    } else {
        chunk = loadThroughMixer(bytes);
    }
    if (chunk == nullptr) reportNotLoaded(path, libraryError());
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
