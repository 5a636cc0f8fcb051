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

}  // namespace korvane
