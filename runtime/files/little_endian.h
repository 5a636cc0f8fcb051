// Unsigned little-endian fields read from bytes in memory: the channel reads,
// the container's numbers and the WAV header columns all take them this way.
#pragma once

#include <cstdint>

namespace korvane::files {

inline uint16_t le16At(const unsigned char* b) {
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

inline uint32_t le32At(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

}  // namespace korvane::files
