// Console paths land inside the virtual console's device folder.
#include "platform/seam/paths.h"

#include "platform/vconsole/config.h"

namespace korvane::seam {

namespace {

bool startsWith(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of text is not
    // scanned.
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::string hostPath(const std::string& consolePath) {
    // The folder is compared whole and with its slash, so "/usr/gp2x" moves but "/usr/gp2xyz" does
    // not.
    if (startsWith(consolePath, "/dev/") || consolePath == "/usr/gp2x" ||
        startsWith(consolePath, "/usr/gp2x/") || startsWith(consolePath, "/sbin/")) {
        return vconsole::deviceRoot() + consolePath;
    }
    return consolePath;
}

const char* backendName() {
    return "vconsole";
}

}  // namespace korvane::seam
