/* The rule, as the runtime turns a picture:
 *  - the turned picture is a square of side max(width, height) x 142 / 100;
 *  - the sine and cosine come from the runtime's polynomial in single precision,
 *    as 16.16 fixed point truncated toward zero;
 *  - square pixel (x, y), t = side / 2, shows picture column
 *    width / 2 - ((y - t) sine >> 16) + ((x - t) cosine >> 16) and row
 *    height / 2 + ((y - t) cosine >> 16) + ((x - t) sine >> 16), transparent outside;
 *  - the square is stretched to z = |zoom| x side pixels: destination column c shows
 *    square column (c x side x (65536 / z)) >> 16, rows likewise.
 * Here the square is never made: each destination pixel goes straight to its picture
 * pixel, all in 32-bit integers, with the per-column parts found once a call. */
#include "bench/sprites/plain_rotozoom.h"

#include <math.h>

enum { SCREEN_W = 320, SCREEN_H = 240 };

static float folded_radians(float degrees) {
    while (degrees > 360.0f) degrees -= 360.0f;
    while (degrees < 0.0f) degrees += 360.0f;
    if (degrees > 180.0f) degrees = 180.0f - degrees;
    return degrees / 57.296f;
}

static int32_t fixed_sine(float degrees) {
    const float r = folded_radians(degrees);
    float s = 1.2732446f * r - 0.40528795f * r * fabsf(r);
    s = s + 0.225f * (s * fabsf(s) - s);
    return (int32_t)(s * 65536.0f);
}

void plain_rotozoom(uint16_t* screen, const struct plain_picture* p, int32_t x, int32_t y,
                    float degrees, float zoom) {
    const int32_t longer = p->width > p->height ? p->width : p->height;
    const int32_t side = longer * 142 / 100, t = side / 2;
    const float z = fabsf(zoom) * (float)side;
    const int32_t x0 = (int32_t)((float)x - (z - (float)p->width) / 2);
    const int32_t y0 = (int32_t)((float)y - (z - (float)p->height) / 2);
    const int32_t length = (int32_t)z;
    if (length <= 0) return;
    const int32_t sine = fixed_sine(degrees), cosine = fixed_sine(degrees + 90.0f);
    const int32_t step = 65536 / length;

    /* Visible destination columns c0..c1 - 1 and rows r0..r1 - 1. */
    const int32_t c0 = x0 < 0 ? -x0 : 0, r0 = y0 < 0 ? -y0 : 0;
    const int32_t c1 = x0 + length > SCREEN_W ? SCREEN_W - x0 : length;
    const int32_t r1 = y0 + length > SCREEN_H ? SCREEN_H - y0 : length;
    if (c0 >= c1 || r0 >= r1) return;

    /* Each visible column's share of the picture column and row. */
    int32_t along_cos[SCREEN_W], along_sin[SCREEN_W];
    for (int32_t c = c0; c < c1; ++c) {
        const int32_t from_centre = ((c * side * step) >> 16) - t;
        along_cos[c - c0] = (from_centre * cosine) >> 16;
        along_sin[c - c0] = (from_centre * sine) >> 16;
    }
    const uint32_t w = (uint32_t)p->width, h = (uint32_t)p->height;
    for (int32_t r = r0; r < r1; ++r) {
        const int32_t from_centre = ((r * side * step) >> 16) - t;
        const int32_t column_base = p->width / 2 - ((from_centre * sine) >> 16);
        const int32_t row_base = p->height / 2 + ((from_centre * cosine) >> 16);
        uint16_t* dst = screen + (y0 + r) * SCREEN_W + x0 + c0;
        for (int32_t i = 0; i < c1 - c0; ++i) {
            const uint32_t column = (uint32_t)(column_base + along_cos[i]);
            const uint32_t row = (uint32_t)(row_base + along_sin[i]);
            if (column < w && row < h) {
                const uint16_t v = p->pixels[row * w + column];
                if (v != p->key) dst[i] = v;
            }
        }
    }
}
