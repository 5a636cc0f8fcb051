// Clear and DrawPixels: whole-buffer and rectangle writes that bypass the triangles.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "softgl/state.h"

namespace korvane::softgl {

namespace {

// Fills the current target with one colour or depth, or draws a 5:6:5 image into its colour
// buffer, from the shared state. Drawing an image walks the buffer rather than the image: each
// pixel centre is mapped back to an image column and row, so zooming leaves no gaps and no pixel
// is blended twice in a call. Rows that are neither zoomed across nor blended are copied as runs
// instead.
int64_t floorDiv(int64_t n, int64_t d) {
    if (d < 0) n = -n, d = -d;
    int64_t q = n / d;
    // Division truncates toward zero, so -1 / 4 would give 0 and the pixel just left of an image
    // would repeat column 0; the floor gives -1, which DrawPixels skips.
    if (n % d != 0 && n < 0) --q;
    return q;
}

// Which image column (or row) covers the pixel `p` (whose centre is p + 1/2) when the
// image starts at `origin` and each of its pixels spans `zoom` (16.16 fixed) pixels.
int64_t sourceIndex(int32_t p, int32_t origin, int64_t zoom) {
    // (p + 1/2 - origin) / zoom, scaled to stay in integers: origin 10 and zoom 2 (131072) send
    // pixel 13 to 7 * 32768 / 131072 = 1.75, so column 1.
    return floorDiv((2 * static_cast<int64_t>(p) + 1 - 2 * static_cast<int64_t>(origin)) * 32768,
                    zoom);
}

// With alpha 1 (image pixels have no alpha) every blend factor is 0 or 1.
bool factorIsOne(GLenum factor) {
    return factor == GL_ONE || factor == GL_SRC_ALPHA;
}

uint16_t blendOne(uint16_t source, uint16_t destination, GLenum sf, GLenum df) {
    const bool keepSource = factorIsOne(sf);
    const bool keepDestination = factorIsOne(df);
    const uint32_t s = keepSource ? source : 0, d = keepDestination ? destination : 0;
    // Factors of 0 or 1 need no multiplication, only a clamp so that no channel carries into its
    // neighbour: red 20 + 15 stops at 31.
    const uint32_t r = std::min<uint32_t>((s >> 11) + (d >> 11), 31);
    const uint32_t g = std::min<uint32_t>((s >> 5 & 63) + (d >> 5 & 63), 63);
    const uint32_t b = std::min<uint32_t>((s & 31) + (d & 31), 31);
    return static_cast<uint16_t>(r << 11 | g << 5 | b);
}

}  // namespace

void Clear(GLbitfield mask) {
    if ((mask & ~static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)) != 0)
        return fail(GL_INVALID_VALUE, "glClear", mask);
    const State& s = state();
    const Target& t = s.target;
    if (t.colour == nullptr) return;
    const size_t n = static_cast<size_t>(t.width) * static_cast<size_t>(t.height);
    if ((mask & GL_COLOR_BUFFER_BIT) != 0) {
        const uint16_t c = packColour(s.clearColour);
        for (size_t i = 0; i < n; ++i) t.colour[i] = c;
    }
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0) {
        const uint16_t z = depthValue(s.clearDepth);
        for (size_t i = 0; i < n; ++i) t.depth[i] = z;
    }
}

void DrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels) {
    const char* call = "glDrawPixels";
    if (format != GL_RGB) return fail(GL_INVALID_ENUM, call, format);
    if (type != GL_UNSIGNED_SHORT_5_6_5) return fail(GL_INVALID_ENUM, call, type);
    if (width < 0 || height < 0) return fail(GL_INVALID_VALUE, call, 0);
    const State& s = state();
    if (s.texturing) return fail(GL_INVALID_OPERATION, call, GL_TEXTURE_2D);
    if (s.depthTest) return fail(GL_INVALID_OPERATION, call, GL_DEPTH_TEST);
    const Target& t = s.target;
    if (t.colour == nullptr || width == 0 || height == 0) return;
    const int64_t zoomX = std::llround(static_cast<double>(s.zoomX) * 65536.0);
    const int64_t zoomY = std::llround(static_cast<double>(s.zoomY) * 65536.0);
    // Zooms below 2^-17 in size round to 0, and sourceIndex would divide by it.
    if (zoomX == 0 || zoomY == 0) return;
    const auto* image = static_cast<const uint16_t*>(pixels);
    const bool blend =
        s.blending && !(factorIsOne(s.blendSource) && !factorIsOne(s.blendDestination));
    for (int32_t row = 0; row < t.height; ++row) {
        // The buffer's rows run top-down and GL's upward: with 480 rows, row 0 is window row 479.
        const int32_t windowY = t.height - 1 - row;
        const int64_t j = sourceIndex(windowY, s.rasterY, zoomY);
        if (j < 0 || j >= height) continue;
        const uint16_t* source = image + static_cast<size_t>(j) * static_cast<size_t>(width);
        uint16_t* out = t.colour + static_cast<size_t>(row) * static_cast<size_t>(t.width);
        if (zoomX == 65536 && !blend) {  // one image pixel a pixel: a copy of the run
            // An image 10 wide starting at -3 gives from 0 and to 7, and skips 3 source pixels;
            // one wholly outside leaves from >= to, and nothing is copied.
            const int32_t from = std::max<int32_t>(0, s.rasterX);
            const int32_t to = static_cast<int32_t>(
                std::min<int64_t>(t.width, static_cast<int64_t>(s.rasterX) + width));
            if (from < to)
                std::memcpy(out + from, source + (from - s.rasterX),
                            sizeof(uint16_t) * static_cast<size_t>(to - from));
            continue;
        }
        for (int32_t x = 0; x < t.width; ++x) {
            const int64_t i = sourceIndex(x, s.rasterX, zoomX);
            if (i < 0 || i >= width) continue;
            out[x] =
                blend ? blendOne(source[i], out[x], s.blendSource, s.blendDestination) : source[i];
        }
    }
}

}  // namespace korvane::softgl
