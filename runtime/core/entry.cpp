// Process entry: the arguments, each followed by one space, form the command line.
#include "runtime/core/rstring.h"
#include "runtime/core/runtime_state.h"
#include "runtime/core/spine.h"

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
    korvane::RString commandLine;
    for (int i = 0; i < argc; ++i) {
        commandLine += argv[i];
        commandLine += " ";
    }
    korvane::runtimeMain(commandLine.c_text());
}
