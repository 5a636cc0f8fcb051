// GL drawing over the back buffer: the renderer made on first use and kept in step with
// 2D drawing.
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

// GL's colour buffer takes the back buffer's pixels (rows top-down, so drawn upward
// from the top-left corner), untextured and unblended.
void refreshFromBackBuffer(const GlFunctions& gl, const uint16_t* back) {
    gl.PushAttrib(GL_ENABLE_BIT | GL_PIXEL_MODE_BIT);
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_DEPTH_TEST);
    gl.WindowPos2i(0, kSurfaceHeight);
    gl.PixelZoom(1.0f, -1.0f);
    gl.DrawPixels(kSurfaceWidth, kSurfaceHeight, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, back);
    gl.PopAttrib();
}

}  // namespace

void gl_drawing_state::finish() {
    pending = false;
    const GlFunctions* gl = loadedGl();
    if (gl == nullptr) return;
    waitBlitter();
    gl->Finish();  // copies GL's colour buffer into the back buffer
    flushCpuCaches();
}

const GlFunctions* glDrawing() {
    const ScreenSurface& surface = surfaceWithoutSettling();
    DisplayHardware& hw = displayHardware();
    if (hw.frameContext == nullptr) {
        if (surface.backPixels == nullptr || hw.rendererAbandoned) return nullptr;
        void* buffers[1] = {surface.backPixels};
        hw.frameContext = createFrameContext(kSurfaceWidth, kSurfaceHeight, 16, buffers, 1);
        makeFrameContextCurrent(hw.frameContext, 0);
        flushCpuCaches();
        if (const GlFunctions* gl = loadedGl()) initialState(*gl);
        gl_drawing_state::stale = true;
    }
    return loadedGl();
}

const GlFunctions* beginGlDrawing() {
    const GlFunctions* gl = glDrawing();
    if (gl == nullptr) return nullptr;
    if (gl_drawing_state::stale) {
        waitBlitter();
        if (gl_drawing_state::cleared) {
            gl->ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            gl->Clear(GL_COLOR_BUFFER_BIT);
        } else {
            refreshFromBackBuffer(*gl, surfaceWithoutSettling().backPixels);
        }
        gl_drawing_state::stale = false;
    }
    return gl;
}

void endGlDrawing() {
    gl_drawing_state::pending = true;
}

void followBackBuffer() {
    DisplayHardware& hw = displayHardware();
    if (hw.frameContext != nullptr)
        rebindFrameContextBuffer(hw.frameContext, surfaceWithoutSettling().backPixels);
    gl_drawing_state::stale = true;
}

void releaseGlDrawing() {
    DisplayHardware& hw = displayHardware();
    if (hw.frameContext == nullptr) return;
    deleteFrameContext(hw.frameContext);
    hw.frameContext = nullptr;
    gl_drawing_state::pending = false;
    gl_drawing_state::stale = true;
}

void abandonGlDrawing() {
    DisplayHardware& hw = displayHardware();
    abandonRenderer(hw.frameContext);
    hw.frameContext = nullptr;
    hw.rendererAbandoned = true;
    gl_drawing_state::pending = false;
}

}  // namespace korvane
