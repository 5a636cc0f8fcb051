// ARM920T cache maintenance through the system control coprocessor (CP15).
#include "platform/seam/cache.h"

namespace korvane::seam {

void flushCpuCaches() {
#if defined(__arm__)
    unsigned int zero = 0;
    // Drain the write buffer.
    __asm__ __volatile__("mcr p15, 0, %0, c7, c10, 4" : : "r"(zero) : "memory");
    // Clean and invalidate every data-cache line by index (bits 26-31) and
    // segment (bits 5-7): 8 segments of 64 lines.
    for (unsigned int segment = 0; segment < 8; ++segment) {
        for (unsigned int index = 0; index < 64; ++index) {
            const unsigned int line = (index << 26) | (segment << 5);
            __asm__ __volatile__("mcr p15, 0, %0, c7, c14, 2" : : "r"(line) : "memory");
        }
    }
    // Invalidate the instruction and data caches.
    __asm__ __volatile__("mcr p15, 0, %0, c7, c7, 0" : : "r"(zero) : "memory");
#else
    // Built for another processor (the device backend is compiled everywhere):
    // keep at least the compiler's ordering.
    __asm__ __volatile__("" : : : "memory");
#endif
}

}  // namespace korvane::seam
