// The GL renderer's frame contexts: an off-screen GL 1.x context drawing into
// caller-supplied RGB 5:6:5 buffers (rows top-down), with a z-buffer per buffer.
#pragma once

#include <cstdint>

namespace korvane {

struct FrameContext;

// One z-buffer per buffer; depth is always 16. Initialises upper memory first.
// When no context can be made, prints "Error while initializing Z buffer\n" on
// standard error and exits with status 1.
FrameContext* createFrameContext(int32_t width, int32_t height, int32_t depth, void* const* buffers,
                                 int32_t count);
// Makes buffer index of the context the colour buffer and the context current.
void makeFrameContextCurrent(FrameContext* context, int32_t index);
// Points the current context's colour buffer at another buffer of the same size
// (the frame buffers swap at every flip).
void rebindFrameContextBuffer(FrameContext* context, void* buffer);
// Frees the context and its z-buffers.
void deleteFrameContext(FrameContext* context);

}  // namespace korvane
