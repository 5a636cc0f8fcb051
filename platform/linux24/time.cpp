// Time: the time of day, process times, sleeping and the kernel's random bytes. newlib's
// time_t is 64 bits; the kernel's timeval and timespec hold 32-bit longs.
#include <errno.h>
#include <fcntl.h>
#include <sys/time.h>
#include <sys/times.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "platform/linux24/kernel_call.h"

using namespace linux24;

namespace {

struct KernelTime {
    int32_t seconds;
    int32_t fraction;  // microseconds in a timeval, nanoseconds in a timespec
};

long arg(const void* p) {
    return reinterpret_cast<long>(p);
}

}  // namespace

extern "C" {

int _gettimeofday(struct timeval* tv, void* /*timezone*/) {
    KernelTime now{};
    if (to_result(kernel_call<kGettimeofday>(arg(&now), 0)) < 0) return -1;
    if (tv) {
        tv->tv_sec = now.seconds;
        tv->tv_usec = now.fraction;
    }
    return 0;
}
int gettimeofday(struct timeval* tv, void* tz) __attribute__((alias("_gettimeofday")));

int clock_gettime(clockid_t clock, struct timespec* now) {
    if (clock != CLOCK_REALTIME && clock != CLOCK_MONOTONIC) {
        errno = EINVAL;
        return -1;
    }
    struct timeval day;
    if (_gettimeofday(&day, nullptr) < 0) return -1;
    now->tv_sec = day.tv_sec;
    now->tv_nsec = static_cast<long>(day.tv_usec) * 1000L;
    return 0;
}

clock_t _times(struct tms* out) {
    return static_cast<clock_t>(to_result(kernel_call<kTimes>(arg(out))));
}
clock_t times(struct tms* out) __attribute__((alias("_times")));

int nanosleep(const struct timespec* request, struct timespec* remaining) {
    if (request->tv_sec < 0 || request->tv_nsec < 0 || request->tv_nsec >= 1000000000L) {
        errno = EINVAL;
        return -1;
    }
    // Longer sleeps than a 32-bit second count are cut to the longest the kernel takes.
    KernelTime wanted{
        request->tv_sec > INT32_MAX ? INT32_MAX : static_cast<int32_t>(request->tv_sec),
        static_cast<int32_t>(request->tv_nsec)};
    KernelTime left{};
    int r = static_cast<int>(to_result(kernel_call<kNanosleep>(arg(&wanted), arg(&left))));
    if (r < 0 && remaining) {
        remaining->tv_sec = left.seconds;
        remaining->tv_nsec = left.fraction;
    }
    return r;
}

int usleep(useconds_t microseconds) {
    struct timespec t = {static_cast<time_t>(microseconds / 1000000),
                         static_cast<long>(microseconds % 1000000) * 1000};
    return nanosleep(&t, nullptr);
}

unsigned sleep(unsigned seconds) {
    struct timespec t = {static_cast<time_t>(seconds), 0}, left = {};
    if (nanosleep(&t, &left) == 0) return 0;
    return static_cast<unsigned>(left.tv_sec) + (left.tv_nsec > 0);
}

// libstdc++'s random_device asks for this. 2.4 has no getrandom: the bytes come from
// /dev/urandom, and without it the call fails (never a made-up seed).
int getentropy(void* buffer, size_t size) {
    if (size > 256) {
        errno = EIO;
        return -1;
    }
    long fd = to_result(kernel_call<kOpen>(arg("/dev/urandom"), 0 /*O_RDONLY*/));
    if (fd < 0) return -1;
    auto* p = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < size) {
        long n = kernel_call<kRead>(fd, arg(p + done), static_cast<long>(size - done));
        if (n == -4 /*EINTR*/) continue;
        if (n <= 0) {
            kernel_call<kClose>(fd);
            errno = EIO;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    kernel_call<kClose>(fd);
    return 0;
}

}  // extern "C"
