// A TCP port for tests and benchmarks that start servers on loopback.
#pragma once

namespace korvane::testing {

// A TCP port on loopback that was free a moment ago.
int freePort();

}  // namespace korvane::testing
