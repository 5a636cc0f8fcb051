// The console's start-up sound partition, as the system's programs reach it.
#pragma once

#include "runtime/core/rstring.h"

namespace korvane {

// The path under which a shell command writes the start-up sound partition: the
// console's "/dev/mtdblock/2", or the emulated partition on the virtual console.
// The partition is ready for one writer when this returns.
RString STARTUPPARTITION();

// The partition's length in bytes; a longer file does not fit.
double STARTUPPARTITIONSIZE();

// Keeps the start-up sound the partition holds: when the console's boot loader
// accepts it (with "RIFF" and "WAVE" in place) and fileName is not already a kept
// sound (a regular file, or a link to one, that is not empty), the bytes the loader
// plays it from are saved as fileName, whole or not at all: the 44-byte header and
// the data, or, for a data size under the loader's unheard 2,048-byte tail, all the
// bytes the loader reads (it plays on past such data). A kept sound is never
// replaced. Gives 1 when saved, 0 when there was nothing to save (no accepted sound,
// or a sound is kept already), -1 when the sound could not be kept, with the reason
// printed: the partition could not be read ("can't read the start-up sound
// partition"), the name is taken by something else ("NAME: a folder is in the way")
// or the file was not written ("can't write to file: NAME").
double SAVESTARTUPSOUND(const RString& fileName);

}  // namespace korvane
