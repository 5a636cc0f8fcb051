/*
 * Opens picture files through fopen_case in binary mode, so bytes arrive untranslated.
 */
#include "runtime/graphics/image_file_open.h"

#include "runtime/files/resources.h"

namespace korvane {

FILE* openImageFileCaseless(const char* path) {
    return fopen_case(path, "rb");
}

}  // namespace korvane
