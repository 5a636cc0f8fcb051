// On the console every console path is the real file.
#include "platform/seam/paths.h"

namespace korvane::seam {

std::string hostPath(const std::string& consolePath) {
    return consolePath;
}

const char* backendName() {
    return "device";
}

}  // namespace korvane::seam
