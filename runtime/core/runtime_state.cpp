/*
 * Holds the single RuntimeState, built on the first call and shared by every caller.
 */
#include "runtime/core/runtime_state.h"

namespace korvane {

RuntimeState& runtimeState() {
    static RuntimeState state;
    return state;
}

}  // namespace korvane
