// The settings writer's round trip: PUTSETTING calls made of arbitrary bytes
// (section, key and value separated by zero bytes), then a save and a fresh read
// of the file. Every change either reads back as given or was refused, and the
// saved file reads back as the store held it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/files/settings.h"
#include "runtime/files/whole_file.h"

namespace {

using korvane::SettingsSection;

std::vector<std::string> fields(const uint8_t* data, size_t size) {
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            out.emplace_back();
        } else {
            out.back() += static_cast<char>(data[i]);
        }
    }
    return out;
}

// What a file can hold of the store: the unnamed section first, no entry with
// an empty value (such a line reads as nothing), no section without entries.
std::vector<SettingsSection> readable(const std::vector<SettingsSection>& held) {
    std::vector<SettingsSection> out;
    for (int unnamedPass = 1; unnamedPass >= 0; --unnamedPass) {
        for (const SettingsSection& s : held) {
            if (s.name.empty() != (unnamedPass == 1)) continue;
            SettingsSection kept{s.name, {}};
            for (const auto& e : s.entries) {
                if (!e.second.empty()) kept.entries.push_back(e);
            }
            if (!kept.entries.empty()) out.push_back(std::move(kept));
        }
    }
    return out;
}

std::string file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::freopen("/dev/null", "w", stdout);
    char folder[] = "/tmp/fuzz-settings-XXXXXX";
    if (::mkdtemp(folder) == nullptr) __builtin_trap();
    file = std::string(folder) + "/s.ini";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ::unlink(file.c_str());
    korvane::RString name = file.c_str();
    korvane::OPENSETTINGS(name);
    std::vector<std::string> f = fields(data, size);
    for (size_t i = 0; i + 2 < f.size(); i += 3) {
        const std::string &section = f[i], &key = f[i + 1], &value = f[i + 2];
        std::string before = korvane::GETSETTING(section.c_str(), key.c_str()).c_text();
        korvane::PUTSETTING(section.c_str(), key.c_str(), value.c_str());
        if (key.empty()) continue;
        std::string after = korvane::GETSETTING(section.c_str(), key.c_str()).c_text();
        bool stored = value.empty() ? (after == "NO_DATA" || after.empty()) : after == value;
        if (!stored && after != before) __builtin_trap();
    }
    std::vector<SettingsSection> expected = readable(korvane::heldSettings());
    korvane::closeSettings();
    std::string text;
    korvane::files::readWholeFile(file.c_str(), text);
    std::vector<SettingsSection> got = korvane::parseSettings(text.data(), text.size());
    if (got.size() != expected.size()) __builtin_trap();
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i].name != expected[i].name || got[i].entries != expected[i].entries)
            __builtin_trap();
    }
    return 0;
}
