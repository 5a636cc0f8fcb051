#include "platform/vconsole/blitter_row_movers.h"

#include <cstring>

namespace korvane::vconsole::blitter {

namespace {

#if defined(__SSE2__)
// s where write is set, d elsewhere.
inline __m128i select(__m128i write, __m128i s, __m128i d) {
    return _mm_xor_si128(d, _mm_and_si128(_mm_xor_si128(s, d), write));
}
// All-ones in the first w 16-bit lanes of each 128-bit half.
inline __m128i firstLanes(uint32_t w) {
    return _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(w)),
                           _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
}

// One short row: the source pixels in the lanes of write (the row's lanes, less
// the keyed pixels) replace the destination's.
template <bool kKeyed>
inline void shortRow(uint8_t* d, const uint8_t* s, __m128i lanes, __m128i key) {
    const __m128i sv = loadVector(s);
    const __m128i write = kKeyed ? _mm_andnot_si128(_mm_cmpeq_epi16(sv, key), lanes) : lanes;
    storeVector(d, select(write, sv, loadVector(d)));
}

// Rows of at most eight pixels, two rows a step.
template <bool kKeyed>
__attribute__((noinline)) void shortRows(uint8_t* d, size_t dStride, const uint8_t* s,
                                         size_t sStride, uint32_t size, uint32_t op) {
    const __m128i lanes = firstLanes(widthOf(size));
    const __m128i k = _mm_set1_epi16(static_cast<int16_t>(keyOf(op)));
    uint32_t h = heightOf(size);
    size_t dAt = 0, sAt = 0;
    if ((h & 1) != 0) {
        shortRow<kKeyed>(d, s, lanes, k);
        dAt = dStride;
        sAt = sStride;
    }
    for (h /= 2; h != 0; --h) {
        shortRow<kKeyed>(d + dAt, s + sAt, lanes, k);
        shortRow<kKeyed>(d + dAt + dStride, s + sAt + sStride, lanes, k);
        dAt += 2 * dStride;
        sAt += 2 * sStride;
    }
}

// Keyed rows of more than eight pixels: whole vectors, the last one overlapping
// the one before it (rewriting a pixel from the same source gives the same result).
__attribute__((noinline)) void keyedLongRows(uint8_t* d, size_t dStride, const uint8_t* s,
                                             size_t sStride, uint32_t size, uint32_t op) {
    const __m128i k = _mm_set1_epi16(static_cast<int16_t>(keyOf(op)));
    const size_t last = static_cast<size_t>(widthOf(size)) * 2 - kVectorBytes;
    const auto vector = [k](uint8_t* dp, const uint8_t* sp) {
        const __m128i sv = loadVector(sp);
        storeVector(dp, select(_mm_cmpeq_epi16(sv, k), loadVector(dp), sv));
    };
    for (size_t h = heightOf(size), dAt = 0, sAt = 0; h != 0; --h, dAt += dStride, sAt += sStride) {
        uint8_t* const dr = d + dAt;
        const uint8_t* const sr = s + sAt;
        for (size_t x = 0; x < last; x += kVectorBytes) vector(dr + x, sr + x);
        vector(dr + last, sr + last);
    }
}
#else
template <bool kKeyed>
__attribute__((noinline)) void shortRows(uint8_t* d, size_t dStride, const uint8_t* s,
                                         size_t sStride, uint32_t size, uint32_t op) {
    const uint32_t w = widthOf(size);
    const uint16_t key = keyOf(op);
    for (size_t h = heightOf(size), dAt = 0, sAt = 0; h != 0; --h, dAt += dStride, sAt += sStride) {
        auto* dp = reinterpret_cast<uint16_t*>(d + dAt);
        const auto* sp = reinterpret_cast<const uint16_t*>(s + sAt);
        for (uint32_t x = 0; x < w; ++x)
            if (!kKeyed || sp[x] != key) dp[x] = sp[x];
    }
}
__attribute__((noinline)) void keyedLongRows(uint8_t* d, size_t dStride, const uint8_t* s,
                                             size_t sStride, uint32_t size, uint32_t op) {
    shortRows<true>(d, dStride, s, sStride, size, op);
}
#endif

// Plain rows of more than eight pixels: one block when both regions are
// contiguous, else row by row.
__attribute__((noinline)) void plainLongRows(uint8_t* d, size_t dStride, const uint8_t* s,
                                             size_t sStride, uint32_t size, uint32_t /*op*/) {
    const size_t rowBytes = static_cast<size_t>(widthOf(size)) * 2;
    size_t h = heightOf(size);
    if (dStride == rowBytes && sStride == rowBytes) {
        std::memcpy(d, s, rowBytes * h);
        return;
    }
    for (size_t dAt = 0, sAt = 0; h != 0; --h, dAt += dStride, sAt += sStride)
        std::memcpy(d + dAt, s + sAt, rowBytes);
}

}  // namespace

#if defined(__x86_64__) && defined(__SSE2__)
__attribute__((noinline, target("avx2"))) void keyedShortRowsWide(uint8_t* d, size_t dStride,
                                                                  const uint8_t* s, size_t sStride,
                                                                  uint32_t size, uint32_t op) {
    const __m256i k = _mm256_set1_epi16(static_cast<int16_t>(keyOf(op)));
    const __m256i lanes =
        _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<int16_t>(widthOf(size))),
                           _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7));
    keyedShortRowsWideOf(d, dStride, s, sStride, k, lanes, heightOf(size));
}

// Keyed rows of 16 pixels or more with 256-bit vectors; shorter long rows take the
// 128-bit path.
__attribute__((noinline, target("avx2"))) void keyedLongRowsWide(uint8_t* d, size_t dStride,
                                                                 const uint8_t* s, size_t sStride,
                                                                 uint32_t size, uint32_t op) {
    const size_t rowBytes = static_cast<size_t>(widthOf(size)) * 2;
    if (rowBytes < 32) return keyedLongRows(d, dStride, s, sStride, size, op);
    keyedLongRowsWideOf<false>(d, dStride, s, sStride, rowBytes, heightOf(size),
                               _mm256_set1_epi16(static_cast<int16_t>(keyOf(op))));
}
#endif

RowMover movers[4] = {shortRows<true>, keyedLongRows, shortRows<false>, plainLongRows};

void chooseRowMovers(bool allowWide) {
    movers[kKeyedShort] = shortRows<true>;
    movers[kKeyedLong] = keyedLongRows;
#if defined(__x86_64__) && defined(__SSE2__)
    if (allowWide && __builtin_cpu_supports("avx2")) {
        movers[kKeyedShort] = keyedShortRowsWide;
        movers[kKeyedLong] = keyedLongRowsWide;
    }
#else
    (void)allowWide;
#endif
}

}  // namespace korvane::vconsole::blitter
