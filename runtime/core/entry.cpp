// Process entry: the arguments, each followed by one space, form the command line.
#include "runtime/core/rstring.h"
#include "runtime/core/spine.h"

int main(int argc, char** argv) {
    korvane::RString commandLine;
    for (int i = 0; i < argc; ++i) {
        commandLine += argv[i];
        commandLine += " ";
    }
    korvane::runtimeMain(commandLine.c_text());
}
