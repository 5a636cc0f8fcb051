#include "platform/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace korvane::fdio {

namespace {

// Moves size bytes with transfer(pointer, bytes left, offset from the start) until all
// have gone or it gives 0 (the end, for a read); the bytes moved, or -1 on a failure.
template <class Byte, class Transfer>
std::int64_t whole(Byte* data, std::size_t size, Transfer transfer) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = transfer(data + done, size - done, done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // nothing more now
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

off_t at(std::uint64_t offset, std::size_t done) {
    return static_cast<off_t>(offset + done);
}

}  // namespace

bool writeAll(int fd, const void* data, std::size_t size) {
    return whole(static_cast<const char*>(data), size,
                 [fd](const char* p, std::size_t n, std::size_t) { return ::write(fd, p, n); }) ==
           static_cast<std::int64_t>(size);
}

bool writeAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset) {
    return whole(static_cast<const char*>(data), size,
                 [fd, offset](const char* p, std::size_t n, std::size_t done) {
                     return ::pwrite(fd, p, n, at(offset, done));
                 }) == static_cast<std::int64_t>(size);
}

std::int64_t readUpTo(int fd, void* data, std::size_t size) {
    return whole(static_cast<char*>(data), size,
                 [fd](char* p, std::size_t n, std::size_t) { return ::read(fd, p, n); });
}

std::int64_t readSome(int fd, void* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

}  // namespace korvane::fdio
