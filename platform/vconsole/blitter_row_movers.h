// The row movers: the engine's common case, a source copy (raster operation 0xCC) from
// one region of memory to another, done with the processor's vectors. With no overlap
// the visiting order cannot show, so rows are moved as blocks. Short rows (the 6-pixel
// glyphs of text) move as one 16-byte vector per row: the lanes past the row are read
// and written back unchanged, so each row start needs 16 bytes of memory.
//
// A row mover gets the first pixels, the strides in bytes, the size register
// (height << 16 | width) and the operation register (the key in bits 16-31). It
// works with offsets rather than moving pointers, so that no address past the
// last row is formed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/vconsole/blitter_registers.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace korvane::vconsole::blitter {

using RowMover = void (*)(uint8_t* d, size_t dStride, const uint8_t* s, size_t sStride,
                          uint32_t size, uint32_t op);
constexpr uint64_t kVectorBytes = 16;

// The row movers by kind; the keyed ones use the widest vectors the processor has.
enum MoverKind : uint32_t { kKeyedShort, kKeyedLong, kPlainShort, kPlainLong };
extern RowMover movers[4];

// Chooses the movers for this processor: the keyed ones with 256-bit vectors where it
// has them and allowWide, else with the 128-bit vectors every PC has.
void chooseRowMovers(bool allowWide);

#if defined(__SSE2__)
inline __m128i loadVector(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void storeVector(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
#endif

#if defined(__x86_64__) && defined(__SSE2__)
// Keyed short rows on processors with 256-bit integer vectors: two rows a vector.
// k holds the key in every lane, lanes all-ones in the row's lanes of each half.
__attribute__((always_inline, target("avx2"))) inline void keyedShortRowsWideOf(
    uint8_t* d, size_t dStride, const uint8_t* s, size_t sStride, __m256i k, __m256i lanes,
    uint32_t rows) {
    size_t dAt = 0, sAt = 0;
    if ((rows & 1) != 0) {
        const __m128i sv = loadVector(s);
        const __m128i write = _mm_andnot_si128(_mm_cmpeq_epi16(sv, _mm256_castsi256_si128(k)),
                                               _mm256_castsi256_si128(lanes));
        storeVector(d, _mm_blendv_epi8(loadVector(d), sv, write));
        dAt = dStride;
        sAt = sStride;
    }
    for (uint32_t pairs = rows / 2; pairs != 0; --pairs) {
        const __m256i sv = _mm256_inserti128_si256(_mm256_castsi128_si256(loadVector(s + sAt)),
                                                   loadVector(s + sAt + sStride), 1);
        const __m256i dv = _mm256_inserti128_si256(_mm256_castsi128_si256(loadVector(d + dAt)),
                                                   loadVector(d + dAt + dStride), 1);
        const __m256i write = _mm256_andnot_si256(_mm256_cmpeq_epi16(sv, k), lanes);
        const __m256i out = _mm256_blendv_epi8(dv, sv, write);
        storeVector(d + dAt, _mm256_castsi256_si128(out));
        storeVector(d + dAt + dStride, _mm256_extracti128_si256(out, 1));
        dAt += 2 * dStride;
        sAt += 2 * sStride;
    }
}

// Keyed rows of 32 bytes or more with 256-bit vectors, k holding the key in every
// lane: whole vectors, the last one overlapping the one before it. kTwoVectors: rows
// of at most 64 bytes, two vectors each.
__attribute__((always_inline, target("avx2"))) inline void keyedVectorWide(uint8_t* dp,
                                                                           const uint8_t* sp,
                                                                           __m256i k) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp));
    auto* out = reinterpret_cast<__m256i*>(dp);
    _mm256_storeu_si256(out,
                        _mm256_blendv_epi8(sv, _mm256_loadu_si256(out), _mm256_cmpeq_epi16(sv, k)));
}
template <bool kTwoVectors>
__attribute__((always_inline, target("avx2"))) inline void keyedLongRowsWideOf(
    uint8_t* d, size_t dStride, const uint8_t* s, size_t sStride, size_t rowBytes, uint32_t rows,
    __m256i k) {
    constexpr size_t kWideBytes = 32;
    const size_t last = rowBytes - kWideBytes;
    for (size_t h = rows, dAt = 0, sAt = 0; h != 0; --h, dAt += dStride, sAt += sStride) {
        uint8_t* const dr = d + dAt;
        const uint8_t* const sr = s + sAt;
        if (kTwoVectors) {
            keyedVectorWide(dr, sr, k);
        } else {
            for (size_t x = 0; x < last; x += kWideBytes) keyedVectorWide(dr + x, sr + x, k);
        }
        keyedVectorWide(dr + last, sr + last, k);
    }
}

// The keyed movers with 256-bit vectors.
__attribute__((noinline, target("avx2"))) void keyedShortRowsWide(uint8_t* d, size_t dStride,
                                                                  const uint8_t* s, size_t sStride,
                                                                  uint32_t size, uint32_t op);
__attribute__((noinline, target("avx2"))) void keyedLongRowsWide(uint8_t* d, size_t dStride,
                                                                 const uint8_t* s, size_t sStride,
                                                                 uint32_t size, uint32_t op);
#endif

}  // namespace korvane::vconsole::blitter
