#include "runtime/sound/sample_slot.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <climits>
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

void SampleSlot::load(const char* path) {
    release();
    // A closed mixer loads nothing.
    MixerFormat mixer;
    if (!openMixerFormat(mixer)) return;
    // Read whole as every loader opens: a regular file only, without waiting.
    std::string bytes;
    if (!files::readWholeFile(path, bytes)) return;
    if (bytes.size() > INT_MAX) return;  // past what a read stream can hold
    // A WAV file reaches the decoder only as the checked copy of its header and
    // samples; other kinds the mixer recognises (its own loaders) go as they are.
    if (looksLikeWave(bytes)) {
        std::string checked;
        if (!guardWave(bytes, mixer, checked)) return;
        std::string().swap(bytes);  // only the checked copy is kept while decoding
        chunk = loadCheckedWave(checked, mixer);
        return;
    }
    chunk = loadThroughMixer(bytes);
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
