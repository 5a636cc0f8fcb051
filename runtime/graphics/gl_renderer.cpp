// The frame contexts over the off-screen GL library, opened with dlopen when the first
// context is made: RGB 5:6:5 colour buffers, rows top-down, a 16-bit z-buffer kept by
// the library.
#include "runtime/graphics/gl_renderer.h"

#include <GL/osmesa.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/graphics/upper_memory.h"

namespace korvane {

struct FrameContext {
    OSMesaContext context = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<void*> buffers;
    void* current = nullptr;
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
    GlFunctions gl;
};

Library library;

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
    complete = resolve(handle, "gl" #name, library.gl.name) && complete;
    KORVANE_OSMESA_FUNCTIONS(KORVANE_RESOLVE_OSMESA)
    KORVANE_GL_FUNCTIONS(KORVANE_RESOLVE_GL)
    KORVANE_RESOLVE_GL(WindowPos2i)
#undef KORVANE_RESOLVE_OSMESA
#undef KORVANE_RESOLVE_GL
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
    delete context;
}

void abandonRenderer(FrameContext* context) {
    delete context;
    library.opened = false;
    library.abandoned = true;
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
