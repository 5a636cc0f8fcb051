#include "runtime/program/backdrop_fade.h"

#include <utility>

#include "runtime/files/resources.h"
#include "runtime/graphics/engine.h"
#include "runtime/graphics/engine_clock.h"
#include "runtime/graphics/image.h"
#include "runtime/graphics/primitives.h"
#include "runtime/graphics/screen_slots.h"
#include "runtime/program/frame_presentation.h"

namespace korvane {
namespace {

// The screen slot that holds the picture while it fades in.
constexpr int32_t kFadeSlot = 1;
constexpr double kFadeMs = 1500;

}  // namespace

void FADEBACKDROP(const RString& name) {
    OpenGLZazorade* e = engine();
    RString path;
    if (e == nullptr || !resolve_resource(name, path)) return;
    e->loadScreenSlot(kFadeSlot, path.c_text());
    CLEARBACKDROP();

    // Each frame adds the picture to black with a weight that grows with the time passed.
    const double end = engineClock() + kFadeMs;
    float s = 0.9f;
    do {
        SETBLENDMODE(1 - s);
        e->drawScreenSlot(kFadeSlot);
        PRESENTFRAME();
        s = static_cast<float>((end - engineClock()) / kFadeMs);
    } while (s > 0 && s < 1);
    SETBLENDMODE(0);
    e->drawScreenSlot(kFadeSlot);
    PRESENTFRAME();

    // The faded picture becomes the backdrop (as loading it again would) and is drawn
    // into the new back buffer, which the last present cleared to black.
    std::swap(e->screens[0], e->screens[kFadeSlot]);
    freeImage(e->screens[kFadeSlot]);
    e->drawScreenSlot(0);
}

}  // namespace korvane
