// The settings store: one sectioned key/value file held in memory at a time.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/rstring.h"

namespace korvane {

// Saves the held store if changed, then loads file (resolved through the resource
// container). file receives the resolved path when the file was found.
void OPENSETTINGS(RString& file);
// The value of the first matching key of the first matching section, or "NO_DATA".
RString GETSETTING(const RString& section, const RString& key);
// Sets, adds or removes an entry; an empty key removes the section. A section
// name, key or value that would not read back from the saved file as given (a
// line break, a blank or "=" in a name, a line too long) is refused with "can't
// write to file: NAME", and the store stays as it was.
void PUTSETTING(const RString& section, const RString& key, const RString& value);

// Program exit: saves the store if changed, then empties it.
void closeSettings();

// The parsed form, for tools and tests.
struct SettingsSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
};
// The sections held in memory, in order.
const std::vector<SettingsSection>& heldSettings();

// Parses a settings text as OPENSETTINGS reads a file.
std::vector<SettingsSection> parseSettings(const char* data, size_t size);

}  // namespace korvane
