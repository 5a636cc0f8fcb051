// The backdrop commands. Screen slot 0 is the backdrop, which every present copies
// into the new back buffer; FADEBACKDROP, which runs frames, is in the program spine.
#pragma once

#include "runtime/core/rstring.h"

namespace korvane {

// Loads a picture, found through the resource lookup, as the backdrop and draws it
// now; when it cannot be found or read, the backdrop is cleared instead.
void LOADBACKDROP(const RString& name);
// The backdrop becomes a copy of the whole viewport (320 x 240 from its origin).
void CAPTUREBACKDROP();
// Frees the backdrop and clears the back buffer.
void CLEARBACKDROP();

}  // namespace korvane
