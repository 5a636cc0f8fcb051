#include "runtime/sound/sound_commands.h"
#include "runtime/core/numeric_convert.h"

#include <SDL_mixer.h>

#include <cmath>
#include <cstdio>

#include "runtime/core/runtime_state.h"
#include "runtime/files/resources.h"
#include "runtime/sound/audio_output.h"
#include "runtime/sound/sample_slot.h"

namespace korvane {

namespace {

Mix_Music* music = nullptr;

// The percentage 0..100 of a volume 0..1.
int volumePercent(double volume) {
    double percent = volume * 100;
    if (percent >= 100) return 100;
    if (percent < 0 || std::isnan(percent)) return 0;
    return static_cast<int>(percent);
}

SampleSlot* slotAt(int slot) {
    SampleSlot* table = runtimeState().samples;
    return table == nullptr ? nullptr : &table[slot];
}

}  // namespace

int commandSlot(double slot) {
    int s = toInt32(slot);
    if (s > kHighestCommandSlot) return kHighestCommandSlot;
    if (s < 0) return 0;
    return s;
}

int sampleMixerVolume(double volume) {
    return mixerVolumeOfPercent(volumePercent(volume));
}

void LOADSAMPLE(const RString& name, double slot, double count) {
    (void)count;
    SampleSlot* target = slotAt(commandSlot(slot));
    if (target == nullptr) return;
    RString path;
    // A name that resolves to nothing (a pipe or device named like a sound is
    // not a file to load either) leaves the slot empty.
    if (resolve_resource(name, path)) {
        target->load(path.c_text());
    } else {
        target->release();
    }
}

double PLAYSAMPLE(double slot, double pan, double volume) {
    (void)pan;  // samples play centred on this console
    // The handle names the slot that played, so its low 8 bits stay the channel
    // whatever fraction the slot number had.
    const int played = commandSlot(slot);
    SampleSlot* source = slotAt(played);
    if (source == nullptr) return -1;
    int channel = source->play(volumePercent(volume));
    if (channel < 0) return channel;
    return channel + 256.0 * played;
}

double SAMPLEPLAYING(double handle) {
    if (handle < 0 || std::isnan(handle)) return 0;
    int channel = toInt32(handle) & 0xFF;
    return channelIsPlaying(channel) ? 1 : 0;
}

void STOPSAMPLES() {
    if (mixerIsOpen()) Mix_HaltChannel(-1);
}

void releaseMusic() {
    if (music != nullptr) {
        Mix_FreeMusic(music);  // also stops it
        music = nullptr;
    }
}

bool musicLoaded() {
    return music != nullptr;
}

void PLAYMUSIC(const RString& name) {
    releaseMusic();
    music = Mix_LoadMUS(name.c_text());
    if (music != nullptr) {
        Mix_PlayMusic(music, -1);
        Mix_VolumeMusic(AudioOutput::kFullVolume);
    } else {
        std::printf("PLAYMUSIC:\n%s\n", Mix_GetError());
    }
    Mix_VolumeMusic(AudioOutput::kFullVolume);
}

void HALTMUSIC() {
    releaseMusic();
}

void SETMUSICVOLUME(double volume) {
    int mixerVolume = toInt32(volume * AudioOutput::kFullVolume);
    if (mixerVolume < 0) return;  // the mixer takes a negative volume as a question
    if (mixerVolume > AudioOutput::kFullVolume) mixerVolume = AudioOutput::kFullVolume;
    Mix_VolumeMusic(mixerVolume);
}

}  // namespace korvane
