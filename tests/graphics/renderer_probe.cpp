// A program for the renderer's process tests: the runtime's own start-up and end path
// around an application that may draw a polygon (which loads the GL renderer) and then
// leaves as its first argument says: "quit" (the end path) or "exit42" (an exit from
// elsewhere). "maps" reports whether the frame context is made, whether any GL library
// is in the process (the runtime's renderer is its own), and the renderer's identity.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/graphics/gl_renderer.h"
#include "runtime/graphics/polygons.h"
#include "runtime/graphics/video.h"
#include "runtime/program/frame_presentation.h"
#include "runtime/program/spine.h"
#include "tests/support/command_words.h"

namespace {

bool glLibraryMapped() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libOSMesa") != std::string::npos || line.find("libGL") != std::string::npos)
            return true;
    return false;
}

void report(const char* when) {
    std::printf("%s: context %s, GL library %s\n", when,
                korvane::displayHardware().frameContext != nullptr ? "made" : "not made",
                glLibraryMapped() ? "loaded" : "not loaded");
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
        report("after start-up");
        drawPolygon();
        report("after a polygon");
        const korvane::GlFunctions* gl = korvane::loadedGl();
        for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS})
            std::printf("[%s]\n", reinterpret_cast<const char*>(gl->GetString(name)));
    } else if (draw == "polygon") {
        drawPolygon();
    }
    std::fflush(stdout);
    if (leave == "exit42") std::exit(42);
    QUITPROGRAM();
}
