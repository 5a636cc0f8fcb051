// Loopback addresses for tests and benchmarks that start servers on this machine.
#pragma once

#include <netinet/in.h>

namespace korvane::testing {

// 127.0.0.1 with port, ready for bind or connect.
sockaddr_in loopbackAddress(int port);

// A TCP port on loopback that was free a moment ago.
int freePort();

}  // namespace korvane::testing
