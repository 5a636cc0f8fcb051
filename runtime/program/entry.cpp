// Process entry: the arguments, each followed by one space, form the command line.
#include <cstdio>

#include "runtime/core/rstring.h"
#include "runtime/core/runtime_state.h"
#include "runtime/program/spine.h"

namespace korvane {

void runtimeMain(const char* commandLine) {
    RuntimeState& state = runtimeState();
    state.screenWidth = 640;
    state.screenHeight = 480;
    state.commandLine = commandLine;
    state.frameRate = 60;
    state.screenMode = 0;
    startRuntime(commandLine, "Wakejingle");
    applicationMain();
    ENDPROGRAM();
}

}  // namespace korvane

int main(int argc, char** argv) {
    // Progress and diagnostic lines reach a log or a pipe line by line, so a
    // program that is killed has still said how far it got.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    korvane::RString commandLine;
    for (int i = 0; i < argc; ++i) {
        commandLine += argv[i];
        commandLine += " ";
    }
    korvane::runtimeMain(commandLine.c_text());
}
