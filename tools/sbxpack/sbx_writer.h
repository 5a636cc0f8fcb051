// Writing resource containers (.sbx): each file compressed as one LZO1X stream
// (the library's best-ratio compressor), a directory of names, positions and
// sizes, and the 7-byte trailer. A container is either a file of its own
// (positions from its start) or appended behind another file (positions
// negative, from the end).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::sbx {

struct InputFile {
    std::string name;  // the entry name as stored (no folder part)
    std::vector<unsigned char> content;
};

// An entry name the runtime can find: 1 to 255 bytes, not "." or "..", no "/",
// "\" or control byte. Lookups ignore letter case.
bool validEntryName(const std::string& name, std::string* why = nullptr);

// Compresses one file's content into an entry data block: U, then the LZO1X stream.
std::vector<unsigned char> encodeEntryData(const std::vector<unsigned char>& content);

// The bytes of a container for files; base is the length of what stands before it
// (0 for a container file of its own). With negative set, positions are measured
// from the end of the finished file. Fails (false, why set) on bad or repeated
// names or sizes the format cannot hold.
bool buildContainer(const std::vector<InputFile>& files, bool negative, uint64_t base,
                    std::vector<unsigned char>& out, std::string* why = nullptr);

}  // namespace korvane::sbx
