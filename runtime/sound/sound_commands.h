// Sound commands: samples in numbered slots, one piece of music, volumes.
#pragma once

#include "runtime/core/rstring.h"

namespace korvane {

// Resolves name through the resource container and loads it into the slot (0..127: above
// counts as 127, below as 0); count is unused.
void LOADSAMPLE(const RString& name, double slot, double count);
// Plays the slot at volume 0..1; the pan is taken and has no effect (every sample plays
// centred: write 0). Gives channel + 256 x the slot that played (truncated, 0..127), or -1
// when nothing plays.
double PLAYSAMPLE(double slot, double pan, double volume);
// 1 while the channel of handle plays, else 0.
double SAMPLEPLAYING(double handle);
// Halts every mixer channel; the samples stay loaded.
void STOPSAMPLES();
// Replaces the music with the file and plays it looping forever.
void PLAYMUSIC(const RString& name);
// Stops and releases the music.
void HALTMUSIC();
// Music volume = volume x 128 (above 128 counts as 128; a negative value changes nothing).
void SETMUSICVOLUME(double volume);

// Shut-down: releases the music if any.
void releaseMusic();
// True while music is loaded.
bool musicLoaded();

// The slot a command reaches for a slot number: truncated, 127 at most; negative
// numbers reach slot 0 so that nothing outside the table is touched.
int commandSlot(double slot);
// The mixer volume 0..128 of a PLAYSAMPLE volume 0..1, through the whole percentage.
int sampleMixerVolume(double volume);

}  // namespace korvane
