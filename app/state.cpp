// The application's one state.
#include "app/wakejingle.h"

namespace wakejingle {

State& state() {
    static State s;
    return s;
}

}  // namespace wakejingle
