// Sockets on the console's kernel, all through its socketcall entry. The constants are
// the kernel's own, so options pass through untranslated.
#pragma once

#include <sys/types.h>

typedef unsigned int socklen_t;
typedef unsigned short sa_family_t;

struct sockaddr {
    sa_family_t sa_family;
    // With the 2-byte family this makes 16 bytes, so a sockaddr_in fits exactly when it is copied
    // through this type.
    char sa_data[14];
};

#define AF_UNSPEC 0
#define AF_UNIX 1
#define AF_LOCAL AF_UNIX
#define AF_INET 2
#define PF_UNSPEC AF_UNSPEC
#define PF_UNIX AF_UNIX
#define PF_INET AF_INET

#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOCK_RAW 3

#define SOL_SOCKET 1
#define SO_DEBUG 1
#define SO_REUSEADDR 2
#define SO_TYPE 3
// Reading this option also clears the pending error. A non-blocking connect leaves its outcome
// here once the socket turns writable.
#define SO_ERROR 4
#define SO_DONTROUTE 5
#define SO_BROADCAST 6
#define SO_SNDBUF 7
#define SO_RCVBUF 8
#define SO_KEEPALIVE 9
#define SO_LINGER 13
#define SO_RCVTIMEO 20
#define SO_SNDTIMEO 21

#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTWAIT 0x40
#define MSG_WAITALL 0x100
// Sending on a broken connection then fails with EPIPE alone, without raising SIGPIPE.
#define MSG_NOSIGNAL 0x4000

#define SHUT_RD 0
#define SHUT_WR 1
#define SHUT_RDWR 2

// Socket type flags of later kernels; 2.4 takes none, so the layer sets them with fcntl.
#define SOCK_NONBLOCK 0x800
// Both flags lie above the type numbers, so they can be OR-ed into a type and masked off again:
// 0x80801 is SOCK_STREAM with both.
#define SOCK_CLOEXEC 0x80000

#define SOMAXCONN 128

#include <sys/uio.h>

struct msghdr {
    void* msg_name;
    socklen_t msg_namelen;
    struct iovec* msg_iov;
    size_t msg_iovlen;
    void* msg_control;
    size_t msg_controllen;
    // Filled in by recvmsg; for sendmsg the flags argument counts, not this field.
    int msg_flags;
};

// With l_onoff set, close waits up to l_linger seconds for unsent data; an l_linger of 0 drops
// that data and resets a TCP connection.
struct linger {
    int l_onoff;
    int l_linger;
};

#ifdef __cplusplus
extern "C" {
#endif
int socket(int domain, int type, int protocol);
int socketpair(int domain, int type, int protocol, int fds[2]);
int bind(int fd, const struct sockaddr* address, socklen_t length);
int connect(int fd, const struct sockaddr* address, socklen_t length);
int listen(int fd, int backlog);
// On entry *length is the room at address, on return the size of the peer's address, so it must be
// set again before each call.
int accept(int fd, struct sockaddr* address, socklen_t* length);
int accept4(int fd, struct sockaddr* address, socklen_t* length, int flags);
ssize_t sendmsg(int fd, const struct msghdr* message, int flags);
ssize_t recvmsg(int fd, struct msghdr* message, int flags);
int getsockname(int fd, struct sockaddr* address, socklen_t* length);
int getpeername(int fd, struct sockaddr* address, socklen_t* length);
ssize_t send(int fd, const void* buffer, size_t size, int flags);
// On a stream socket a result of 0 for a nonzero size means the peer has finished sending.
ssize_t recv(int fd, void* buffer, size_t size, int flags);
ssize_t sendto(int fd, const void* buffer, size_t size, int flags, const struct sockaddr* to,
               socklen_t length);
ssize_t recvfrom(int fd, void* buffer, size_t size, int flags, struct sockaddr* from,
                 socklen_t* length);
int shutdown(int fd, int how);
int setsockopt(int fd, int level, int name, const void* value, socklen_t length);
int getsockopt(int fd, int level, int name, void* value, socklen_t* length);
#ifdef __cplusplus
}
#endif
