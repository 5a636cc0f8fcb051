// The MMU helper module: it makes the upper memory mappable with caching, and
// its device file tells whether it is loaded.
#pragma once

namespace korvane::seam {

// True when the module's device (/dev/mmuhack) opens for reading and writing.
// The handle is closed at once: only the module's presence matters.
bool mmuHackPresent();

// Loads the module from the current directory ("/sbin/insmod mmuhack.o").
void loadMmuHackModule();

}  // namespace korvane::seam
