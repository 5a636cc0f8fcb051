// The frame contexts over the off-screen GL library, opened with dlopen when the first
// context is made: RGB 5:6:5 colour buffers, rows top-down, a 16-bit z-buffer kept by
// the library.
#include "runtime/graphics/gl_renderer.h"

#include <GL/osmesa.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/graphics/gl_state_cache.h"
#include "runtime/graphics/upper_memory.h"

namespace korvane {

struct FrameContext {
    OSMesaContext context = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<void*> buffers;
    void* current = nullptr;
    GlStateCache state;
};

namespace {

#define KORVANE_OSMESA_FUNCTIONS(X) \
    X(CreateContextExt)             \
    X(DestroyContext)               \
    X(GetCurrentContext)            \
    X(MakeCurrent)                  \
    X(PixelStore)

struct OsMesaFunctions {
#define KORVANE_OSMESA_MEMBER(name) decltype(&::OSMesa##name) name = nullptr;
    KORVANE_OSMESA_FUNCTIONS(KORVANE_OSMESA_MEMBER)
#undef KORVANE_OSMESA_MEMBER
};

struct Library {
    bool opened = false;
    bool abandoned = false;  // given up at process exit
    OsMesaFunctions osmesa;
    GlFunctions direct;             // the library's own entry points
    GlFunctions gl;                 // the same, the kept state calls going through `state`
    GlStateCache* state = nullptr;  // the current context's; null without one
    bool deferring = true;
};

Library library;

// The entry points of GlFunctions that go through the current context's kept state.
// State calls are kept; whatever depends on the state gets it applied first.
void applyState() {
    if (library.state != nullptr) library.state->apply(library.direct);
}

void GLAPIENTRY keptEnable(GLenum capability) {
    if (library.state == nullptr || !library.state->enable(capability, true))
        library.direct.Enable(capability);
}
void GLAPIENTRY keptDisable(GLenum capability) {
    if (library.state == nullptr || !library.state->enable(capability, false))
        library.direct.Disable(capability);
}
void GLAPIENTRY keptEnableClientState(GLenum array) {
    if (library.state == nullptr || !library.state->enableArray(array, true))
        library.direct.EnableClientState(array);
}
void GLAPIENTRY keptDisableClientState(GLenum array) {
    if (library.state == nullptr || !library.state->enableArray(array, false))
        library.direct.DisableClientState(array);
}
void GLAPIENTRY keptShadeModel(GLenum mode) {
    if (library.state == nullptr || !library.state->shadeModel(mode))
        library.direct.ShadeModel(mode);
}
void GLAPIENTRY keptColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    if (library.state == nullptr || !library.state->colour(r, g, b, a))
        library.direct.Color4f(r, g, b, a);
}
void GLAPIENTRY keptBindTexture(GLenum target, GLuint name) {
    if (library.state == nullptr || !library.state->bindTexture(target, name))
        library.direct.BindTexture(target, name);
}
void GLAPIENTRY keptVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    if (library.state == nullptr ||
        !library.state->arrayPointer(GL_VERTEX_ARRAY, size, type, stride, pointer))
        library.direct.VertexPointer(size, type, stride, pointer);
}
void GLAPIENTRY keptTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    if (library.state == nullptr ||
        !library.state->arrayPointer(GL_TEXTURE_COORD_ARRAY, size, type, stride, pointer))
        library.direct.TexCoordPointer(size, type, stride, pointer);
}
void GLAPIENTRY keptColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    if (library.state == nullptr ||
        !library.state->arrayPointer(GL_COLOR_ARRAY, size, type, stride, pointer))
        library.direct.ColorPointer(size, type, stride, pointer);
}
void GLAPIENTRY keptDeleteTextures(GLsizei count, const GLuint* names) {
    library.direct.DeleteTextures(count, names);
    if (library.state != nullptr) library.state->texturesDeleted(count, names);
}
void GLAPIENTRY keptPushAttrib(GLbitfield mask) {
    applyState();
    library.direct.PushAttrib(mask);
    if (library.state != nullptr) library.state->pushed(mask);
}
void GLAPIENTRY keptPopAttrib() {
    library.direct.PopAttrib();
    if (library.state != nullptr) library.state->popped();
}
void GLAPIENTRY keptDrawArrays(GLenum mode, GLint first, GLsizei count) {
    applyState();
    library.direct.DrawArrays(mode, first, count);
}
void GLAPIENTRY keptDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type,
                               const void* pixels) {
    applyState();
    library.direct.DrawPixels(width, height, format, type, pixels);
}
void GLAPIENTRY keptClear(GLbitfield mask) {
    applyState();
    library.direct.Clear(mask);
}
void GLAPIENTRY keptTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                               GLsizei height, GLint border, GLenum format, GLenum type,
                               const void* pixels) {
    applyState();
    library.direct.TexImage2D(target, level, internalFormat, width, height, border, format, type,
                              pixels);
}
void GLAPIENTRY keptTexParameteri(GLenum target, GLenum name, GLint value) {
    applyState();
    library.direct.TexParameteri(target, name, value);
}
GLboolean GLAPIENTRY keptIsEnabled(GLenum capability) {
    applyState();
    return library.direct.IsEnabled(capability);
}
void GLAPIENTRY keptGetIntegerv(GLenum name, GLint* values) {
    applyState();
    library.direct.GetIntegerv(name, values);
}
void GLAPIENTRY keptGetFloatv(GLenum name, GLfloat* values) {
    applyState();
    library.direct.GetFloatv(name, values);
}
void GLAPIENTRY keptGetPointerv(GLenum name, void** values) {
    applyState();
    library.direct.GetPointerv(name, values);
}

// The table the runtime draws with: the library's entry points, the kept ones replaced.
GlFunctions keptFunctions(const GlFunctions& direct) {
    GlFunctions gl = direct;
#define KORVANE_KEPT(name) gl.name = kept##name;
    KORVANE_KEPT(Enable)
    KORVANE_KEPT(Disable)
    KORVANE_KEPT(EnableClientState)
    KORVANE_KEPT(DisableClientState)
    KORVANE_KEPT(ShadeModel)
    KORVANE_KEPT(Color4f)
    KORVANE_KEPT(BindTexture)
    KORVANE_KEPT(VertexPointer)
    KORVANE_KEPT(TexCoordPointer)
    KORVANE_KEPT(ColorPointer)
    KORVANE_KEPT(DeleteTextures)
    KORVANE_KEPT(PushAttrib)
    KORVANE_KEPT(PopAttrib)
    KORVANE_KEPT(DrawArrays)
    KORVANE_KEPT(DrawPixels)
    KORVANE_KEPT(Clear)
    KORVANE_KEPT(TexImage2D)
    KORVANE_KEPT(TexParameteri)
    KORVANE_KEPT(IsEnabled)
    KORVANE_KEPT(GetIntegerv)
    KORVANE_KEPT(GetFloatv)
    KORVANE_KEPT(GetPointerv)
#undef KORVANE_KEPT
    return gl;
}

[[noreturn]] void zBufferFailed() {
    std::fputs("Error while initializing Z buffer\n", stderr);
    std::exit(1);
}

template <typename Function>
bool resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (function != nullptr) return true;
    std::fprintf(stderr, "GL renderer: %s is missing from %s\n", name, KORVANE_GL_LIBRARY);
    return false;
}

// Opens the library once and resolves every entry point; false when any is missing.
// The library stays open until the process ends.
bool openLibrary() {
    if (library.opened) return true;
    if (library.abandoned) return false;
    void* handle = ::dlopen(KORVANE_GL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "GL renderer: %s\n", ::dlerror());
        return false;
    }
    bool complete = true;
#define KORVANE_RESOLVE_OSMESA(name) \
    complete = resolve(handle, "OSMesa" #name, library.osmesa.name) && complete;
#define KORVANE_RESOLVE_GL(name) \
    complete = resolve(handle, "gl" #name, library.direct.name) && complete;
    KORVANE_OSMESA_FUNCTIONS(KORVANE_RESOLVE_OSMESA)
    KORVANE_GL_FUNCTIONS(KORVANE_RESOLVE_GL)
    KORVANE_RESOLVE_GL(WindowPos2i)
#undef KORVANE_RESOLVE_OSMESA
#undef KORVANE_RESOLVE_GL
    library.gl = keptFunctions(library.direct);
    library.opened = complete;
    return complete;
}

void bind(FrameContext* frame, void* buffer) {
    if (frame == nullptr || frame->context == nullptr || buffer == nullptr || !library.opened)
        return;
    if (!library.osmesa.MakeCurrent(frame->context, buffer, GL_UNSIGNED_SHORT_5_6_5, frame->width,
                                    frame->height)) {
        return;
    }
    library.osmesa.PixelStore(OSMESA_Y_UP, 0);
    frame->current = buffer;
    library.state = &frame->state;
}

}  // namespace

const GlFunctions* loadedGl() {
    return library.opened ? &library.gl : nullptr;
}

FrameContext* createFrameContext(int32_t width, int32_t height, int32_t depth, void* const* buffers,
                                 int32_t count) {
    initUpperMemory();
    if (width <= 0 || height <= 0 || count <= 0 || buffers == nullptr) zBufferFailed();
    if (!openLibrary()) zBufferFailed();
    OSMesaContext context = library.osmesa.CreateContextExt(OSMESA_RGB_565, depth, 0, 0, nullptr);
    if (context == nullptr) zBufferFailed();
    auto* frame = new FrameContext;
    frame->context = context;
    frame->width = width;
    frame->height = height;
    frame->buffers.assign(buffers, buffers + count);
    frame->state.setDeferring(library.deferring);
    return frame;
}

void makeFrameContextCurrent(FrameContext* context, int32_t index) {
    if (context == nullptr || index < 0 || index >= static_cast<int32_t>(context->buffers.size()))
        return;
    bind(context, context->buffers[static_cast<size_t>(index)]);
}

void rebindFrameContextBuffer(FrameContext* context, void* buffer) {
    if (context == nullptr || buffer == context->current) return;
    bind(context, buffer);
}

void deleteFrameContext(FrameContext* context) {
    if (context == nullptr) return;
    if (library.opened) {
        if (library.osmesa.GetCurrentContext() == context->context)
            library.osmesa.MakeCurrent(nullptr, nullptr, 0, 0, 0);
        library.osmesa.DestroyContext(context->context);
    }
    if (library.state == &context->state) library.state = nullptr;
    delete context;
}

void abandonRenderer(FrameContext* context) {
    library.state = nullptr;
    delete context;
    library.opened = false;
    library.abandoned = true;
}

void applyRendererState() {
    if (library.opened) applyState();
}

void reloadRendererState() {
    if (library.opened && library.state != nullptr) library.state->reload(library.direct);
}

void deferRendererState(bool on) {
    applyRendererState();
    library.deferring = on;
    if (library.state != nullptr) library.state->setDeferring(on);
}

void setRendererColour(float strength) {
    if (const GlFunctions* gl = loadedGl()) gl->Color4f(strength, strength, strength, strength);
}

}  // namespace korvane

// The off-screen renderer keeps its framebuffers in a process-wide list that is
// never emptied, not even when the last context goes, and a renderer given up at
// exit keeps its context; the leak checker of sanitizer builds is told so instead
// of reporting them at every exit.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libOSMesa.so\n";
}
#endif
