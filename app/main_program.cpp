// Wakejingle's main program.
#include "runtime/core/spine.h"

namespace korvane {

void applicationMain() {}

}  // namespace korvane
