// The data-file loader on arbitrary text: at most 256 lines, each at most 1024
// bytes, none holding an LF, together no more than the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/files/datafiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string lines[korvane::kDataLines];
    for (std::string& l : lines) l.clear();
    int n = korvane::splitDataLines(reinterpret_cast<const char*>(data), size, lines);
    if (n < 0 || n > korvane::kDataLines) __builtin_trap();
    size_t total = 0;
    for (int i = 0; i < n; ++i) {
        if (lines[i].size() > 1024) __builtin_trap();
        if (lines[i].find('\n') != std::string::npos) __builtin_trap();
        total += lines[i].size();
    }
    if (total > size) __builtin_trap();
    for (int i = n; i < korvane::kDataLines; ++i) {
        if (!lines[i].empty()) __builtin_trap();
    }
    return 0;
}
