// FADEBACKDROP: a new backdrop faded in from black, frame by frame.
#pragma once

#include "runtime/core/rstring.h"

namespace korvane {

// Loads a picture, found through the resource lookup, and fades it in from black
// over 1500 ms of frames (each presented with PRESENTFRAME); then it is the
// backdrop. A name that cannot be found does nothing; an unreadable picture fades
// in black and leaves no backdrop.
void FADEBACKDROP(const RString& name);

}  // namespace korvane
