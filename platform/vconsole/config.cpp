#include "platform/vconsole/config.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstdlib>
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

void makeFolders(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string prefix = path.substr(0, i);
            ::mkdir(prefix.c_str(), 0755);
        }
    }
}

const std::string& deviceRoot() {
    static const std::string root = [] {
        std::string r = setting("ROOT", KORVANE_DEFAULT_GP2X_ROOT);
        while (r.size() > 1 && r.back() == '/') r.pop_back();
        makeFolders(r + "/dev");
        return r;
    }();
    return root;
}

}  // namespace korvane::vconsole
