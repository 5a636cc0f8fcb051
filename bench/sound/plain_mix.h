/* Sounds mixed in plain C as SDL_mixer mixes them at full volume: the block starts as
 * silence and each sound's 16-bit samples are added in turn, the sum held inside the
 * 16-bit range after every addition. */
#ifndef KORVANE_BENCH_PLAIN_MIX_H
#define KORVANE_BENCH_PLAIN_MIX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Mixes `count` samples of each of the `sounds` sources into out. */
void plain_mix(int16_t* out, const int16_t* const* sources, int sounds, size_t count);

#ifdef __cplusplus
}
#endif

#endif
