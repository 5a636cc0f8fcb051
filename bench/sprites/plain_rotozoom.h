/* A picture turned and zoomed by the runtime's rotation rule, written as a plain C
 * rival for BLITSPRITEROTZOOM: the same pixels from the same picture, by the shortest
 * road a C programmer would take. */
#ifndef KORVANE_BENCH_PLAIN_ROTOZOOM_H
#define KORVANE_BENCH_PLAIN_ROTOZOOM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An RGB 5:6:5 picture; pixels equal to key are transparent. */
struct plain_picture {
    const uint16_t* pixels;
    int32_t width, height;
    uint16_t key;
};

/* Draws the picture into a 320 x 240 RGB 5:6:5 screen, turned by `degrees` about its
 * centre and zoomed by `zoom`, centred where the unturned picture's top-left corner at
 * (x, y) would put it; transparent pixels are skipped. */
void plain_rotozoom(uint16_t* screen, const struct plain_picture* picture, int32_t x, int32_t y,
                    float degrees, float zoom);

#ifdef __cplusplus
}
#endif

#endif
