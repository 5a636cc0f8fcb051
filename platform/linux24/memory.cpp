// Memory: the heap's break for newlib's malloc, and mappings (mmap2 counts its offset in
// 4096-byte pages, so offsets past 4 GiB of a device stay reachable).
#include <errno.h>
#include <malloc.h>
#include <stddef.h>
#include <sys/types.h>

#include <sys/mman.h>
#include "platform/linux24/kernel_call.h"
#include "platform/linux24/threads.h"

using namespace linux24;

namespace {
// Null until the first _sbrk asks the kernel; read and changed only under break_lock, so that two
// threads cannot be given the same memory.
char* current_break = nullptr;
SpinLock break_lock;
}  // namespace

extern "C" {

void* _sbrk(ptrdiff_t increment) {
    SpinGuard guard(break_lock);
    if (!current_break) current_break = reinterpret_cast<char*>(kernel_call<kBrk>(0));
    char* wanted = current_break + increment;
    char* got = reinterpret_cast<char*>(kernel_call<kBrk>(reinterpret_cast<long>(wanted)));
    // The kernel's brk answers with the break in force, not a negated errno, so a refusal shows as
    // an address other than the one wanted. current_break then keeps its value.
    if (got != wanted) {
        errno = ENOMEM;
        return reinterpret_cast<void*>(-1);
    }
    char* old = current_break;
    current_break = wanted;
    return old;
}

// newlib has memalign but leaves posix_memalign to the system.
int posix_memalign(void** out, size_t alignment, size_t size) {
    // A power of two shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16 and
    // is refused. Errors are returned as the result, and *out is left alone.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1))) return EINVAL;
    void* p = memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    // The shift below would silently drop these low 12 bits; an offset of 8192 passes and becomes
    // page 2.
    if (offset & 4095) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    long r = kernel_call<kMmap2>(reinterpret_cast<long>(address), static_cast<long>(length),
                                 protection, flags, fd, offset >> 12);
    // A plain test for negative values would reject mappings at 0x80000000 and above, which are
    // negative as a 32-bit long.
    if (is_error(r)) {
        // Called only to set errno, since failure here is MAP_FAILED.
        to_result(r);
        return MAP_FAILED;
    }
    return reinterpret_cast<void*>(r);
}

int munmap(void* address, size_t length) {
    return static_cast<int>(to_result(
        kernel_call<kMunmap>(reinterpret_cast<long>(address), static_cast<long>(length))));
}

int mprotect(void* address, size_t length, int protection) {
    return static_cast<int>(to_result(kernel_call<kMprotect>(
        reinterpret_cast<long>(address), static_cast<long>(length), protection)));
}

}  // extern "C"
