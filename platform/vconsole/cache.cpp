// The emulated blitter and display read memory through the same coherent view as
// the CPU: only the compiler must not keep pixel writes in registers.
#include <atomic>

#include "platform/seam/cache.h"

namespace korvane::seam {

void flushCpuCaches() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

}  // namespace korvane::seam
