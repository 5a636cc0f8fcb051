// Upper memory: the page table allocator over the mapped 32 MB window.
#include "runtime/graphics/upper_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/seam/cache.h"
#include "platform/seam/memory.h"
#include "platform/seam/mmuhack.h"

namespace korvane {

namespace {

// Null before initUpperMemory and after closeUpperMemory; UpperMalloc and UpperFree both refuse to
// work then.
uint8_t* base = nullptr;
// A block's length stands only at its first page, and its later pages stay 0. A 0 alone therefore
// does not prove a page free: a scan has to start at page 0 and jump from block to block.
uint32_t pageTable[kUpperPages];

struct ReservedRun {
    uint32_t firstPage;
    uint32_t pages;
};
// Never handed out: the two frame buffers lie in the second and third.
constexpr ReservedRun kReservedRuns[] = {
    {0x4000, 512},  // 0x3000000
    {0x4404, 150},  // 0x3101000, front frame buffer
    {0x4E04, 150},  // 0x3381000, back frame buffer
    {0x5800, 32},   // 0x3600000
};

bool isReservedRun(uintptr_t page) {
    for (const ReservedRun& run : kReservedRuns) {
        if (run.firstPage == page) return true;
    }
    return false;
}

}  // namespace

void initUpperMemory() {
    if (base != nullptr) return;
    if (!seam::mmuHackPresent()) {
        seam::loadMmuHackModule();
        if (!seam::mmuHackPresent()) {
            std::puts("MMU hack failed");
            std::fflush(stdout);
            std::exit(42);
        }
    }
    if (!seam::openMemoryDevice()) {
        std::fprintf(stderr, "cannot open /dev/mem\n");
        std::exit(1);
    }
    void* mapped = seam::mapPhysical(kUpperPhysicalBase, kUpperSize);
    if (mapped == nullptr) {
        std::fprintf(stderr, "cannot map upper memory\n");
        std::exit(1);
    }
    base = static_cast<uint8_t*>(mapped);
    std::printf("Got /dev/mem at %p\n", mapped);
    // closeUpperMemory leaves the old entries behind, so a new start has to clear them before the
    // reserved runs go in.
    std::memset(pageTable, 0, sizeof pageTable);
    for (const ReservedRun& run : kReservedRuns) pageTable[run.firstPage] = run.pages;
}

void* UpperMalloc(size_t size) {
    if (base == nullptr) return nullptr;
    // Without this, size - 1 below would wrap around; an empty request takes one page.
    if (size == 0) size = 1;
    if (size > kUpperSize) {
        std::printf("UpperMalloc out of mem!");
        return nullptr;
    }
    // Rounds up: 1 and 1024 bytes give 1 page, 1025 bytes give 2.
    const uint32_t pages = static_cast<uint32_t>((size - 1) / kUpperPageSize + 1);
    uint32_t i = 0;
    while (i < kUpperPages) {
        if (pageTable[i] != 0) {
            i += pageTable[i];
            continue;
        }
        // Later starts leave even less room, so the search ends here. The test also keeps i + k
        // below inside the table.
        if (pages > kUpperPages - i) break;  // the run would end outside the table
        uint32_t k = 1;
        while (k < pages && pageTable[i + k] == 0) ++k;
        if (k < pages) {
            // For 4 pages at i = 10 with a block at 13, k stops at 3 and i becomes 13.
            i += k;  // a block starts there: the loop skips it
            continue;
        }
        pageTable[i] = pages;
        return base + static_cast<size_t>(i) * kUpperPageSize;
    }
    std::printf("UpperMalloc out of mem!");
    return nullptr;
}

void* upperZeroAlloc(size_t size) {
    void* p = UpperMalloc(size);
    if (p != nullptr) std::memset(p, 0, size);
    return p;
}

void UpperFree(void* pointer) {
    if (pointer == nullptr) return;
    // The subtraction is unsigned, so a pointer below the base wraps to a huge offset and fails
    // the same range test as one above the window.
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(base);
    // The reserved runs were never handed out: releasing one would hand the
    // frame buffers out as ordinary blocks.
    if (base == nullptr || offset >= kUpperSize || isReservedRun(offset / kUpperPageSize)) {
        std::fprintf(stderr, "UpperFree of not UpperMalloced mem: %p\n", pointer);
        return;
    }
    if (offset % kUpperPageSize != 0) std::fprintf(stderr, "delete error: %p\n", pointer);
    // Clearing this one entry frees the whole run, as its other pages already hold 0. Free
    // neighbours need no merging.
    pageTable[offset / kUpperPageSize] = 0;
}

int32_t GetUpperSize(const void* pointer) {
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(base);
    if (base == nullptr || offset >= kUpperSize) {
        std::fprintf(stderr, "GetUpperSize of not UpperMalloced mem: %p\n", pointer);
        return -1;
    }
    // This is the rounded size: a 1500-byte request reports 2048. A pointer into a later page of a
    // block gives 0.
    return static_cast<int32_t>(pageTable[offset / kUpperPageSize] * kUpperPageSize);
}

uint32_t upperToPhysical(const void* pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer) -
                                 reinterpret_cast<uintptr_t>(base)) +
           kUpperPhysicalBase;
}

uint8_t* upperBase() {
    return base;
}

void closeUpperMemory() {
    if (base == nullptr) return;
    seam::closeMemoryDevice();
    // With the base null a second call does nothing, which cleanUpDisplay relies on when it closes
    // twice.
    base = nullptr;
}

void flushCpuCaches() {
    seam::flushCpuCaches();
}

uint32_t upperPageEntry(uint32_t page) {
    return page < kUpperPages ? pageTable[page] : 0;
}

}  // namespace korvane
