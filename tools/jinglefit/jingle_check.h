// Whether the console's boot loader plays a file as meant once it is installed as the
// start-up sound, and if not, why, in plain words.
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
// bytes the loader reads of it, or all of them when it is shorter).
Verdict judge(const std::string& name, std::span<const std::uint8_t> start,
              std::uint64_t fileBytes);

// Reads the start of the file at path and judges it; a file that cannot be read is
// not ready, and the verdict says why.
Verdict checkFile(const std::string& path);

}  // namespace jinglefit
