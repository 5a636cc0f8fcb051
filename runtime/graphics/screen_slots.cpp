// The backdrop (screen slot 0) commands that the start-up uses.
#include "runtime/graphics/blitter.h"
#include "runtime/graphics/engine.h"

namespace korvane {

void CLEARBACKDROP() {
    OpenGLZazorade* e = engine();
    if (e != nullptr) freeImage(e->screens[0]);
    blitClearBack();
}

}  // namespace korvane
