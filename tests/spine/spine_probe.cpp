// A program on the runtime whose application does what its first argument says,
// so tests can watch the real process take the end path.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/core/rarray.h"
#include "runtime/program/spine.h"
#include "tests/support/command_words.h"

namespace korvane {

void applicationMain() {
    std::string line = COMMANDLINE().c_text();
    std::string action = testing::commandWord(line, 1);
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
        CALLPROGRAM(RString(testing::commandWord(line, 2).c_str()));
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
