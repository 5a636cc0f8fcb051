// The renderer's state, shared by every frame context, and the helpers its parts use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "softgl/softgl.h"

namespace korvane::softgl {

struct Texture {
    bool exists = false;         // the name is in use
    uint16_t* texels = nullptr;  // row 0 is t = 0; null until TexImage2D
    int32_t width = 0, height = 0;
    int32_t widthShift = 0;  // width == 1 << widthShift
};

struct ClientArray {
    bool enabled = false;
    GLint size = 4;
    GLsizei stride = 0;  // as given (0: packed)
    const uint8_t* pointer = nullptr;
    const float* at(GLint i) const {
        const size_t step = stride != 0 ? static_cast<size_t>(stride) : size * sizeof(float);
        return reinterpret_cast<const float*>(pointer + static_cast<size_t>(i) * step);
    }
};

// A column-major 4 x 4 matrix, as GL keeps them.
struct Matrix {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// The colour buffer and z-buffer drawing goes to.
struct Target {
    uint16_t* colour = nullptr;
    uint16_t* depth = nullptr;
    int32_t width = 0, height = 0;
};

struct State {
    bool texturing = false, blending = false, depthTest = false;
    bool colourMaterial = false, dither = true;
    bool smooth = true;
    float colour[4] = {1, 1, 1, 1};
    ClientArray vertices, texCoords, colours;
    GLenum blendSource = GL_ONE, blendDestination = GL_ZERO;
    float clearColour[4] = {0, 0, 0, 0};
    double clearDepth = 1.0;
    bool projectionMode = false;  // MatrixMode: false modelview, true projection
    Matrix modelview, projection;
    int32_t viewport[4] = {0, 0, 0, 0};
    int32_t rasterX = 0, rasterY = 0;
    float zoomX = 1, zoomY = 1;
    GLuint boundTexture = 0;
    GLenum error = GL_NO_ERROR;
    // Texture objects by name (name i at entry i; entry 0 is never used).
    Texture* textures = nullptr;
    GLuint textureCapacity = 0;
    int32_t contexts = 0;
    Target target;
};

State& state();
const Host& host();

// Records an error (the first since the last GetError is kept) and reports the call.
void fail(GLenum error, const char* call, uint32_t value);

// Memory through the host; null when it has none to give.
void* allocate(size_t bytes);
void release(void* block);

// The texture bound to GL_TEXTURE_2D, when it has an image.
const Texture* boundImage();

// A colour to 5:6:5: each channel rounded to 8 bits, then its low bits dropped.
uint16_t packColour(const float rgba[4]);
uint16_t depthValue(double z);  // z in 0..1 -> 0..65535

}  // namespace korvane::softgl
