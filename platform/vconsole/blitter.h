// The virtual console's blitter: 32-bit registers in plain memory (the window the
// register seam stores into); writing 1 to the run register (0x34) executes the
// programmed operation at once, after which the run register reads idle.
//
// The engine, not particular programs, is emulated:
//  - destination / source control: 0x20 = 16 bits per pixel; the low five bits are
//    the bit offset of the first pixel in its 32-bit word (0x10: the upper
//    half-word, an odd pixel). Source control 0x80 enables the source, 0x100
//    reads it from memory.
//  - pattern control 0x20 enables the one-bit pattern; its bits are not loaded by
//    the runtime and read as set, so the pattern paints the foreground colour
//    (equal foreground and background give a solid fill either way).
//  - operation: bits 0-7 a ternary raster operation over pattern, source and
//    destination (0xCC copy, 0xF0 pattern, 0xAA keep); 0x100 left to right and 0x200
//    top to bottom (the order pixels are visited in; addresses always name the
//    top-left corner); 0x800 transparency with the 5:6:5 key in bits 16-31.
//  - size: height << 16 | width. Addresses are physical; an operation reaching
//    outside memory is refused with a diagnostic and changes nothing.
#pragma once

#include <cstdint>

namespace korvane::vconsole {

// The register window: 64 words, register offset / 4. A write of the run
// register is seam::startBlitter, defined with the engine: bit 0 set executes
// the programmed operation.
uint32_t* blitterWindow();

// Operations executed since the process started (tests, benchmarks).
uint64_t blitterOperations();

// Whether keyed rows may use the processor's 256-bit vectors (the default
// where it has them); false keeps to the 128-bit path every PC has (tests).
void blitterAllowWideVectors(bool allow);

}  // namespace korvane::vconsole
