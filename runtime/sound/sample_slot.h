// Sample slots: each holds one decoded sound, owned by the slot.
#pragma once

#include "runtime/sound/audio_output.h"

struct Mix_Chunk;

namespace korvane {

struct SampleSlot {
    Mix_Chunk* chunk = nullptr;

    SampleSlot() = default;
    ~SampleSlot();
    SampleSlot(const SampleSlot&) = delete;
    SampleSlot& operator=(const SampleSlot&) = delete;

    // Releases the current sound, then decodes the file at path completely. A file
    // that cannot be opened or decoded leaves the slot empty.
    void load(const char* path);
    // Plays the sound once on the first free mixer channel at percent (0..100) of
    // full volume. Gives the channel, or -1 when the slot is empty or no channel is free.
    int play(int percent);
    // Releases the sound; the slot is empty afterwards.
    void release();
};

// The mixer volume 0..128 of a percentage 0..100, truncated.
inline constexpr int mixerVolumeOfPercent(int percent) {
    return percent * AudioOutput::kFullVolume / 100;
}

// True when channel is a mixer channel that is playing now.
bool channelIsPlaying(int channel);

inline constexpr int kSampleSlotCount = 256;
// The highest slot the commands reach; larger slot numbers mean this one.
inline constexpr int kHighestCommandSlot = 127;

// Start-up: the table of 256 empty slots in the runtime state.
void createSampleTable();
// Shut-down: releases the slots from 255 down to 0, then the table. Safe to call again.
void destroySampleTable();

}  // namespace korvane
