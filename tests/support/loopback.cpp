#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane::testing {

sockaddr_in loopbackAddress(int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    return sa;
}

int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    // Port 0 lets the system choose; the port is given back when the socket closes.
    sockaddr_in sa = loopbackAddress(0);
    socklen_t size = sizeof sa;
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
                 ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &size) == 0;
    ::close(fd);
    return bound ? ntohs(sa.sin_port) : 0;
}

}  // namespace korvane::testing
