// Sockets: the 2.4 kernel has one entry, socketcall, taking a call number and a block of
// the call's arguments.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/linux24/kernel_call.h"

using namespace linux24;

namespace {

// Each socket function packs its arguments into an array of longs and passes that array with one
// of these call numbers to the kernel's single socketcall entry; to_result then turns the answer
// into the C library's form. The numbers run on from 1, so the order of the names is part of the
// kernel interface. Creation flags are taken off and applied afterwards with fcntl in socket and
// accept4. The address functions at the end work on text alone and make no kernel call.
enum SocketCall : long {
    kSocket = 1,
    kBind,
    kConnect,
    kListen,
    kAccept,
    kGetsockname,
    kGetpeername,
    kSocketpair,
    kSend,
    kRecv,
    kSendto,
    kRecvfrom,
    kShutdown,
    kSetsockopt,
    kGetsockopt,
    kSendmsg,
    kRecvmsg,
};

template <typename... Args>
long socket_call(SocketCall call, Args... args) {
    // The C-style cast takes integers and pointers alike. The kernel reads the arguments by
    // position, so they must be passed in the order of the C function's own parameters.
    long block[] = {(long)(args)...};
    return to_result(kernel_call<kSocketcall>(call, reinterpret_cast<long>(block)));
}

// SOCK_CLOEXEC and SOCK_NONBLOCK on a descriptor just made (2.4 knows neither flag);
// the descriptor is closed when they cannot be set.
int with_flags(int fd, int flags) {
    // A failed call passes straight through with its errno, so callers need no check of their own.
    if (fd < 0) return fd;
    bool ok = true;
    if (flags & SOCK_CLOEXEC) ok = fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
    // F_SETFL replaces the status flags as a whole, so the present ones are read first and kept.
    if (ok && (flags & SOCK_NONBLOCK))
        ok = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
    if (ok) return fd;
    close(fd);
    return -1;
}

constexpr int kTypeFlags = SOCK_CLOEXEC | SOCK_NONBLOCK;

}  // namespace

extern "C" {

int socket(int domain, int type, int protocol) {
    // The flags are masked out of the type because the kernel would take them as part of an
    // unknown socket type.
    int fd = static_cast<int>(socket_call(kSocket, domain, type & ~kTypeFlags, protocol));
    return with_flags(fd, type & kTypeFlags);
}
int socketpair(int domain, int type, int protocol, int fds[2]) {
    return static_cast<int>(socket_call(kSocketpair, domain, type, protocol, fds));
}
int bind(int fd, const struct sockaddr* address, socklen_t length) {
    return static_cast<int>(socket_call(kBind, fd, address, length));
}
int connect(int fd, const struct sockaddr* address, socklen_t length) {
    return static_cast<int>(socket_call(kConnect, fd, address, length));
}
int listen(int fd, int backlog) {
    return static_cast<int>(socket_call(kListen, fd, backlog));
}
int accept(int fd, struct sockaddr* address, socklen_t* length) {
    return static_cast<int>(socket_call(kAccept, fd, address, length));
}
int accept4(int fd, struct sockaddr* address, socklen_t* length, int flags) {
    // Checked before accept, so a bad flag does not cost the caller a waiting connection.
    if (flags & ~kTypeFlags) {
        errno = EINVAL;
        return -1;
    }
    return with_flags(accept(fd, address, length), flags);
}
ssize_t sendmsg(int fd, const struct msghdr* message, int flags) {
    return socket_call(kSendmsg, fd, message, flags);
}
ssize_t recvmsg(int fd, struct msghdr* message, int flags) {
    return socket_call(kRecvmsg, fd, message, flags);
}
int getsockname(int fd, struct sockaddr* address, socklen_t* length) {
    return static_cast<int>(socket_call(kGetsockname, fd, address, length));
}
int getpeername(int fd, struct sockaddr* address, socklen_t* length) {
    return static_cast<int>(socket_call(kGetpeername, fd, address, length));
}
ssize_t send(int fd, const void* buffer, size_t size, int flags) {
    return socket_call(kSend, fd, buffer, size, flags);
}
ssize_t recv(int fd, void* buffer, size_t size, int flags) {
    return socket_call(kRecv, fd, buffer, size, flags);
}
ssize_t sendto(int fd, const void* buffer, size_t size, int flags, const struct sockaddr* to,
               socklen_t length) {
    return socket_call(kSendto, fd, buffer, size, flags, to, length);
}
ssize_t recvfrom(int fd, void* buffer, size_t size, int flags, struct sockaddr* from,
                 socklen_t* length) {
    return socket_call(kRecvfrom, fd, buffer, size, flags, from, length);
}
int shutdown(int fd, int how) {
    return static_cast<int>(socket_call(kShutdown, fd, how));
}
int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
    return static_cast<int>(socket_call(kSetsockopt, fd, level, name, value, length));
}
int getsockopt(int fd, int level, int name, void* value, socklen_t* length) {
    return static_cast<int>(socket_call(kGetsockopt, fd, level, name, value, length));
}

int inet_aton(const char* text, struct in_addr* out) {
    unsigned parts[4];
    char tail;
    if (sscanf(text, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4)
        return 0;
    uint32_t host = 0;
    for (unsigned part : parts) {
        if (part > 255) return 0;
        host = host << 8 | part;
    }
    out->s_addr = htonl(host);
    return 1;
}

in_addr_t inet_addr(const char* text) {
    struct in_addr a;
    return inet_aton(text, &a) ? a.s_addr : INADDR_NONE;
}

char* inet_ntoa(struct in_addr address) {
    static char text[16];
    uint32_t host = ntohl(address.s_addr);
    snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(host >> 24),
             static_cast<unsigned>(host >> 16 & 255), static_cast<unsigned>(host >> 8 & 255),
             static_cast<unsigned>(host & 255));
    return text;
}

}  // extern "C"
