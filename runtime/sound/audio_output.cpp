#include "runtime/sound/audio_output.h"

#include <SDL_mixer.h>

#include "platform/seam/audio.h"

namespace korvane {

AudioOutput::AudioOutput() {
    (void)reserved_;
    if (!seam::openMixer(kFrequency, kFormat, kChannels, kBufferFrames)) return;
    open_ = true;
    Mix_AllocateChannels(kMixerChannels);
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

}  // namespace korvane
