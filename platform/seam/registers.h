// The display controller's 16-bit registers and the blitter's 32-bit registers.
//
// Register accesses are volatile: every read and write reaches the hardware, in
// program order. Writes have effects: writing 1 to the blitter's run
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

// The blitter's 32-bit registers are plain memory on both backends (the mapped
// window on the console, an array on the virtual console): a write is one store.
// Only the run register (0x34) is more: writing it goes through startBlitter,
// which on the virtual console executes the programmed operation.
inline constexpr uint32_t kBlitterRunRegister = 0x34u;

namespace detail {
// The mapped blitter window; null until mapBlitterRegisters succeeds.
inline volatile uint32_t* blitterWindow = nullptr;
}  // namespace detail

// Writes the run register (the backend's own: a store, or the emulated engine).
void startBlitter(uint32_t value);

// The mapped blitter window itself (null before mapping), for code that writes a run
// of programs: registers are plain stores into it, the run register still goes
// through startBlitter.
inline volatile uint32_t* blitterRegisters() {
    return detail::blitterWindow;
}

// 32-bit blitter registers by byte offset (multiple of 4, below 0x100). Accesses
// before the window is mapped read 0 and write nothing.
inline uint32_t readBlitterRegister(uint32_t offset) {
    volatile uint32_t* window = detail::blitterWindow;
    return window != nullptr && offset < kBlitterRegistersSize ? window[offset >> 2] : 0;
}

inline void writeBlitterRegister(uint32_t offset, uint32_t value) {
    volatile uint32_t* window = detail::blitterWindow;
    if (window == nullptr || offset >= kBlitterRegistersSize) return;
    if ((offset & ~3u) == kBlitterRunRegister) {
        startBlitter(value);
    } else {
        window[offset >> 2] = value;
    }
}

}  // namespace korvane::seam
