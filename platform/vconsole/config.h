// Settings of the virtual console. They come from environment variables prefixed
// GP2X_, so the program's own arguments stay untouched.
#pragma once

#include <string>

namespace korvane::vconsole {

// The value of the environment variable GP2X_<name>, or fallback when it is unset or empty.
std::string setting(const char* name, const std::string& fallback = std::string());

// An integer setting; fallback when unset or not a number.
long settingInt(const char* name, long fallback);

// True when GP2X_<name> is the one value that switches it on ("1", "missing").
// Any other value but "0" is named in a warning line (once) and counts as off.
bool settingIsOn(const char* name, const char* onValue);

// Creates every missing folder of path (mkdir -p); errors are left to the later open.
void makeFolders(const std::string& path);

// The device folder: GP2X_ROOT, or the default folder under the build tree.
// Console paths map into it; it is created on first use.
const std::string& deviceRoot();

}  // namespace korvane::vconsole
