// A software GL renderer: the OpenGL 1.1 immediate-mode subset the runtime draws with,
// rasterised in fixed point into caller-supplied RGB 5:6:5 buffers (rows top-down), with
// a 16-bit z-buffer per buffer. It makes no system call of its own: memory and
// diagnostics come through the host hooks, so the same code runs on the PC, on the
// console under Linux and on a bare-metal console target.
//
// The subset (anything else is an error: GL_INVALID_ENUM or GL_INVALID_OPERATION from
// GetError and a line through the host's report hook, never a silently different
// picture):
//  - Enable/Disable: GL_TEXTURE_2D, GL_BLEND, GL_DEPTH_TEST (GL_LESS, depth always
//    written), GL_COLOR_MATERIAL and GL_DITHER (accepted; without lighting the first
//    has no effect, and the renderer never dithers).
//  - Client arrays of GL_FLOAT: vertices of 2 or 3, texture coordinates of 2, colours
//    of 3 or 4 components, any stride; DrawArrays of GL_TRIANGLE_FAN or GL_TRIANGLES.
//  - ShadeModel GL_SMOOTH or GL_FLAT (the last vertex of each triangle gives its colour),
//    Color4f (the colour of vertices when the colour array is off).
//  - Textures: GenTextures, BindTexture, DeleteTextures, IsTexture, TexImage2D of
//    GL_RGB / GL_UNSIGNED_SHORT_5_6_5 at level 0 with power-of-two sides up to 1024,
//    TexParameteri (GL_NEAREST filters and GL_REPEAT only), GetTexImage and
//    GetTexLevelParameteriv; texels modulate the fragment colour (GL_MODULATE).
//  - BlendFunc with GL_ZERO, GL_ONE, GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA.
//  - MatrixMode (projection, modelview), LoadIdentity, Ortho; Viewport.
//  - Clear (colour and depth), ClearColor, ClearDepth; DrawPixels of GL_RGB /
//    GL_UNSIGNED_SHORT_5_6_5 at WindowPos2i with PixelZoom (texturing and the depth
//    test off); Finish and Flush; GetError; GetString.
//
// Rules: pixel centres at half-integers, vertices snapped to 1/256 pixel, the top-left
// fill rule in GL's window coordinates (a pixel centre on an edge belongs to the
// triangle when the edge is a left one, or a flat one above the triangle with rows
// counted upward: on the buffer, whose rows run top-down, the flat edge under the
// triangle); the nearest texel with coordinates wrapped; colours, texels and blending
// per 5:6:5 channel with rounding to nearest.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdint>

namespace korvane::softgl {

// What the renderer needs from its host. allocate returns memory aligned for any type,
// or null; report gets one line (ending in '\n') for each unsupported call.
struct Host {
    void* (*allocate)(size_t bytes) = nullptr;
    void (*release)(void* block) = nullptr;
    void (*report)(const char* line) = nullptr;
};
// Set before the first context is made.
void setHost(const Host& host);

struct FrameContext;

// A context over `count` colour buffers of width x height RGB 5:6:5 pixels (depth must
// be 16), with one z-buffer per buffer. The first context made also sets up the GL state
// every context shares. Null when memory runs out or the arguments are not drawable.
FrameContext* createFrameContext(int32_t width, int32_t height, int32_t depth, void* const* buffers,
                                 int32_t count);
// Buffer `index` of the context becomes the colour buffer, with its z-buffer.
void makeFrameContextCurrent(FrameContext* context, int32_t index);
// Replaces buffer `index` of the context (it keeps its z-buffer).
void replaceFrameContextBuffer(FrameContext* context, int32_t index, void* buffer);
// Frees the context and its z-buffers; deleting the last context frees the GL state
// (textures included).
void deleteFrameContext(FrameContext* context);

// The GL calls of the subset, as the standard names them, without the "gl" prefix.
#define KORVANE_SOFTGL_FUNCTIONS(X) \
    X(BindTexture)                  \
    X(BlendFunc)                    \
    X(Clear)                        \
    X(ClearColor)                   \
    X(ClearDepth)                   \
    X(Color4f)                      \
    X(ColorPointer)                 \
    X(DeleteTextures)               \
    X(Disable)                      \
    X(DisableClientState)           \
    X(DrawArrays)                   \
    X(DrawPixels)                   \
    X(Enable)                       \
    X(EnableClientState)            \
    X(Finish)                       \
    X(Flush)                        \
    X(GenTextures)                  \
    X(GetError)                     \
    X(GetString)                    \
    X(GetTexImage)                  \
    X(GetTexLevelParameteriv)       \
    X(IsTexture)                    \
    X(LoadIdentity)                 \
    X(MatrixMode)                   \
    X(Ortho)                        \
    X(PixelZoom)                    \
    X(ShadeModel)                   \
    X(TexCoordPointer)              \
    X(TexImage2D)                   \
    X(TexParameteri)                \
    X(VertexPointer)                \
    X(Viewport)

void BindTexture(GLenum target, GLuint name);
void BlendFunc(GLenum source, GLenum destination);
void Clear(GLbitfield mask);
void ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a);
void ClearDepth(GLclampd depth);
void Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void ColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void DeleteTextures(GLsizei count, const GLuint* names);
void Disable(GLenum capability);
void DisableClientState(GLenum array);
void DrawArrays(GLenum mode, GLint first, GLsizei count);
void DrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels);
void Enable(GLenum capability);
void EnableClientState(GLenum array);
void Finish();
void Flush();
void GenTextures(GLsizei count, GLuint* names);
GLenum GetError();
const GLubyte* GetString(GLenum name);
void GetTexImage(GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels);
void GetTexLevelParameteriv(GLenum target, GLint level, GLenum name, GLint* value);
GLboolean IsTexture(GLuint name);
void LoadIdentity();
void MatrixMode(GLenum mode);
void Ortho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near,
           GLdouble far);
void PixelZoom(GLfloat x, GLfloat y);
void ShadeModel(GLenum mode);
void TexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                GLint border, GLenum format, GLenum type, const GLvoid* pixels);
void TexParameteri(GLenum target, GLenum name, GLint value);
void VertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
// GL 1.4, outside the X list above: its standard declaration is only a pointer type.
void WindowPos2i(GLint x, GLint y);

// The subset as a table of entry points with the standard GL types, so that code drawing
// through a table draws the same way through another GL's entry points.
struct Functions {
#define KORVANE_SOFTGL_MEMBER(name) decltype(&::gl##name) name = nullptr;
    KORVANE_SOFTGL_FUNCTIONS(KORVANE_SOFTGL_MEMBER)
#undef KORVANE_SOFTGL_MEMBER
    PFNGLWINDOWPOS2IPROC WindowPos2i = nullptr;
};
// This renderer's table.
const Functions& functions();

}  // namespace korvane::softgl
