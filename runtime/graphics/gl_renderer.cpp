// The frame contexts over the off-screen GL renderer: RGB 5:6:5 colour buffers,
// rows top-down, a 16-bit z-buffer kept by the renderer.
#include "runtime/graphics/gl_renderer.h"

#include <GL/osmesa.h>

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

int liveContexts = 0;

[[noreturn]] void zBufferFailed() {
    std::fputs("Error while initializing Z buffer\n", stderr);
    std::exit(1);
}

void bind(FrameContext* frame, void* buffer) {
    if (frame == nullptr || frame->context == nullptr || buffer == nullptr) return;
    if (!OSMesaMakeCurrent(frame->context, buffer, GL_UNSIGNED_SHORT_5_6_5, frame->width,
                           frame->height)) {
        return;
    }
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    frame->current = buffer;
}

}  // namespace

FrameContext* createFrameContext(int32_t width, int32_t height, int32_t depth, void* const* buffers,
                                 int32_t count) {
    initUpperMemory();
    if (width <= 0 || height <= 0 || count <= 0 || buffers == nullptr) zBufferFailed();
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGB_565, depth, 0, 0, nullptr);
    if (context == nullptr) zBufferFailed();
    auto* frame = new FrameContext;
    frame->context = context;
    frame->width = width;
    frame->height = height;
    frame->buffers.assign(buffers, buffers + count);
    ++liveContexts;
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
    if (OSMesaGetCurrentContext() == context->context) OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(context->context);
    delete context;
    --liveContexts;
}

}  // namespace korvane

// The off-screen renderer keeps its framebuffers in a process-wide list that is
// never emptied, not even when the last context goes; the leak checker of
// sanitizer builds is told so instead of reporting them at every exit.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libOSMesa.so\n";
}
#endif
