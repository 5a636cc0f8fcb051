#include "runtime/graphics/image_file_open.h"

namespace korvane {

FILE* openImageFileCaseless(const char* path) {
    return std::fopen(path, "rb");
}

}  // namespace korvane
