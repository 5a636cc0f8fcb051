// The end path and the small commands around it: every way out of the program
// goes through ENDPROGRAM, which releases the runtime and starts the console's
// menu program.
#include "runtime/program/spine.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/seam/paths.h"
#include "runtime/core/runtime_state.h"

namespace korvane {

namespace {

// The end path runs once. ENDPROGRAM is also registered at process exit, so an
// exit anywhere (status 42 of the MMU set-up, say) still releases the runtime and
// looks for the menu program; when ENDPROGRAM itself exits, that handler finds
// the path already taken and does nothing.
bool endPathTaken = false;

// Replaces the process with file, argument 0 given; returns only when that fails.
void replaceProcess(const char* file, const char* argument0) {
    std::fflush(nullptr);
    char* const argv[] = {const_cast<char*>(argument0), nullptr};
    ::execv(file, argv);
}

// The four places the console's menu program may be, in order.
void startMenuProgram() {
    changeToProgramFolder();
    replaceProcess("gp2xmenu.pge", "gp2xmenu.gpe");
    replaceProcess("gp2xmenu.pgu", "gp2xmenu.gpu");
    replaceProcess("gp2xmenu", "gp2xmenu");
    std::string menuFolder = seam::hostPath(seam::kMenuFolder);
    if (::chdir(menuFolder.c_str()) != 0) {
        // The attempt below then fails like the others.
    }
    replaceProcess("gp2xmenu", "gp2xmenu");
}

// Shut-down and the menu search; returns only when no menu program started.
void takeEndPath() {
    endPathTaken = true;
    shutdownRuntime();
    startMenuProgram();
    std::puts("exit");
    std::fflush(stdout);
}

void endPathAtExit() {
    if (endPathTaken) return;
    // An exit from elsewhere: the end path runs from here.
    takeEndPath();
    // Returning lets the exit that brought us here finish with its own status.
}

}  // namespace

void registerEndPathAtExit() {
    std::atexit(endPathAtExit);
}

void ENDPROGRAM() {
    if (endPathTaken) {
        // Reached again while the end path runs (a fatal failure during
        // shut-down): nothing may be released twice, so leave at once.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    takeEndPath();
    std::exit(0);
}

RString changeToProgramFolder() {
    RString folder = programFolder();
    if (::chdir(folder.c_text()) != 0) {
        // A missing or unusable folder leaves the current directory as it is.
    }
    return folder;
}

RString programFolder() {
    const char* started = std::getenv("_");
    if (started == nullptr) return RString();
    char resolved[PATH_MAX];
    if (::realpath(started, resolved) == nullptr) return RString();
    size_t n = std::strlen(resolved);
    // Positions n down to 1; position 0 is never examined, so "/prog" stays whole.
    for (size_t i = n; i >= 1; --i) {
        if (resolved[i] == '/' || resolved[i] == '\\') {
            resolved[i] = '\0';
            break;
        }
    }
    return RString(resolved);
}

RString COMMANDLINE() {
    return runtimeState().commandLine;
}

void QUITPROGRAM() {
    ENDPROGRAM();
}

void CALLPROGRAM(const RString& path) {
    shutdownRuntime();
    replaceProcess(path.c_text(), path.c_text());
    std::printf("failed to call: %s\n", path.c_text());
    QUITPROGRAM();
}

}  // namespace korvane
