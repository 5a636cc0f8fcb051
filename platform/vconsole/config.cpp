#include "platform/vconsole/config.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#ifndef KORVANE_DEFAULT_GP2X_ROOT
#define KORVANE_DEFAULT_GP2X_ROOT "gp2x-root"
#endif

namespace korvane::vconsole {

std::string setting(const char* name, const std::string& fallback) {
    std::string key = std::string("GP2X_") + name;
    const char* value = std::getenv(key.c_str());
    if (value == nullptr || *value == '\0') return fallback;
    return value;
}

long settingInt(const char* name, long fallback) {
    std::string text = setting(name);
    if (text.empty()) return fallback;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0') return fallback;
    return value;
}

bool settingIsOn(const char* name, const char* onValue) {
    const std::string value = setting(name);
    if (value.empty() || value == "0") return false;
    if (value == onValue) return true;
    static std::mutex warnedMutex;
    static std::set<std::string> warned;
    const std::lock_guard<std::mutex> lock(warnedMutex);
    if (warned.insert(name).second) {
        std::fprintf(stderr,
                     "virtual console: GP2X_%s=%s is not understood (only %s is); ignored\n", name,
                     value.c_str(), onValue);
    }
    return false;
}

void makeFolders(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string prefix = path.substr(0, i);
            ::mkdir(prefix.c_str(), 0755);
        }
    }
}

namespace {

bool sameFile(const std::string& a, const char* b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Console paths map to root + path, and the emulated parts make, replace and remove
// files there: a root that is the PC's own root, or whose dev folder is the PC's own
// /dev, would reach the PC's real devices and system programs.
void refuseHostRoot(const std::string& root) {
    const char* what = nullptr;
    if (sameFile(root.empty() ? "/" : root, "/")) {
        what = "is the file-system root";
    } else if (sameFile(root + "/dev", "/dev")) {
        what = "has this PC's own /dev as its dev folder";
    }
    if (what == nullptr) return;
    std::fprintf(stderr, "GP2X_ROOT: %s %s; the virtual console needs a device folder of its own\n",
                 setting("ROOT", root).c_str(), what);
    std::exit(2);
}

std::string configuredRoot() {
    std::string r = setting("ROOT", KORVANE_DEFAULT_GP2X_ROOT);
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
}

// A device folder that would reach the PC's own devices stops the run before
// start-up, as a malformed script does.
const bool rootCheckedAtStart = [] {
    refuseHostRoot(configuredRoot());
    return true;
}();

}  // namespace

const std::string& deviceRoot() {
    static const std::string root = [] {
        std::string r = configuredRoot();
        refuseHostRoot(r);
        makeFolders(r + "/dev");
        return r;
    }();
    return root;
}

}  // namespace korvane::vconsole
