// The path tests link the runtime but run no application program.
#include "runtime/program/spine.h"

namespace korvane {
void applicationMain() {}
}  // namespace korvane
