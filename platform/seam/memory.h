// Physical memory windows: the console's memory device, mapped into the process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::seam {

// Opens the memory device (/dev/mem) for reading and writing and keeps the handle.
// Returns false when it cannot be opened. Opening it again while open is a no-op.
bool openMemoryDevice();

// Maps length bytes of physical memory starting at physical (page aligned),
// readable, writable and shared, through the open memory device. Returns the
// virtual address, or null when the device is not open or the mapping fails.
// Mappings stay until the process ends, also after closeMemoryDevice.
void* mapPhysical(uint32_t physical, size_t length);

// Closes the memory device handle; existing mappings stay valid.
void closeMemoryDevice();

}  // namespace korvane::seam
