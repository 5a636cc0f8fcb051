// The emulated physical memory and the memory device seam over it.
#include "platform/vconsole/memory.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

#include "platform/seam/memory.h"

namespace korvane::vconsole {

uint8_t* upperWindow() {
    static uint8_t* const window = [] {
        // Anonymous memory is zeroed and only committed where it is touched.
        void* p = ::mmap(nullptr, kUpperBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            std::fprintf(stderr, "virtual console: cannot reserve 32 MB of upper memory\n");
            std::abort();
        }
        return static_cast<uint8_t*>(p);
    }();
    return window;
}

uint8_t* physicalToHost(uint64_t physical, uint64_t length) {
    if (physical < kUpperPhysical) return nullptr;
    const uint64_t offset = physical - kUpperPhysical;
    if (offset > kUpperBytes || length > kUpperBytes - offset) return nullptr;
    return upperWindow() + offset;
}

}  // namespace korvane::vconsole

namespace korvane::seam {

namespace {
bool memoryDeviceOpen = false;
}

bool openMemoryDevice() {
    memoryDeviceOpen = true;
    return true;
}

void* mapPhysical(uint32_t physical, size_t length) {
    if (!memoryDeviceOpen) return nullptr;
    return vconsole::physicalToHost(physical, length);
}

void closeMemoryDevice() {
    memoryDeviceOpen = false;
}

}  // namespace korvane::seam
