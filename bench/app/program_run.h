// The real Wakejingle run by a timed tool: started headless on the demo card with a
// button script, its processor time read from /proc while it runs.
#pragma once

#include <sys/types.h>

#include <string>

namespace wakejingle::bench {

// Starts the program with the script on the headless virtual console, its device
// folder under folder, its standard output thrown away. The child's pid, or -1.
pid_t startProgram(const std::string& folder, const std::string& script);

}  // namespace wakejingle::bench
