// A program on the runtime whose application does what its first argument says,
// so tests can watch the real process take the end path.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/core/rarray.h"
#include "runtime/core/spine.h"

namespace korvane {

namespace {

// The words of the command line (argument 0 first).
std::string word(const std::string& line, int index) {
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = line.find(' ', start);
        if (start == std::string::npos) return std::string();
        ++start;
    }
    size_t end = line.find(' ', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

void applicationMain() {
    std::string line = COMMANDLINE().c_text();
    std::string action = word(line, 1);
    if (action == "commandline") {
        std::printf("[%s]\n", line.c_str());
    } else if (action == "folder") {
        std::printf("[%s]\n", programFolder().c_text());
    } else if (action == "bounds") {
        NumberArray values;
        values.dimension(10);
        values(9) = 1;
        std::puts("index 9 ok");
        values(10) = 1;
        std::puts("index 10 not stopped");
    } else if (action == "call") {
        CALLPROGRAM(RString(word(line, 2).c_str()));
    } else if (action == "quit") {
        QUITPROGRAM();
    } else if (action == "exit42") {
        std::exit(42);
    } else if (action == "random") {
        std::printf("random %.0f\n", RANDOMINT(4294967294.0));
    } else if (action == "twice") {
        shutdownRuntime();
        shutdownRuntime();
    }
    std::puts("application done");
}

}  // namespace korvane
