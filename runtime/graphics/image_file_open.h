// How the image decoders open files given by name.
#pragma once

#include <cstdio>

namespace korvane {

// Opens a picture file for reading, matching the name's letter case loosely the
// way every runtime file lookup does.
FILE* openImageFileCaseless(const char* path);

}  // namespace korvane
