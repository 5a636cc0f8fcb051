// The state calls: capabilities, arrays, colour, shading, blending, matrices, viewport.
#include <cmath>

#include "softgl/state.h"

namespace korvane::softgl {

namespace {

// Stores the settings that drawing depends on in the one shared State: switches, client arrays,
// colours, blend factors, matrices, viewport and raster position. Arguments outside the subset go
// to fail() before anything is written, so a refused call leaves the earlier setting in place.
// MatrixMode chooses which matrix LoadIdentity and Ortho then change. packColour and depthValue
// turn stored colours and depths into buffer values, as Clear needs them.
bool* capability(State& s, GLenum name) {
    switch (name) {
        case GL_TEXTURE_2D:
            return &s.texturing;
        case GL_BLEND:
            return &s.blending;
        case GL_DEPTH_TEST:
            return &s.depthTest;
        case GL_COLOR_MATERIAL:
            return &s.colourMaterial;
        case GL_DITHER:
            return &s.dither;
        default:
            return nullptr;
    }
}

ClientArray* clientArray(State& s, GLenum name) {
    switch (name) {
        case GL_VERTEX_ARRAY:
            return &s.vertices;
        case GL_TEXTURE_COORD_ARRAY:
            return &s.texCoords;
        case GL_COLOR_ARRAY:
            return &s.colours;
        default:
            return nullptr;
    }
}

void setCapability(GLenum name, bool on, const char* call) {
    if (bool* c = capability(state(), name))
        *c = on;
    else
        fail(GL_INVALID_ENUM, call, name);
}

void setArray(GLenum name, bool on, const char* call) {
    if (ClientArray* a = clientArray(state(), name))
        a->enabled = on;
    else
        fail(GL_INVALID_ENUM, call, name);
}

// The callers judge `size`, since each array allows different ones. Only the address is kept, not
// the data, so the client's memory must still be valid when the array is read.
void setPointer(ClientArray& a, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer,
                bool sizeAllowed, const char* call) {
    if (type != GL_FLOAT) return fail(GL_INVALID_ENUM, call, type);
    if (!sizeAllowed || stride < 0)
        return fail(GL_INVALID_VALUE, call, static_cast<uint32_t>(size));
    a.size = size;
    // Kept as given: ClientArray::at turns a stride of 0 into size * sizeof(float), 12 bytes for 3
    // floats.
    a.stride = stride;
    a.pointer = static_cast<const uint8_t*>(pointer);
}

bool blendFactor(GLenum f) {
    return f == GL_ZERO || f == GL_ONE || f == GL_SRC_ALPHA || f == GL_ONE_MINUS_SRC_ALPHA;
}

// A reference into the shared state, so LoadIdentity and Ortho change the matrix in place.
Matrix& currentMatrix() {
    State& s = state();
    return s.projectionMode ? s.projection : s.modelview;
}

float clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

}  // namespace

void Enable(GLenum c) {
    setCapability(c, true, "glEnable");
}
void Disable(GLenum c) {
    setCapability(c, false, "glDisable");
}
void EnableClientState(GLenum a) {
    setArray(a, true, "glEnableClientState");
}
void DisableClientState(GLenum a) {
    setArray(a, false, "glDisableClientState");
}

void VertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    setPointer(state().vertices, size, type, stride, pointer, size == 2 || size == 3,
               "glVertexPointer");
}
void TexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    setPointer(state().texCoords, size, type, stride, pointer, size == 2, "glTexCoordPointer");
}
void ColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    setPointer(state().colours, size, type, stride, pointer, size == 3 || size == 4,
               "glColorPointer");
}

void ShadeModel(GLenum mode) {
    if (mode != GL_SMOOTH && mode != GL_FLAT) return fail(GL_INVALID_ENUM, "glShadeModel", mode);
    state().smooth = mode == GL_SMOOTH;
}

void Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    float* c = state().colour;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

void BlendFunc(GLenum source, GLenum destination) {
    // Both factors are checked before either is stored, so a bad destination doesn't leave half of
    // a new pair.
    if (!blendFactor(source)) return fail(GL_INVALID_ENUM, "glBlendFunc", source);
    if (!blendFactor(destination)) return fail(GL_INVALID_ENUM, "glBlendFunc", destination);
    state().blendSource = source;
    state().blendDestination = destination;
}

void ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    float* c = state().clearColour;
    c[0] = clamp01(r);
    c[1] = clamp01(g);
    c[2] = clamp01(b);
    c[3] = clamp01(a);
}

void ClearDepth(GLclampd depth) {
    state().clearDepth = depth < 0 ? 0 : (depth > 1 ? 1 : depth);
}

void MatrixMode(GLenum mode) {
    if (mode != GL_MODELVIEW && mode != GL_PROJECTION)
        return fail(GL_INVALID_ENUM, "glMatrixMode", mode);
    state().projectionMode = mode == GL_PROJECTION;
}

void LoadIdentity() {
    currentMatrix() = Matrix{};
}

// The current matrix times the orthographic one.
void Ortho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
    // Equal planes would make one of the divisors below 0.
    if (l == r || b == t || n == f) return fail(GL_INVALID_VALUE, "glOrtho", 0);
    Matrix o;
    // With 0..640 across, m[0] is 2 / 640 and m[12] is -1, so x = 0 goes to -1 and x = 640 to 1.
    o.m[0] = 2 / (r - l);
    o.m[5] = 2 / (t - b);
    o.m[10] = -2 / (f - n);
    o.m[12] = -(r + l) / (r - l);
    o.m[13] = -(t + b) / (t - b);
    o.m[14] = -(f + n) / (f - n);
    Matrix& c = currentMatrix();
    // The product needs a matrix of its own, as c is read until the last sum; the entry at (row,
    // col) is m[col * 4 + row].
    Matrix p;
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += c.m[k * 4 + row] * o.m[col * 4 + k];
            p.m[col * 4 + row] = sum;
        }
    c = p;
}

void Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (width < 0 || height < 0) return fail(GL_INVALID_VALUE, "glViewport", 0);
    int32_t* v = state().viewport;
    v[0] = x;
    v[1] = y;
    v[2] = width;
    v[3] = height;
}

void PixelZoom(GLfloat x, GLfloat y) {
    // Stored unchecked; DrawPixels turns both into 16.16 and draws nothing when either rounds to
    // 0.
    state().zoomX = x;
    state().zoomY = y;
}

void WindowPos2i(GLint x, GLint y) {
    state().rasterX = x;
    state().rasterY = y;
}

uint16_t packColour(const float rgba[4]) {
    // 8 bits a channel, rounded, then the low bits dropped, as fragments go.
    const auto channel = [](float v) { return static_cast<int>(std::lround(clamp01(v) * 255.0f)); };
    // A channel of 0.5 becomes 128, then 16 in red and blue and 32 in green, so mid-grey packs to
    // 0x8410.
    return static_cast<uint16_t>((channel(rgba[0]) >> 3) << 11 | (channel(rgba[1]) >> 2) << 5 |
                                 channel(rgba[2]) >> 3);
}

// 1 maps to 65535. The depth test is a strict less-than, so a fragment at depth 1 does not pass on
// a buffer cleared to 1.
uint16_t depthValue(double z) {
    z = z < 0 ? 0 : (z > 1 ? 1 : z);
    return static_cast<uint16_t>(std::lround(z * 65535.0));
}

}  // namespace korvane::softgl
