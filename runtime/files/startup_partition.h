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
// accepts it (with "RIFF" and "WAVE" in place) and nothing has the name fileName, its
// 44-byte header and its data are saved as fileName, whole or not at all; an existing
// file is never replaced. Gives 1 when saved, 0 when there was nothing to save (no
// accepted sound, or fileName exists), -1 when saving failed: the partition could not
// be read ("can't read the start-up sound partition") or the file not written ("can't
// write to file: NAME").
double SAVESTARTUPSOUND(const RString& fileName);

}  // namespace korvane
