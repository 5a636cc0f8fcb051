// The spine of the process: entry, start-up, shut-down and the end path.
#pragma once

#include "runtime/core/end_path.h"
#include "runtime/core/rstring.h"

namespace korvane {

// Runs the runtime with a zero-terminated command line: start-up, the application, ENDPROGRAM.
[[noreturn]] void runtimeMain(const char* commandLine);
// Creates every runtime object in its fixed order. Returns 0.
int startRuntime(const char* commandLine, const char* programName);
// Releases every runtime object in its fixed order; safe to call again.
void shutdownRuntime();
// Registers the end path to run at process exit (the first step of start-up).
void registerEndPathAtExit();
// The absolute folder of the started program, from the environment variable "_".
RString programFolder();
// Makes the program folder current (a failure leaves the directory as it is); gives the folder.
RString changeToProgramFolder();

// The program's command line: every argument, the program's own path first, each followed by a
// space.
RString COMMANDLINE();
// Ends the program the normal way: shut-down, then the console's menu program.
[[noreturn]] void QUITPROGRAM();
// Shuts the runtime down and starts the program at path in its place (no search of PATH).
[[noreturn]] void CALLPROGRAM(const RString& path);

// The application's main program (app/).
void applicationMain();

}  // namespace korvane
