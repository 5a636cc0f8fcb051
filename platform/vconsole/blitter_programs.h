// Programs seen before: the forms of the copies the blitter ran, kept to run them again.
// Text runs the same few copy programs again and again: a glyph's copy differs from
// the last copy of that glyph in the destination address at most. A source copy
// that reaches a row mover leaves its form here: the registers it was programmed
// with, all but the destination address, and what checking them against memory
// found (where the source lies, how far the destination may go, the mover). A later
// program with the same registers runs from that form with the destination alone
// checked. The form holds no pixels: the mover reads the source as it is now.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/vconsole/blitter_registers.h"
#include "platform/vconsole/blitter_row_movers.h"

namespace korvane::vconsole::blitter {

struct PreparedCopy;
using PreparedRun = void (*)(const PreparedCopy& form, uint8_t* d);
struct alignas(64) PreparedCopy {
    uint32_t registers[6];     // 0x00-0x14 as programmed (the destination address is not used)
    uint32_t size, operation;  // operation 0 (never a source copy): an unused form
    uint32_t dBias;            // destination address - dBias = offset of the first pixel
    uint32_t dLast;            // the last offset the first destination pixel may have
    // The destination offsets that would overlap the source: above sLow, below sEnd.
    int32_t sLow;
    uint32_t sEnd;
    const uint8_t* s;  // the source's first pixel
    PreparedRun run;
    // For keyed rows of at most eight pixels: the key in every lane, and all-ones in the
    // row's lanes, twice (two rows a 256-bit vector).
    alignas(32) uint16_t keyLanes[16];
    uint16_t rowLanes[16];
};
static_assert(sizeof(PreparedCopy) == 128, "two cache lines a form");
constexpr uint32_t kPreparedBits = 12;
extern PreparedCopy prepared[1u << kPreparedBits];

// The slot of the program in the registers: the source address and the half-word of
// the destination tell the programs of text apart.
inline PreparedCopy& preparedSlot() {
    const uint32_t mix = registers[kSrcAddress] ^ registers[kDstControl];
    return prepared[(mix * 0x9E3779B1u) >> (32 - kPreparedBits)];
}

// Whether the registers hold the form's program, the destination address aside.
inline bool sameProgram(const PreparedCopy& form) {
    uint64_t sizeAndOperation, formSizeAndOperation;
    std::memcpy(&sizeAndOperation, registers + kSize, 8);
    std::memcpy(&formSizeAndOperation, &form.size, 8);
    if (registers[kDstControl] != form.registers[kDstControl] ||
        sizeAndOperation != formSizeAndOperation)
        return false;
#if defined(__SSE2__)
    // Registers 2-5: the strides and the source.
    const auto words = [](const uint32_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    return _mm_movemask_epi8(_mm_cmpeq_epi32(words(registers + 2), words(form.registers + 2))) ==
           0xFFFF;
#else
    return std::memcmp(registers + 2, form.registers + 2, 16) == 0;
#endif
}

// Runs the program in the registers from its form, if it has one and its destination
// passes the checks the form was made with. False: nothing was done.
inline bool runPrepared() {
    const PreparedCopy& form = preparedSlot();
    if (!sameProgram(form)) return false;
    const uint32_t d = registers[kDstAddress] - form.dBias;
    // Inside memory with room for a vector past the last row, and clear of the source.
    if (d > form.dLast || (form.sEnd > d && form.sLow < static_cast<int32_t>(d))) return false;
    form.run(form, memory + d);
    return true;
}

// Forgets every form (the memory or the movers changed).
void forgetPrograms();

// Records the program now in the registers, found to copy between the separate
// regions at offsets d and s, and runs it.
void prepareAndRun(uint64_t d, uint64_t s, MoverKind kind);

}  // namespace korvane::vconsole::blitter
