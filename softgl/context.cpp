// Frame contexts, the host hooks, errors and the renderer's identity.
#include <cstdio>
#include <cstring>
#include <new>

#include "softgl/state.h"

namespace korvane::softgl {

// A set of 16-bit colour buffers drawn to in turn, each paired with a z-buffer of the same size.
// The colour buffers belong to the caller and are never released here; the z-buffers are allocated
// with the context and go with it.
struct FrameContext {
    int32_t width = 0, height = 0;
    int32_t count = 0;
    uint16_t** buffers = nullptr;  // the lists follow the context in its block
    uint16_t** depth = nullptr;    // one z-buffer per buffer
};

namespace {

Host hooks;
// Made by the first context, used by every later one and released with the last, so textures and
// settings carry over between contexts.
State* shared = nullptr;
State fallback;  // calls made with no context land here and draw nothing

// Clears whichever state is current; deleteFrameContext calls it once shared is null, so it is the
// fallback that starts afresh.
void resetState() {
    State& s = state();
    s = State{};
}

void freeTextures(State& s) {
    for (GLuint i = 0; i < s.textureCapacity; ++i) release(s.textures[i].texels);
    release(s.textures);
    s.textures = nullptr;
    s.textureCapacity = 0;
}

// Relies on count covering only z-buffers that were really allocated, so it also serves a context
// whose creation stopped halfway.
void freeContext(FrameContext* c) {
    for (int32_t i = 0; i < c->count; ++i) release(c->depth[i]);
    release(c);  // its lists with it
}

}  // namespace

// A block is released through the hooks set at that time, not those that allocated it, so changing
// them while contexts or textures exist needs a matching release.
void setHost(const Host& host) {
    hooks = host;
}

const Host& host() {
    return hooks;
}

State& state() {
    return shared != nullptr ? *shared : fallback;
}

void* allocate(size_t bytes) {
    return hooks.allocate != nullptr ? hooks.allocate(bytes) : nullptr;
}

void release(void* block) {
    if (block != nullptr && hooks.release != nullptr) hooks.release(block);
}

// The first error stays until GetError reads it, while every failure is still reported. A value of
// 0x0B in glEnable gives "glEnable(0x000B) is not supported".
void fail(GLenum error, const char* call, uint32_t value) {
    State& s = state();
    if (s.error == GL_NO_ERROR) s.error = error;
    if (hooks.report == nullptr) return;
    char line[96];
    std::snprintf(line, sizeof line, "GL renderer: %s(0x%04X) is not supported\n", call,
                  static_cast<unsigned>(value));
    hooks.report(line);
}

FrameContext* createFrameContext(int32_t width, int32_t height, int32_t depth, void* const* buffers,
                                 int32_t count) {
    if (width <= 0 || height <= 0 || depth != 16 || count <= 0 || buffers == nullptr)
        return nullptr;
    if (shared == nullptr) {
        shared = static_cast<State*>(allocate(sizeof(State)));
        if (shared == nullptr) return nullptr;
        // The host gives raw memory, so the defaults of State have to be constructed in it.
        new (shared) State;
    }
    // The context and its two lists in one block: the host may hand out whole pages.
    const size_t lists = sizeof(uint16_t*) * static_cast<size_t>(count);
    auto* c = static_cast<FrameContext*>(allocate(sizeof(FrameContext) + 2 * lists));
    bool complete = c != nullptr;
    if (complete) {
        // With count 2 the four pointers after the context are colour 0, colour 1, depth 0, depth
        // 1. The context's own count starts at 0 and grows below.
        auto** list = reinterpret_cast<uint16_t**>(c + 1);
        *c = FrameContext{width, height, 0, list, list + count};
    }
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (int32_t i = 0; complete && i < count; ++i) {
        c->buffers[i] = static_cast<uint16_t*>(buffers[i]);
        c->depth[i] = static_cast<uint16_t*>(allocate(sizeof(uint16_t) * pixels));
        complete = c->depth[i] != nullptr;
        if (complete) {
            // The depth test passes everywhere until the first clear: every byte 0xFF
            // makes every depth 0xFFFF.
            std::memset(c->depth[i], 0xFF, sizeof(uint16_t) * pixels);
            // Raised only once the z-buffer exists, so a failure at index 2 leaves count 2 and
            // freeContext releases just the first two.
            c->count = i + 1;
        }
    }
    if (!complete) {
        if (c != nullptr) freeContext(c);
        // No context holds the state, so it was made by this call and goes again; otherwise the
        // living contexts keep theirs.
        if (state().contexts == 0) {
            release(shared);
            shared = nullptr;
        }
        return nullptr;
    }
    State& s = state();
    // Only the first context sizes the viewport; later ones leave the shared setting alone.
    if (s.contexts++ == 0) {
        s.viewport[2] = width;
        s.viewport[3] = height;
    }
    return c;
}

void makeFrameContextCurrent(FrameContext* context, int32_t index) {
    if (context == nullptr || index < 0 || index >= context->count) return;
    Target& t = state().target;
    t.colour = context->buffers[index];
    t.depth = context->depth[index];
    t.width = context->width;
    t.height = context->height;
}

void replaceFrameContextBuffer(FrameContext* context, int32_t index, void* buffer) {
    if (context == nullptr || index < 0 || index >= context->count) return;
    Target& t = state().target;
    // Compared before the list entry is overwritten, so drawing under way moves to the new buffer
    // and keeps its z-buffer.
    if (t.colour == context->buffers[index]) t.colour = static_cast<uint16_t*>(buffer);
    context->buffers[index] = static_cast<uint16_t*>(buffer);
}

void deleteFrameContext(FrameContext* context) {
    if (context == nullptr) return;
    State& s = state();
    // The z-buffer identifies the target because each belongs to one context, whereas callers may
    // pass the same colour buffer twice. Clearing the target makes DrawArrays return early instead
    // of writing to released memory.
    for (int32_t i = 0; i < context->count; ++i)
        if (s.target.depth == context->depth[i]) s.target = Target{};
    freeContext(context);
    if (shared != nullptr && --s.contexts == 0) {
        // The texture table is reached through the state, so it must go first; after the release s
        // no longer refers to anything.
        freeTextures(s);
        release(shared);
        shared = nullptr;
        resetState();
    }
}

GLenum GetError() {
    State& s = state();
    const GLenum e = s.error;
    s.error = GL_NO_ERROR;
    return e;
}

const GLubyte* GetString(GLenum name) {
    const char* text = nullptr;
    switch (name) {
        case GL_VENDOR:
            text = "TinyGL";
            break;
        case GL_RENDERER:
            text = "TinyGL based renderer";
            break;
        case GL_VERSION:
            text = "Jul  3 2007";
            break;
        case GL_EXTENSIONS:
            text = "";
            break;
        default:
            fail(GL_INVALID_ENUM, "glGetString", name);
            return nullptr;
    }
    return reinterpret_cast<const GLubyte*>(text);
}

const Functions& functions() {
    static const Functions table = [] {
        Functions f;
// Turns each name in the function list into an assignment to the member of that name; WindowPos2i
// is assigned separately.
#define KORVANE_SOFTGL_ENTRY(name) f.name = name;
        KORVANE_SOFTGL_FUNCTIONS(KORVANE_SOFTGL_ENTRY)
#undef KORVANE_SOFTGL_ENTRY
        f.WindowPos2i = WindowPos2i;
        return f;
    }();
    return table;
}

void Finish() {}  // drawing is done when a call returns
void Flush() {}

}  // namespace korvane::softgl
