// A program for the renderer's process tests: the runtime's own start-up and end path
// around an application that may draw a polygon (which loads the GL renderer) and then
// leaves as its first argument says: "quit" (the end path) or "exit42" (an exit from
// elsewhere). "maps" reports whether the renderer's library is in the process.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/graphics/polygons.h"
#include "runtime/program/frame_presentation.h"
#include "runtime/program/spine.h"
#include "tests/support/command_words.h"

namespace {

bool rendererMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libOSMesa") != std::string::npos) return true;
    return false;
}

void drawPolygon() {
    korvane::BEGINPOLYGON(-1);
    korvane::POLYGONVERTEX(10, 10, 0, 0, 0xFFFFFF);
    korvane::POLYGONVERTEX(40, 10, 0, 0, 0xFFFFFF);
    korvane::POLYGONVERTEX(40, 30, 0, 0, 0xFFFFFF);
    korvane::ENDPOLYGON();
    korvane::PRESENTFRAME();
}

}  // namespace

void korvane::applicationMain() {
    const std::string line = COMMANDLINE().c_text();
    const std::string draw = testing::commandWord(line, 1);
    const std::string leave = testing::commandWord(line, 2);
    if (draw == "maps") {
        std::printf("after start-up: %s\n", rendererMapped() ? "loaded" : "not loaded");
        drawPolygon();
        std::printf("after a polygon: %s\n", rendererMapped() ? "loaded" : "not loaded");
    } else if (draw == "polygon") {
        drawPolygon();
    }
    std::fflush(stdout);
    if (leave == "exit42") std::exit(42);
    QUITPROGRAM();
}
