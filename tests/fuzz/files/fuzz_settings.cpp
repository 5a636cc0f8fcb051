// The settings parser on arbitrary text, and the queries on what it read.
#include <cstddef>
#include <cstdint>

#include "runtime/files/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto sections = korvane::parseSettings(reinterpret_cast<const char*>(data), size);
    size_t total = 0;
    for (const auto& s : sections) {
        // Sections without entries are dropped; names and keys stop at blanks.
        if (s.entries.empty()) __builtin_trap();
        for (const auto& [key, value] : s.entries) {
            if (value.empty()) __builtin_trap();
            if (static_cast<unsigned char>(value.back()) < 32) __builtin_trap();
            if (key.find_first_of(" \t\r\n=") != std::string::npos) __builtin_trap();
            total += key.size() + value.size();
        }
    }
    if (total > size) __builtin_trap();
    return 0;
}
