/*
 * Ties the mixer to the lifetime of the AudioOutput held in RuntimeState: creating it opens the
 * mixer, deleting it closes it. A failed opening still leaves the object in place.
 */
#include "runtime/sound/audio_output.h"

#include <SDL_mixer.h>

#include "platform/seam/audio.h"
#include "runtime/core/runtime_state.h"

namespace korvane {

AudioOutput::AudioOutput() {
    (void)reserved_;
    if (!seam::openMixer(kFrequency, kFormat, kChannels, kBufferFrames)) return;
    open_ = true;
    Mix_AllocateChannels(kMixerChannels);
    // Channel -1 means every channel, so this follows the allocation to reach all eight.
    Mix_Volume(-1, kFullVolume);
    Mix_VolumeMusic(kStartMusicVolume);
}

AudioOutput::~AudioOutput() {
    if (open_) seam::closeMixer();
}

bool mixerIsOpen() {
    // The mixer's own open count: its channel table exists only while it is above 0.
    return Mix_QuerySpec(nullptr, nullptr, nullptr) > 0;
}

void createAudioOutput() {
    RuntimeState& state = runtimeState();
    if (state.audio == nullptr) state.audio = new AudioOutput();
}

void destroyAudioOutput() {
    RuntimeState& state = runtimeState();
    delete state.audio;
    state.audio = nullptr;
}

}  // namespace korvane
