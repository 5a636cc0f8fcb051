// The settings parser on arbitrary text, and the queries on what it read.
#include <cstddef>
#include <cstdint>

#include "runtime/files/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto sections = korvane::parseSettings(reinterpret_cast<const char*>(data), size);
    size_t total = 0;
    for (const auto& s : sections) {
        // Sections without entries are dropped; keys stop at blanks.
        if (s.entries.empty()) __builtin_trap();
        for (const auto& [key, value] : s.entries) {
            // A value of control bytes alone ends up empty; any other value
            // keeps no control byte at its end and no zero byte at all.
            if (!value.empty() && static_cast<unsigned char>(value.back()) < 32) __builtin_trap();
            if (value.find('\0') != std::string::npos) __builtin_trap();
            if (key.find_first_of(" \t\r\n=") != std::string::npos) __builtin_trap();
            total += key.size() + value.size();
        }
    }
    if (total > size) __builtin_trap();
    return 0;
}
