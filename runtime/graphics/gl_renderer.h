// The GL renderer: an off-screen GL 1.x library drawing into caller-supplied RGB 5:6:5
// buffers (rows top-down), with a z-buffer per buffer. The library is opened when the
// first frame context is made, not at start-up: most programs never draw through GL,
// and loading it costs more than the rest of start-up together.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

namespace korvane {

struct FrameContext;

// The GL entry points the runtime draws with, resolved from the library when it opens.
#define KORVANE_GL_FUNCTIONS(X) \
    X(BindTexture)              \
    X(BlendFunc)                \
    X(Clear)                    \
    X(ClearColor)               \
    X(Color4f)                  \
    X(ColorPointer)             \
    X(DeleteTextures)           \
    X(Disable)                  \
    X(DisableClientState)       \
    X(DrawArrays)               \
    X(DrawPixels)               \
    X(Enable)                   \
    X(EnableClientState)        \
    X(Finish)                   \
    X(GenTextures)              \
    X(GetFloatv)                \
    X(GetIntegerv)              \
    X(GetPointerv)              \
    X(IsEnabled)                \
    X(LoadIdentity)             \
    X(MatrixMode)               \
    X(Ortho)                    \
    X(PixelZoom)                \
    X(PopAttrib)                \
    X(PushAttrib)               \
    X(ShadeModel)               \
    X(TexCoordPointer)          \
    X(TexImage2D)               \
    X(TexParameteri)            \
    X(VertexPointer)

struct GlFunctions {
#define KORVANE_GL_MEMBER(name) decltype(&::gl##name) name = nullptr;
    KORVANE_GL_FUNCTIONS(KORVANE_GL_MEMBER)
#undef KORVANE_GL_MEMBER
    PFNGLWINDOWPOS2IPROC WindowPos2i = nullptr;  // GL 1.4: declared only as a pointer type
};

// The GL functions while the library is open and usable, else null. Never opens it.
// State calls that a polygon makes around each draw are kept by the renderer and reach the
// library only as the difference that matters at the next draw (see gl_state_cache.h).
const GlFunctions* loadedGl();

// Code that calls the library directly rather than through loadedGl() (tests and
// benchmarks do) brackets those calls: applyRendererState() before them gives the library
// the state the runtime asked for, reloadRendererState() after them makes the renderer
// take the library's state as it then is.
void applyRendererState();
void reloadRendererState();

// On (the default), kept state calls wait for the next draw; off, every call goes to the
// library as it comes: the reference the deferred path is checked against.
void deferRendererState(bool on);

// Opens the library on first use, then makes one z-buffer per buffer; depth is always 16.
// Initialises upper memory first. When no context can be made (the library too can be
// missing), prints "Error while initializing Z buffer\n" on standard error and exits with
// status 1.
FrameContext* createFrameContext(int32_t width, int32_t height, int32_t depth, void* const* buffers,
                                 int32_t count);
// Makes buffer index of the context the colour buffer and the context current.
void makeFrameContextCurrent(FrameContext* context, int32_t index);
// Points the current context's colour buffer at another buffer of the same size
// (the frame buffers swap at every flip).
void rebindFrameContextBuffer(FrameContext* context, void* buffer);
// Frees the context and its z-buffers.
void deleteFrameContext(FrameContext* context);

// At process exit the library's own exit handlers may already have freed its state, so
// the renderer is given up instead of released: the context is forgotten without a call
// into the library, and from then on loadedGl() is null and no context can be made.
void abandonRenderer(FrameContext* context);

// glColor4f(s, s, s, s) when the renderer is loaded; nothing otherwise (polygons set
// their own colour when they first load it).
void setRendererColour(float strength);

}  // namespace korvane
