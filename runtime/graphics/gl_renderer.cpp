// The frame contexts over the runtime's renderer, its memory taken from upper memory.
#include "runtime/graphics/gl_renderer.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/graphics/upper_memory.h"

namespace korvane {

namespace {

int32_t contexts = 0;  // the renderer's state is up while one exists

void reportUnsupported(const char* line) {
    std::fputs(line, stderr);
}

[[noreturn]] void zBufferFailed() {
    std::fputs("Error while initializing Z buffer\n", stderr);
    std::exit(1);
}

}  // namespace

const GlFunctions* loadedGl() {
    return contexts > 0 ? &softgl::functions() : nullptr;
}

FrameContext* createFrameContext(int32_t width, int32_t height, int32_t depth, void* const* buffers,
                                 int32_t count) {
    initUpperMemory();
    softgl::Host host;
    // The hooks go in before the context is made, because making it allocates the z-buffers
    // through them.
    host.allocate = UpperMalloc;
    host.release = UpperFree;
    host.report = reportUnsupported;
    softgl::setHost(host);
    FrameContext* context = softgl::createFrameContext(width, height, depth, buffers, count);
    // zBufferFailed() does not return, so the count below rises only for a context that exists.
    if (context == nullptr) zBufferFailed();
    ++contexts;
    return context;
}

void makeFrameContextCurrent(FrameContext* context, int32_t index) {
    softgl::makeFrameContextCurrent(context, index);
}

void rebindFrameContextBuffer(FrameContext* context, void* buffer) {
    softgl::replaceFrameContextBuffer(context, 0, buffer);
}

void deleteFrameContext(FrameContext* context) {
    // A null context must leave the count alone, or loadedGl() could return null while another
    // context still exists.
    if (context == nullptr) return;
    softgl::deleteFrameContext(context);
    --contexts;
}

void setRendererColour(float strength) {
    // The strength goes into alpha as well, so with blending on and the blend function of
    // initialState(), a lower strength also lets more of the background through.
    if (const GlFunctions* gl = loadedGl()) gl->Color4f(strength, strength, strength, strength);
}

}  // namespace korvane
