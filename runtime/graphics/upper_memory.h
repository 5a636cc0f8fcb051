// Upper memory: the 32 MB of physical memory from 0x2000000 mapped into the
// process and handed out in 1 KB pages. Frame buffers, image pixels and renderer
// memory live here, where the blitter reaches them by physical address.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane {

inline constexpr uint32_t kUpperPhysicalBase = 0x2000000u;
inline constexpr uint32_t kUpperSize = 0x2000000u;  // 32 MB
inline constexpr uint32_t kUpperPageSize = 1024u;
inline constexpr uint32_t kUpperPages = kUpperSize / kUpperPageSize;  // 32768

// Maps upper memory and writes the reserved runs into the page table. Needs the
// MMU helper module: without it, prints "MMU hack failed" and exits with status 42.
// Does nothing when already initialised.
void initUpperMemory();

// First fit in whole 1 KB pages; 1 KB aligned. Null when nothing fits ("UpperMalloc
// out of mem!") or before initUpperMemory.
void* UpperMalloc(size_t size);
// UpperMalloc, then the first size bytes set to 0.
void* upperZeroAlloc(size_t size);
// Releases the block starting at pointer. A null pointer does nothing; the
// reserved runs (the frame buffers among them) are never released.
void UpperFree(void* pointer);
// Size in bytes of the block starting at pointer (pages x 1024), or -1 outside upper memory.
int32_t GetUpperSize(const void* pointer);
// Physical address of a pointer into upper memory.
uint32_t upperToPhysical(const void* pointer);
// Virtual address of upper memory (null while not initialised).
uint8_t* upperBase();
// Closes the memory device; the mapping stays until the process ends.
void closeUpperMemory();
// Makes CPU-written pixels visible to the blitter (see platform/seam/cache.h).
void flushCpuCaches();

// The page table entry of page i (0 = no block starts there; else its length in pages).
uint32_t upperPageEntry(uint32_t page);

}  // namespace korvane
