// WAV files built byte by byte for the start-up sound tests: a canonical 44-byte
// header whose fields a test sets freely, then the data.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wakejingle::testing {

inline void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, static_cast<uint16_t>(v));
    put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
inline void putId(std::vector<uint8_t>& b, size_t at, const char* id) {
    std::copy(id, id + 4, b.begin() + static_cast<std::ptrdiff_t>(at));
}

struct Wav {
    uint16_t format = 1, channels = 2, bits = 16;
    uint32_t rate = 22050, dataSize = 40000;

    // The 44-byte header alone.
    std::vector<uint8_t> header() const {
        std::vector<uint8_t> b(44);
        const uint32_t frameBytes = channels * bits / 8u;
        putId(b, 0, "RIFF");
        put32(b, 4, 36 + dataSize);
        putId(b, 8, "WAVE");
        putId(b, 12, "fmt ");
        put32(b, 16, 16);
        put16(b, 20, format);
        put16(b, 22, channels);
        put32(b, 24, rate);
        put32(b, 28, rate * frameBytes);
        put16(b, 32, static_cast<uint16_t>(frameBytes));
        put16(b, 34, bits);
        putId(b, 36, "data");
        put32(b, 40, dataSize);
        return b;
    }
    // The header and dataSize bytes of a pattern that differs from seed to seed.
    std::vector<uint8_t> file(uint8_t seed = 1) const {
        std::vector<uint8_t> b = header();
        b.reserve(44 + dataSize);
        for (uint32_t i = 0; i < dataSize; ++i)
            b.push_back(static_cast<uint8_t>(seed * 31 + i * 7 + (i >> 8)));
        return b;
    }
};

}  // namespace wakejingle::testing
