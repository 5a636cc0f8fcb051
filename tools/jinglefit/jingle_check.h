// Whether the console's boot loader plays a file as meant once Wakejingle has installed
// it as the start-up sound, and if not, why, in plain words.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace jinglefit {

struct Verdict {
    bool ready = false;  // plays as meant
    std::string text;    // lines for the terminal, each ending in a newline
};

// The verdict on a file called name of fileBytes bytes that starts with start (the
// bytes the loader reads of it, or all of them when it is shorter). The file is taken
// as installed over erased flash: the bytes after its end read as 0xFF, as the
// virtual console's power-on reads them.
Verdict judge(const std::string& name, std::span<const std::uint8_t> start,
              std::uint64_t fileBytes);

// Reads the start of the file at path and judges it, calling it name; a file that
// cannot be read is not ready, and the verdict says why.
Verdict checkFile(const std::string& path, const std::string& name);
inline Verdict checkFile(const std::string& path) {
    return checkFile(path, path);
}

}  // namespace jinglefit
