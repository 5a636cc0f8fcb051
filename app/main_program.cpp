// Wakejingle's main program; when it returns, the runtime ends the program.
#include "app/wakejingle.h"
#include "runtime/program/spine.h"

namespace korvane {

void applicationMain() {
    wakejingle::run();
}

}  // namespace korvane
