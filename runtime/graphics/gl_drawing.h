// GL drawing over the back buffer. The renderer is made on first use: the library is
// opened and a frame context made over the back buffer of that moment, and from then on
// it follows the back buffer at every flip.
//
// The renderer draws into a colour buffer of its own and copies all of it into the back
// buffer when it finishes, while 2D drawing writes the back buffer directly. The two are
// kept in step: GL drawing is finished (copied into the back buffer) before 2D code next
// reaches the back buffer, and GL's colour buffer is refreshed from the back buffer before
// GL draws over anything 2D code may have changed. A frame of many polygons between 2D
// drawing therefore costs one refresh and one finish.
#pragma once

#include "runtime/graphics/gl_renderer.h"

namespace korvane {

namespace gl_drawing_state {
inline bool pending = false;  // GL drew since its colour buffer last went to the back buffer
inline bool stale = true;     // the back buffer may differ from GL's colour buffer
inline bool cleared = false;  // ... and nothing but the clear-back program wrote it since
void finish();
}  // namespace gl_drawing_state

// The GL functions to draw with, loading the renderer on first use. Null before the
// display is up, and at exit once the renderer has been given up.
const GlFunctions* glDrawing();

// Before GL draws into the back buffer: glDrawing(), then GL's colour buffer takes the
// back buffer's pixels when 2D drawing may have changed them. endGlDrawing() after the
// drawing leaves it pending until 2D code next reaches the back buffer.
const GlFunctions* beginGlDrawing();
void endGlDrawing();

// 2D drawing is about to reach the back buffer (screenSurface() and every blitter
// program call this): pending GL drawing lands there first, and GL's colour buffer no
// longer counts as up to date.
inline void settleGlDrawing() {
    if (gl_drawing_state::pending) gl_drawing_state::finish();
    gl_drawing_state::stale = true;
    gl_drawing_state::cleared = false;
}

// The clear-back program has cleared the whole back buffer: GL's colour buffer can follow
// by clearing itself, which costs far less than taking the back buffer's pixels.
inline void backBufferCleared() {
    gl_drawing_state::cleared = true;
}

// GL follows the back buffer after a flip (once the renderer is made).
void followBackBuffer();

// The end path: the engine's textures are gone; the frame context is deleted while the
// library is whole.
void releaseGlDrawing();
// Process exit: the renderer is given up without a call into the library (see
// abandonRenderer).
void abandonGlDrawing();

}  // namespace korvane
