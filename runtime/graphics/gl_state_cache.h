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

    // Texture names deleted in the library (which unbinds a bound one).
    void texturesDeleted(GLsizei count, const GLuint* names);

    // Before the library pushes attributes: `mask` says which kept states the matching
    // pop restores. Call apply() first, so the library pushes the wanted state.
    void pushed(GLbitfield mask);
    // After the library popped them: those states are wanted and held as pushed.
    void popped();

    // Passes the difference between the wanted and the applied state to the library.
    void apply(const GlFunctions& library);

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
    static constexpr uint32_t kDitherBit = 1u << 2;  // see kCapabilities in the .cpp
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
    bool deferOrPassOn();

    State wanted_;
    State applied_;
    bool appliedKnown_ = false;
    bool deferring_ = true;
    Pushed stack_[kStackDepth];
    int stackDepth_ = 0;
};

}  // namespace korvane
