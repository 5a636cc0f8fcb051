// 1,000 textured 16 x 16 quads a frame drawn by the renderer alone (softgl/, no runtime,
// no rival), for its instruction count on the console's processor. Each quad is one
// glDrawArrays of a four-vertex fan with its own client arrays, as the polygon commands
// draw; the vertices are made before counting. Prints the sum of the frames' pixels, so
// that two builds can be seen to draw the same.
//
// Built by the cross compiler straight from the sources (the renderer needs nothing but
// the GL headers) and counted with make bench-arm's plugin, 20 frames less 10:
//   mkdir -p /tmp/rq/inc && ln -sfn /usr/include/GL /tmp/rq/inc/GL
//   arm-linux-gnueabi-g++ -std=c++20 -O2 -mcpu=arm920t -marm -static -I. -I/tmp/rq/inc
//       -o /tmp/rq/quads bench/graphics/renderer_quads_count.cpp softgl/*.cpp
//   plugin=$(scripts/qemu-count-plugin)
//   qemu-arm -cpu arm926 -plugin $plugin,begin=korvane_count_begin,end=korvane_count_end,
//       out=/tmp/rq/counts.txt /tmp/rq/quads 10     (the -plugin argument is one word)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/support/count_markers.h"
#include "softgl/softgl.h"

using namespace korvane::softgl;

namespace {

void* allocateBlock(size_t bytes) {
    return std::malloc(bytes);
}

constexpr int kQuads = 1000;
constexpr int kFloatsAQuad = 4 * 8;  // x, y, u, v, r, g, b, a a vertex

// Quads spread over the screen, each showing a 16 x 16 tile of the texture 1:1.
std::vector<float> quads() {
    std::vector<float> all(kQuads * kFloatsAQuad);
    const float corners[4][2] = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    for (int q = 0; q < kQuads; ++q) {
        const auto x = static_cast<float>(q * 37 % 300), y = static_cast<float>(q * 53 % 220);
        const auto u = static_cast<float>(q % 16 * 16), v = static_cast<float>(q / 16 % 16 * 16);
        for (int k = 0; k < 4; ++k) {
            float* vertex = &all[static_cast<size_t>(q * kFloatsAQuad + k * 8)];
            vertex[0] = x + corners[k][0];
            vertex[1] = -(y + corners[k][1]);  // the polygon commands' (x, -y)
            vertex[2] = (u + corners[k][0]) / 256.0f;
            vertex[3] = (256.0f - (v + corners[k][1])) / 256.0f;
            vertex[4] = vertex[5] = vertex[6] = vertex[7] = 1.0f;
        }
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 10;
    Host host;
    host.allocate = allocateBlock;
    host.release = std::free;
    setHost(host);
    std::vector<uint16_t> pixels(320 * 240);
    void* buffers[1] = {pixels.data()};
    FrameContext* context = createFrameContext(320, 240, 16, buffers, 1);
    if (context == nullptr) return 1;
    makeFrameContextCurrent(context, 0);
    const Functions& gl = functions();
    std::vector<uint16_t> texels(256 * 256);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    GLuint name = 0;
    gl.GenTextures(1, &name);
    gl.BindTexture(GL_TEXTURE_2D, name);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 256, 256, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                  texels.data());
    gl.Enable(GL_TEXTURE_2D);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, 320, -240, 0, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    const std::vector<float> all = quads();
    unsigned sum = 0;
    for (int f = 0; f < frames; ++f) {
        korvane::bench::counted([&] {
            for (int q = 0; q < kQuads; ++q) {
                const float* v = &all[static_cast<size_t>(q * kFloatsAQuad)];
                gl.VertexPointer(2, GL_FLOAT, 32, v);
                gl.TexCoordPointer(2, GL_FLOAT, 32, v + 2);
                gl.ColorPointer(4, GL_FLOAT, 32, v + 4);
                gl.DrawArrays(GL_TRIANGLE_FAN, 0, 4);
            }
        });
        for (uint16_t p : pixels) sum += p;
    }
    std::printf("%u\n", sum);
    deleteFrameContext(context);
    return 0;
}
