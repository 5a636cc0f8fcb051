// The display controller's 16-bit registers and the blitter's 32-bit registers.
//
// Register accesses are not memory accesses: every read and write reaches the
// hardware, in program order. Writes have effects: writing 1 to the blitter's run
// register (0x34) starts the programmed operation; writing the frame-address
// registers changes the buffer the display shows.
#pragma once

#include <cstdint>

namespace korvane::seam {

// The 64 KB display I/O window at physical 0xC0000000 and the 256-byte blitter
// window at physical 0xE0020000.
inline constexpr uint32_t kDisplayRegistersPhysical = 0xC0000000u;
inline constexpr uint32_t kDisplayRegistersSize = 0x10000u;
inline constexpr uint32_t kBlitterRegistersPhysical = 0xE0020000u;
inline constexpr uint32_t kBlitterRegistersSize = 0x100u;

// Maps the display register window through the open memory device. Returns its
// address (for diagnostics) or null on failure.
void* mapDisplayRegisters();
// Maps the blitter register window. Returns its address or null on failure.
void* mapBlitterRegisters();

// 16-bit display registers by byte offset (even, below 0x10000). Accesses before
// the window is mapped read 0 and write nothing.
uint16_t readDisplayRegister(uint32_t offset);
void writeDisplayRegister(uint32_t offset, uint16_t value);

// 32-bit blitter registers by byte offset (multiple of 4, below 0x100). Accesses
// before the window is mapped read 0 and write nothing.
uint32_t readBlitterRegister(uint32_t offset);
void writeBlitterRegister(uint32_t offset, uint32_t value);

}  // namespace korvane::seam
