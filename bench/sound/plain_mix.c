/*
 * Accumulates one whole source after another directly in out, which is zeroed first and so must
 * not overlap them.
 */
#include "bench/sound/plain_mix.h"

#include <string.h>

void plain_mix(int16_t* out, const int16_t* const* sources, int sounds, size_t count) {
    memset(out, 0, count * sizeof *out);
    for (int s = 0; s < sounds; ++s) {
        const int16_t* in = sources[s];
        for (size_t i = 0; i < count; ++i) {
            int32_t sum = (int32_t)out[i] + in[i];
            /* Clamping after each source makes their order matter: 30000, 10000, -10000 ends at
               22767, not 30000. */
            if (sum > 32767) sum = 32767;
            if (sum < -32768) sum = -32768;
            out[i] = (int16_t)sum;
        }
    }
}
