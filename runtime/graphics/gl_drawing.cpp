// GL drawing over the back buffer: the frame context made at video start-up and kept on
// the back buffer.
#include "runtime/graphics/gl_drawing.h"

#include "runtime/graphics/blitter.h"
#include "runtime/graphics/screen_surface.h"
#include "runtime/graphics/upper_memory.h"
#include "runtime/graphics/video.h"

namespace korvane {

namespace {

// The GL state every program starts with. Polygons get a projection in which the
// position (x, -y) lands on back-buffer pixel (x, y); alpha 0 (the key colour) lets
// what is behind show through.
void initialState(const GlFunctions& gl) {
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0.0, kSurfaceWidth, -kSurfaceHeight, 0.0, -1.0, 1.0);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

void gl_drawing_state::finish() {
    pending = false;
    flushCpuCaches();
}

void startGlDrawing() {
    DisplayHardware& hw = displayHardware();
    if (hw.frameContext == nullptr) {
        void* buffers[1] = {surfaceWithoutSettling().backPixels};
        hw.frameContext = createFrameContext(kSurfaceWidth, kSurfaceHeight, 16, buffers, 1);
        korvane::makeFrameContextCurrent(hw.frameContext, 0);
        initialState(*loadedGl());
    } else {
        followBackBuffer();  // a second start-up keeps its context
    }
    flushCpuCaches();
}

const GlFunctions* glDrawing() {
    return displayHardware().frameContext != nullptr ? loadedGl() : nullptr;
}

const GlFunctions* beginGlDrawing() {
    const GlFunctions* gl = glDrawing();
    if (gl != nullptr) waitBlitter();
    return gl;
}

void endGlDrawing() {
    gl_drawing_state::pending = true;
}

void followBackBuffer() {
    DisplayHardware& hw = displayHardware();
    if (hw.frameContext != nullptr)
        korvane::rebindFrameContextBuffer(hw.frameContext, surfaceWithoutSettling().backPixels);
}

void releaseGlDrawing() {
    DisplayHardware& hw = displayHardware();
    if (hw.frameContext == nullptr) return;
    korvane::deleteFrameContext(hw.frameContext);  // not the renderer's own, found by its argument
    hw.frameContext = nullptr;
    gl_drawing_state::pending = false;
}

}  // namespace korvane
