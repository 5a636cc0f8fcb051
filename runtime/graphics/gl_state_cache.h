// The GL state a frame context's drawing changes around every draw, kept beside the
// library: what the runtime asked for ("wanted") and what the library holds ("applied").
// A polygon switches its state on before its draw and back off after it, so between two
// polygons nothing need reach the library: state calls only change the wanted state, and
// the difference goes to the library just before something that depends on it (a draw,
// drawing pixels, a clear, a texture upload). The library then sees the same state at
// each draw as if every call had reached it, and one state change a frame instead of a
// dozen a polygon; each state change makes it prepare its next draw afresh.
//
// Kept: the enables of texturing, blending, dithering, colour material and the depth
// test; the vertex, texture coordinate and colour arrays and their pointers; the shade
// model; the current colour; the 2D texture binding. Everything else goes straight
// through. The colour material copies the current colour only where lighting reads it,
// and nothing of the runtime lights, so the order in which those two reach the library
// is not kept.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "runtime/graphics/gl_renderer.h"

namespace korvane {

class GlStateCache {
  public:
    // A new context: the state GL starts with is wanted; what the library holds is taken
    // as unknown, so the first apply() sets all of it.
    GlStateCache();

    // While deferring (the default), state calls wait for apply(); otherwise each call
    // is also passed on as it comes, the reference the deferred path is checked against.
    // The library must hold the wanted state when deferring stops (apply() first).
    void setDeferring(bool deferring) { deferring_ = deferring; }

    // State calls. Each records the wanted state and says whether the call is taken care
    // of (true) or must still go to the library (false: not a kept state, or not deferring).
    bool enable(GLenum capability, bool on);
    bool enableArray(GLenum array, bool on);
    bool shadeModel(GLenum mode);
    bool colour(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    bool bindTexture(GLenum target, GLuint name);
    bool arrayPointer(GLenum array, GLint size, GLenum type, GLsizei stride, const void* pointer);

    // The bits of the kept capabilities and arrays (the order of the tables of the .cpp);
    // -1 for the others.
    static constexpr int capabilityIndex(GLenum name);
    static constexpr int arrayIndex(GLenum name);

    // Texture names deleted in the library (which unbinds a bound one).
    void texturesDeleted(GLsizei count, const GLuint* names);

    // Before the library pushes attributes: `mask` says which kept states the matching
    // pop restores. Call apply() first, so the library pushes the wanted state.
    void pushed(GLbitfield mask);
    // After the library popped them: those states are wanted and held as pushed.
    void popped();

    // Passes the difference between the wanted and the applied state to the library.
    void apply(const GlFunctions& library) {
        if (!appliedKnown_ || !(wanted_ == applied_)) applyDifference(library);
    }

    // The library's state was changed behind the cache's back: both the wanted and the
    // applied state become what the library now holds.
    void reload(const GlFunctions& library);

  private:
    struct ArrayPointer {
        GLint size = 4;
        GLenum type = GL_FLOAT;
        GLsizei stride = 0;
        const void* pointer = nullptr;
        bool operator==(const ArrayPointer&) const = default;
    };
    static constexpr int kArrayCount = 3;            // vertex, texture coordinate, colour
    static constexpr uint32_t kDitherBit = 1u << 2;  // capabilityIndex(GL_DITHER)
    struct State {
        uint32_t capabilities = kDitherBit;  // a bit per kept capability; GL starts dithering
        uint32_t arrays = 0;                 // a bit per kept array
        GLenum shadeModel = GL_SMOOTH;
        GLfloat colour[4] = {1, 1, 1, 1};
        GLuint texture2D = 0;
        ArrayPointer pointers[kArrayCount];
        bool operator==(const State&) const = default;
    };
    struct Pushed {
        GLbitfield mask;
        State state;
    };
    static constexpr int kStackDepth = 16;

    // After a kept state call changed the wanted state: true when deferred; otherwise
    // the call goes on to the library, which then holds the wanted state.
    bool deferOrPassOn() {
        if (deferring_) return true;
        applied_ = wanted_;  // the library holds the rest already, and gets this call now
        appliedKnown_ = true;
        return false;
    }
    void applyDifference(const GlFunctions& library);

    State wanted_;
    State applied_;
    bool appliedKnown_ = false;
    bool deferring_ = true;
    Pushed stack_[kStackDepth];
    int stackDepth_ = 0;
};

// The state calls come for every polygon, so they are written here, inline.

constexpr int GlStateCache::capabilityIndex(GLenum name) {
    switch (name) {
        case GL_TEXTURE_2D:
            return 0;
        case GL_BLEND:
            return 1;
        case GL_DITHER:
            return 2;
        case GL_COLOR_MATERIAL:
            return 3;
        case GL_DEPTH_TEST:
            return 4;
        default:
            return -1;
    }
}

constexpr int GlStateCache::arrayIndex(GLenum name) {
    switch (name) {
        case GL_VERTEX_ARRAY:
            return 0;
        case GL_TEXTURE_COORD_ARRAY:
            return 1;
        case GL_COLOR_ARRAY:
            return 2;
        default:
            return -1;
    }
}

inline bool GlStateCache::enable(GLenum capability, bool on) {
    const int i = capabilityIndex(capability);
    if (i < 0) return false;
    const uint32_t bit = 1u << i;
    wanted_.capabilities = on ? wanted_.capabilities | bit : wanted_.capabilities & ~bit;
    return deferOrPassOn();
}

inline bool GlStateCache::enableArray(GLenum array, bool on) {
    const int i = arrayIndex(array);
    if (i < 0) return false;
    const uint32_t bit = 1u << i;
    wanted_.arrays = on ? wanted_.arrays | bit : wanted_.arrays & ~bit;
    return deferOrPassOn();
}

inline bool GlStateCache::shadeModel(GLenum mode) {
    wanted_.shadeModel = mode;
    return deferOrPassOn();
}

inline bool GlStateCache::colour(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    wanted_.colour[0] = r;
    wanted_.colour[1] = g;
    wanted_.colour[2] = b;
    wanted_.colour[3] = a;
    return deferOrPassOn();
}

inline bool GlStateCache::bindTexture(GLenum target, GLuint name) {
    if (target != GL_TEXTURE_2D) return false;
    wanted_.texture2D = name;
    return deferOrPassOn();
}

inline bool GlStateCache::arrayPointer(GLenum array, GLint size, GLenum type, GLsizei stride,
                                       const void* pointer) {
    const int i = arrayIndex(array);
    if (i < 0) return false;
    wanted_.pointers[i] = {size, type, stride, pointer};
    return deferOrPassOn();
}

}  // namespace korvane
