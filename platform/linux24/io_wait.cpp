// Waiting on descriptors: select (the kernel's _newselect, whose fd_set has newlib's bit
// layout but whose timeval holds 32-bit seconds) and poll.
#include <errno.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/time.h>

#include <cstdint>

#include "platform/linux24/kernel_call.h"

using namespace linux24;

extern "C" {

int select(int count, fd_set* read, fd_set* write, fd_set* error, struct timeval* timeout) {
    if (count < 0 || count > FD_SETSIZE) {
        errno = EINVAL;
        return -1;
    }
    struct {
        int32_t seconds, microseconds;
    } kernel_timeout{};
    if (timeout) {
        kernel_timeout.seconds =
            timeout->tv_sec > INT32_MAX ? INT32_MAX : static_cast<int32_t>(timeout->tv_sec);
        kernel_timeout.microseconds = static_cast<int32_t>(timeout->tv_usec);
    }
    long r = kernel_call<kNewselect>(count, reinterpret_cast<long>(read),
                                     reinterpret_cast<long>(write), reinterpret_cast<long>(error),
                                     timeout ? reinterpret_cast<long>(&kernel_timeout) : 0);
    // Like Linux, the time left is written back.
    if (timeout) {
        timeout->tv_sec = kernel_timeout.seconds;
        timeout->tv_usec = kernel_timeout.microseconds;
    }
    return static_cast<int>(to_result(r));
}

int poll(struct pollfd* fds, nfds_t count, int timeout_ms) {
    return static_cast<int>(to_result(
        kernel_call<kPoll>(reinterpret_cast<long>(fds), static_cast<long>(count), timeout_ms)));
}

}  // extern "C"
