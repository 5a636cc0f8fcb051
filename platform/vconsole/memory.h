// The virtual console's memory: the 32 MB upper window from physical 0x2000000.
// The frame buffers are part of it, at their physical addresses, as on the
// console where they are the same memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::vconsole {

inline constexpr uint32_t kUpperPhysical = 0x2000000u;
inline constexpr uint32_t kUpperBytes = 0x2000000u;

// The emulated upper memory, zeroed at first use.
uint8_t* upperWindow();

// Host address of length bytes at a physical address, or null when any of them
// lies outside the emulated memory.
uint8_t* physicalToHost(uint64_t physical, uint64_t length);

}  // namespace korvane::vconsole
