// /dev/mem: physical memory mapped into the process.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/seam/memory.h"
#include "platform/seam/paths.h"

namespace korvane::seam {

namespace {
// Keeps one process-wide descriptor for physical memory: openMemoryDevice must succeed before
// mapPhysical can map anything, and opening again reuses it.
int memoryFd = -1;
}

bool openMemoryDevice() {
    if (memoryFd >= 0) return true;
    memoryFd = ::open(hostPath(kMemDevice).c_str(), O_RDWR);
    return memoryFd >= 0;
}

void* mapPhysical(uint32_t physical, size_t length) {
    if (memoryFd < 0) return nullptr;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, memoryFd,
                     static_cast<off_t>(physical));
    // mmap signals failure with MAP_FAILED, which is not null; callers get null instead.
    return p == MAP_FAILED ? nullptr : p;
}

void closeMemoryDevice() {
    if (memoryFd >= 0) ::close(memoryFd);
    memoryFd = -1;
}

}  // namespace korvane::seam
