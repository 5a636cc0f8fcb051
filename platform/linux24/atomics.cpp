// The atomic operations GCC leaves to a library on ARMv4T, whose only atomic instruction
// is SWP: each runs under one process-wide spinlock. A signal handler must not use them
// (it could wait for the lock its own thread holds).
#include <cstdint>
#include <cstring>

#include "platform/linux24/threads.h"

namespace {
// Supplies the atomic functions that compiled code calls by name, for objects of 1, 2, 4 and 8
// bytes through two macros and for other sizes through memcpy. This one lock serves all the
// widths, so operations of different sizes on the same memory also exclude each other. Functions
// that build on another one take no lock themselves, since the inner call takes it and a thread
// that already held it would wait for itself. The memory-order arguments are accepted and ignored.
linux24::SpinLock atomic_lock;
}

// Makes the whole set for one width N with value type T. Even a plain load takes the lock, so it
// cannot see half of an 8-byte store. In compare-exchange with 5 expected and 9 desired, a 5 at p
// becomes 9 and the result is true; a 7 at p stays, 7 is written to expected for the caller's next
// try, and the result is false. The flag for a weak exchange is ignored, as this one does not fail
// without a real difference. A line comment inside the body would swallow the lines joined to it.
#define LINUX24_ATOMICS(N, T)                                                                  \
    T __atomic_load_##N(const volatile void* p, int) {                                         \
        linux24::SpinGuard g(atomic_lock);                                                     \
        return *static_cast<const volatile T*>(p);                                             \
    }                                                                                          \
    void __atomic_store_##N(volatile void* p, T v, int) {                                      \
        linux24::SpinGuard g(atomic_lock);                                                     \
        *static_cast<volatile T*>(p) = v;                                                      \
    }                                                                                          \
    T __atomic_exchange_##N(volatile void* p, T v, int) {                                      \
        linux24::SpinGuard g(atomic_lock);                                                     \
        T old = *static_cast<volatile T*>(p);                                                  \
        *static_cast<volatile T*>(p) = v;                                                      \
        return old;                                                                            \
    }                                                                                          \
    bool __atomic_compare_exchange_##N(volatile void* p, void* expected, T desired, bool, int, \
                                       int) {                                                  \
        linux24::SpinGuard g(atomic_lock);                                                     \
        T current = *static_cast<volatile T*>(p);                                              \
        if (current == *static_cast<T*>(expected)) {                                           \
            *static_cast<volatile T*>(p) = desired;                                            \
            return true;                                                                       \
        }                                                                                      \
        *static_cast<T*>(expected) = current;                                                  \
        return false;                                                                          \
    }                                                                                          \
    LINUX24_ATOMIC_OP(N, T, add, +)                                                            \
    LINUX24_ATOMIC_OP(N, T, sub, -)                                                            \
    LINUX24_ATOMIC_OP(N, T, and, &)                                                            \
    LINUX24_ATOMIC_OP(N, T, or, |)                                                             \
    LINUX24_ATOMIC_OP(N, T, xor, ^)                                                            \
    T __sync_val_compare_and_swap_##N(volatile void* p, T expected, T desired) {               \
        linux24::SpinGuard g(atomic_lock);                                                     \
        T current = *static_cast<volatile T*>(p);                                              \
        if (current == expected) *static_cast<volatile T*>(p) = desired;                       \
        return current;                                                                        \
    }                                                                                          \
    bool __sync_bool_compare_and_swap_##N(volatile void* p, T expected, T desired) {           \
        return __sync_val_compare_and_swap_##N(p, expected, desired) == expected;              \
    }                                                                                          \
    T __sync_lock_test_and_set_##N(volatile void* p, T v) {                                    \
        return __atomic_exchange_##N(p, v, 0);                                                 \
    }

// Makes the four forms of one arithmetic or bitwise operation; it may stand after LINUX24_ATOMICS
// because macros are expanded only where they are used, further down. The cast to T wraps the
// result to the width: with one byte, 250 + 10 stores 4, fetch_add returns 250 and add_fetch
// returns 4. The forms that return the new value work it out from the old one they were given, not
// by reading p again, since another thread may have changed it after the lock was released.
#define LINUX24_ATOMIC_OP(N, T, name, op)                                 \
    T __atomic_fetch_##name##_##N(volatile void* p, T v, int) {           \
        linux24::SpinGuard g(atomic_lock);                                \
        T old = *static_cast<volatile T*>(p);                             \
        *static_cast<volatile T*>(p) = static_cast<T>(old op v);          \
        return old;                                                       \
    }                                                                     \
    T __atomic_##name##_fetch_##N(volatile void* p, T v, int m) {         \
        return static_cast<T>(__atomic_fetch_##name##_##N(p, v, m) op v); \
    }                                                                     \
    T __sync_fetch_and_##name##_##N(volatile void* p, T v) {              \
        return __atomic_fetch_##name##_##N(p, v, 0);                      \
    }                                                                     \
    T __sync_##name##_and_fetch_##N(volatile void* p, T v) {              \
        return __atomic_##name##_fetch_##N(p, v, 0);                      \
    }

extern "C" {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wbuiltin-declaration-mismatch"
// The types GCC declares these with (unsigned int, not uint32_t's unsigned long).
LINUX24_ATOMICS(1, unsigned char)
LINUX24_ATOMICS(2, unsigned short)
LINUX24_ATOMICS(4, unsigned int)
LINUX24_ATOMICS(8, unsigned long long)

// Objects of other sizes: copied whole under the lock.
void __atomic_load(size_t size, const volatile void* p, void* out, int) {
    // The guard holds the lock until the function returns, so the copy cannot mix bytes from
    // before and after another thread's store made through these functions.
    linux24::SpinGuard g(atomic_lock);
    std::memcpy(out, const_cast<const void*>(p), size);
}
void __atomic_store(size_t size, volatile void* p, void* in, int) {
    linux24::SpinGuard g(atomic_lock);
    // The casts drop volatile only because memcpy takes plain pointers.
    std::memcpy(const_cast<void*>(p), in, size);
}
void __atomic_exchange(size_t size, volatile void* p, void* in, void* out, int) {
    linux24::SpinGuard g(atomic_lock);
    // The old value must be copied out first, as the next copy overwrites it.
    std::memcpy(out, const_cast<const void*>(p), size);
    std::memcpy(const_cast<void*>(p), in, size);
}
bool __atomic_compare_exchange(size_t size, volatile void* p, void* expected, void* desired, int,
                               int) {
    linux24::SpinGuard g(atomic_lock);
    // The comparison is by bytes, so padding counts: two structures with equal members can still
    // differ here.
    if (std::memcmp(const_cast<const void*>(p), expected, size) == 0) {
        std::memcpy(const_cast<void*>(p), desired, size);
        return true;
    }
    // The caller gets every byte now at p, padding included, so a retry with this value can match.
    std::memcpy(expected, const_cast<const void*>(p), size);
    return false;
}
#pragma GCC diagnostic pop

// One processor, in order: a barrier only has to keep the compiler from moving accesses.
void __sync_synchronize() {
    // This emits no instruction and takes no lock; the clobber makes the compiler finish earlier
    // memory accesses before this point and read memory afresh after it.
    asm volatile("" ::: "memory");
}

}  // extern "C"
