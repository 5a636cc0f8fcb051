// GL drawing over the back buffer. The renderer's frame context is made by the video
// start-up, over the back buffer of that moment, and from then on follows the back buffer
// at every flip. The renderer draws straight into the back buffer, so GL drawing and 2D drawing
// land in the order a program makes them; GL waits for the blitter before it draws, and
// the CPU caches are flushed before the blitter next reads what GL drew.
#pragma once

#include "runtime/graphics/gl_renderer.h"

namespace korvane {

namespace gl_drawing_state {
inline bool pending = false;  // GL drew since the blitter last saw the back buffer
void finish();
}  // namespace gl_drawing_state

// The video start-up's last step: one frame context over the back buffer (count 1), its
// buffer 0 current, the GL state every program starts with, then the CPU caches flushed.
// Exits with status 1 when the z-buffer cannot be made (createFrameContext).
void startGlDrawing();

// The GL functions to draw with while the frame context exists: null before the video
// start-up and after the display clean-up.
const GlFunctions* glDrawing();

// Before GL draws into the back buffer: glDrawing(), once the blitter is done with the
// back buffer. endGlDrawing() after the drawing.
const GlFunctions* beginGlDrawing();
void endGlDrawing();

// 2D drawing is about to reach the back buffer (screenSurface() and every blitter
// program call this): what GL drew becomes visible to the blitter first.
inline void settleGlDrawing() {
    if (gl_drawing_state::pending) gl_drawing_state::finish();
}

// GL follows the back buffer after a flip (once the frame context is made).
void followBackBuffer();

// The display clean-up, just before upper memory closes: the frame context and the
// renderer's state (textures included) are freed.
void releaseGlDrawing();

}  // namespace korvane
