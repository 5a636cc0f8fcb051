// The GL renderer: the runtime's own fixed-point renderer (softgl/), drawing into
// caller-supplied RGB 5:6:5 buffers (rows top-down) with a z-buffer per buffer, all of
// its memory from upper memory. The frame-context calls and the table of GL calls the
// runtime draws with.
#pragma once

#include "softgl/softgl.h"

#include <cstdint>

namespace korvane {

using FrameContext = softgl::FrameContext;

// The GL calls of the renderer's subset (softgl/softgl.h lists them), as a table the
// runtime draws through.
using GlFunctions = softgl::Functions;

// The renderer's GL calls while a frame context exists (its state is up), else null.
const GlFunctions* loadedGl();

// Makes one z-buffer per buffer (depth is always 16), initialising upper memory first.
// When that fails, prints "Error while initializing Z buffer\n" on standard error and
// exits with status 1.
FrameContext* createFrameContext(int32_t width, int32_t height, int32_t depth, void* const* buffers,
                                 int32_t count);
// Makes buffer index of the context the colour buffer.
void makeFrameContextCurrent(FrameContext* context, int32_t index);
// Points the context's buffer 0 at another buffer of the same size (the frame buffers
// swap at every flip); its z-buffer stays.
void rebindFrameContextBuffer(FrameContext* context, void* buffer);
// Frees the context and its z-buffers; the last one takes the GL state with it.
void deleteFrameContext(FrameContext* context);

// glColor4f(s, s, s, s) while the renderer's state is up; nothing otherwise.
void setRendererColour(float strength);

}  // namespace korvane
