#include "platform/vconsole/blitter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/seam/registers.h"
#include "platform/vconsole/memory.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace korvane::vconsole {

namespace {

enum : uint32_t {
    kDstControl = 0x00 / 4,
    kDstAddress = 0x04 / 4,
    kDstStride = 0x08 / 4,
    kSrcControl = 0x0C / 4,
    kSrcAddress = 0x10 / 4,
    kSrcStride = 0x14 / 4,
    kPatControl = 0x20 / 4,
    kPatForeground = 0x24 / 4,
    kPatBackground = 0x28 / 4,
    kSize = 0x2C / 4,
    kOperation = 0x30 / 4,
    kRun = 0x34 / 4,
};

constexpr uint32_t kCtrl16Bit = 0x20;
constexpr uint32_t kCtrlOffsetMask = 0x1F;
constexpr uint32_t kSrcEnable = 0x80;
constexpr uint32_t kSrcFromMemory = 0x100;
constexpr uint32_t kPatEnable = 0x20;
constexpr uint32_t kOpLeftToRight = 0x100;
constexpr uint32_t kOpTopToBottom = 0x200;
constexpr uint32_t kOpTransparent = 0x800;

uint32_t registers[0x100 / 4];
uint64_t operations = 0;
uint8_t* memory = nullptr;  // the emulated memory, from the first mapping of the window

void refuse(const char* why) {
    static int reported = 0;
    if (reported < 8) {
        ++reported;
        std::fprintf(stderr, "virtual console blitter: %s; operation ignored\n", why);
    }
}

// The rectangle of a w x h operation starting at byte address first with rows
// stride bytes apart, checked against memory. Returns the host address of the
// first pixel or null.
uint8_t* rectangle(uint64_t first, int32_t stride, uint32_t w, uint32_t h) {
    const int64_t lastRow = static_cast<int64_t>(stride) * (h - 1);
    const int64_t low =
        lastRow < 0 ? static_cast<int64_t>(first) + lastRow : static_cast<int64_t>(first);
    const int64_t high =
        (lastRow < 0 ? static_cast<int64_t>(first) : static_cast<int64_t>(first) + lastRow) +
        2 * static_cast<int64_t>(w);
    if (low < 0) return nullptr;
    uint8_t* base = physicalToHost(static_cast<uint64_t>(low), static_cast<uint64_t>(high - low));
    if (base == nullptr) return nullptr;
    return base + (static_cast<int64_t>(first) - low);
}

// One pixel of a ternary raster operation: for each of the eight minterms of
// (pattern, source, destination) set in rop, the bits where that minterm holds.
inline uint16_t rop3(uint8_t rop, uint16_t p, uint16_t s, uint16_t d) {
    uint32_t result = 0;
    for (int i = 0; i < 8; ++i) {
        if (((rop >> i) & 1) == 0) continue;
        const uint32_t pm = (i & 4) ? p : static_cast<uint16_t>(~p);
        const uint32_t sm = (i & 2) ? s : static_cast<uint16_t>(~s);
        const uint32_t dm = (i & 1) ? d : static_cast<uint16_t>(~d);
        result |= pm & sm & dm;
    }
    return static_cast<uint16_t>(result);
}

bool ropUsesSource(uint8_t rop) {
    return ((rop >> 2) & 0x33) != (rop & 0x33);
}

// ---- Copies between separate regions ----
// The common case of the engine: a source copy (raster operation 0xCC) from one
// region of memory to another. With no overlap the visiting order cannot show,
// so rows are moved as blocks. Short rows (the 6-pixel glyphs of text) move as one
// 16-byte vector per row: the lanes past the row are read and written back
// unchanged, so each row start needs 16 bytes of memory.
//
// A row mover gets the first pixels, the strides in bytes, the size register
// (height << 16 | width) and the operation register (the key in bits 16-31). It
// works with offsets rather than moving pointers, so that no address past the
// last row is formed.
using RowMover = void (*)(uint8_t* d, size_t dStride, const uint8_t* s, size_t sStride,
                          uint32_t size, uint32_t op);
constexpr uint64_t kVectorBytes = 16;

inline uint32_t widthOf(uint32_t size) {
    return size & 0xFFFF;
}
inline uint32_t heightOf(uint32_t size) {
    return size >> 16;
}
inline uint16_t keyOf(uint32_t op) {
    return static_cast<uint16_t>(op >> 16);
}

#if defined(__SSE2__)
inline __m128i loadVector(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void storeVector(uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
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

#if defined(__x86_64__)
// Keyed short rows on processors with 256-bit integer vectors: two rows a vector.
__attribute__((noinline, target("avx2"))) void keyedShortRowsWide(uint8_t* d, size_t dStride,
                                                                  const uint8_t* s, size_t sStride,
                                                                  uint32_t size, uint32_t op) {
    const __m128i lanes = firstLanes(widthOf(size));
    const __m128i k = _mm_set1_epi16(static_cast<int16_t>(keyOf(op)));
    const __m256i lanes2 = _mm256_broadcastsi128_si256(lanes);
    const __m256i k2 = _mm256_broadcastsi128_si256(k);
    uint32_t h = heightOf(size);
    size_t dAt = 0, sAt = 0;
    if ((h & 1) != 0) {
        const __m128i sv = loadVector(s);
        const __m128i write = _mm_andnot_si128(_mm_cmpeq_epi16(sv, k), lanes);
        storeVector(d, _mm_blendv_epi8(loadVector(d), sv, write));
        dAt = dStride;
        sAt = sStride;
    }
    for (h /= 2; h != 0; --h) {
        const __m256i sv = _mm256_inserti128_si256(_mm256_castsi128_si256(loadVector(s + sAt)),
                                                   loadVector(s + sAt + sStride), 1);
        const __m256i dv = _mm256_inserti128_si256(_mm256_castsi128_si256(loadVector(d + dAt)),
                                                   loadVector(d + dAt + dStride), 1);
        const __m256i write = _mm256_andnot_si256(_mm256_cmpeq_epi16(sv, k2), lanes2);
        const __m256i out = _mm256_blendv_epi8(dv, sv, write);
        storeVector(d + dAt, _mm256_castsi256_si128(out));
        storeVector(d + dAt + dStride, _mm256_extracti128_si256(out, 1));
        dAt += 2 * dStride;
        sAt += 2 * sStride;
    }
}

// Keyed rows of 16 pixels or more with 256-bit vectors; shorter long rows take the
// 128-bit path.
__attribute__((noinline, target("avx2"))) void keyedLongRowsWide(uint8_t* d, size_t dStride,
                                                                 const uint8_t* s, size_t sStride,
                                                                 uint32_t size, uint32_t op) {
    constexpr size_t kWideBytes = 32;
    const size_t rowBytes = static_cast<size_t>(widthOf(size)) * 2;
    if (rowBytes < kWideBytes) return keyedLongRows(d, dStride, s, sStride, size, op);
    const __m256i k = _mm256_set1_epi16(static_cast<int16_t>(keyOf(op)));
    const size_t last = rowBytes - kWideBytes;
    for (size_t h = heightOf(size), dAt = 0, sAt = 0; h != 0; --h, dAt += dStride, sAt += sStride) {
        uint8_t* const dr = d + dAt;
        const uint8_t* const sr = s + sAt;
        for (size_t x = 0;; x += kWideBytes) {
            if (x > last) x = last;
            const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sr + x));
            auto* dp = reinterpret_cast<__m256i*>(dr + x);
            _mm256_storeu_si256(
                dp, _mm256_blendv_epi8(sv, _mm256_loadu_si256(dp), _mm256_cmpeq_epi16(sv, k)));
            if (x == last) break;
        }
    }
}
#endif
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

// The movers for keyed rows: the widest vectors the processor has.
RowMover keyedShortRows = shortRows<true>;
RowMover keyedLongRowMover = keyedLongRows;

bool wideVectorsAllowed = true;

void chooseRowMovers() {
    keyedShortRows = shortRows<true>;
    keyedLongRowMover = keyedLongRows;
#if defined(__x86_64__) && defined(__SSE2__)
    if (wideVectorsAllowed && __builtin_cpu_supports("avx2")) {
        keyedShortRows = keyedShortRowsWide;
        keyedLongRowMover = keyedLongRowsWide;
    }
#endif
}

// Any operation, checked against memory and visited in the programmed order where
// the order can show.
__attribute__((noinline)) void executeGeneral(uint32_t op, uint32_t w, uint32_t h) {
    const uint8_t rop = static_cast<uint8_t>(op & 0xFF);
    const uint32_t dstControl = registers[kDstControl];
    if ((dstControl & kCtrl16Bit) == 0) {
        refuse("destination is not 16 bits per pixel");
        return;
    }
    const int32_t dstStride = static_cast<int32_t>(registers[kDstStride]);
    uint8_t* dst = rectangle(
        static_cast<uint64_t>(registers[kDstAddress]) + (dstControl & kCtrlOffsetMask) / 8,
        dstStride, w, h);
    if (dst == nullptr) {
        refuse("destination outside memory");
        return;
    }

    const bool usesSource = ropUsesSource(rop);
    const uint32_t srcControl = registers[kSrcControl];
    const bool sourceOn = (srcControl & kSrcEnable) != 0 && (srcControl & kSrcFromMemory) != 0;
    const int32_t srcStride = static_cast<int32_t>(registers[kSrcStride]);
    const uint8_t* src = nullptr;
    if (usesSource && sourceOn) {
        if ((srcControl & kCtrl16Bit) == 0) {
            refuse("source is not 16 bits per pixel");
            return;
        }
        src = rectangle(
            static_cast<uint64_t>(registers[kSrcAddress]) + (srcControl & kCtrlOffsetMask) / 8,
            srcStride, w, h);
        if (src == nullptr) {
            refuse("source outside memory");
            return;
        }
    }

    const uint16_t pattern = (registers[kPatControl] & kPatEnable) != 0
                                 ? static_cast<uint16_t>(registers[kPatForeground])
                                 : uint16_t{0};
    const bool transparent = (op & kOpTransparent) != 0;
    const uint16_t key = static_cast<uint16_t>(op >> 16);
    const size_t rowBytes = static_cast<size_t>(w) * 2;

    // A solid pattern: the first row pixel by pixel, the others copied from it
    // when rows do not overlap.
    if (rop == 0xF0) {
        auto* first = reinterpret_cast<uint16_t*>(dst);
        std::fill_n(first, w, pattern);
        const bool separateRows =
            static_cast<uint64_t>(dstStride < 0 ? -static_cast<int64_t>(dstStride) : dstStride) >=
            rowBytes;
        for (uint32_t y = 1; y < h; ++y) {
            uint8_t* row = dst + static_cast<int64_t>(dstStride) * y;
            if (separateRows) {
                std::memcpy(row, first, rowBytes);
            } else {
                std::fill_n(reinterpret_cast<uint16_t*>(row), w, pattern);
            }
        }
        return;
    }

    // Everything else pixel by pixel, in the programmed order.
    const bool leftToRight = (op & kOpLeftToRight) != 0;
    const bool topToBottom = (op & kOpTopToBottom) != 0;
    for (uint32_t j = 0; j < h; ++j) {
        const uint32_t y = topToBottom ? j : h - 1 - j;
        auto* drow = reinterpret_cast<uint16_t*>(dst + static_cast<int64_t>(dstStride) * y);
        const uint16_t* srow =
            src != nullptr
                ? reinterpret_cast<const uint16_t*>(src + static_cast<int64_t>(srcStride) * y)
                : nullptr;
        for (uint32_t i = 0; i < w; ++i) {
            const uint32_t x = leftToRight ? i : w - 1 - i;
            const uint16_t s = srow != nullptr ? srow[x] : uint16_t{0};
            if (transparent && srow != nullptr && s == key) continue;
            drow[x] = rop == 0xCC ? s : rop3(rop, pattern, s, drow[x]);
        }
    }
}

// An operation that changes memory, size = height << 16 | width (neither 0). A
// source copy between separate regions goes to a row mover, anything else to the
// general path. Every path ends in a tail call.
__attribute__((noinline)) void execute(uint32_t op, uint32_t size) {
    constexpr uint32_t kSourceOn = kCtrl16Bit | kSrcEnable | kSrcFromMemory;
    const uint32_t dstControl = registers[kDstControl];
    const uint32_t srcControl = registers[kSrcControl];
    if ((op & 0xFF) != 0xCC || (dstControl & kCtrl16Bit) == 0 ||
        (srcControl & kSourceOn) != kSourceOn)
        return executeGeneral(op, widthOf(size), heightOf(size));
    // Offsets into memory and strides, unsigned: an address below memory, or a
    // negative stride, reaches far past memory (and the general path handles
    // it), except for a single row, where the stride only steps an offset past
    // the end.
    const uint64_t d =
        uint64_t{registers[kDstAddress] - kUpperPhysical} + (dstControl & kCtrlOffsetMask) / 8;
    const uint64_t s =
        uint64_t{registers[kSrcAddress] - kUpperPhysical} + (srcControl & kCtrlOffsetMask) / 8;
    const uint64_t dStride = registers[kDstStride], sStride = registers[kSrcStride];
    const uint32_t h = heightOf(size);
    const uint64_t rowBytes = uint64_t{widthOf(size)} * 2;
    // Destination rows that overlap each other would show the visiting order.
    if (h > 1 && dStride < rowBytes) return executeGeneral(op, widthOf(size), h);
    const uint64_t dEnd = d + dStride * (h - 1) + rowBytes;
    const uint64_t sEnd = s + sStride * (h - 1) + rowBytes;
    // Room for a vector past the last row's start (short rows) at both ends; no
    // overlap.
    uint8_t* const base = memory;
    if (dEnd + kVectorBytes > kUpperBytes || sEnd + kVectorBytes > kUpperBytes ||
        (dEnd > s && sEnd > d) || base == nullptr)
        return executeGeneral(op, widthOf(size), h);

    uint8_t* const dp = base + d;
    const uint8_t* const sp = base + s;
    if ((op & kOpTransparent) != 0) {
        if (rowBytes <= kVectorBytes) return keyedShortRows(dp, dStride, sp, sStride, size, op);
        return keyedLongRowMover(dp, dStride, sp, sStride, size, op);
    }
    if (rowBytes <= kVectorBytes) return shortRows<false>(dp, dStride, sp, sStride, size, op);
    return plainLongRows(dp, dStride, sp, sStride, size, op);
}

}  // namespace

uint32_t* blitterWindow() {
    memory = upperWindow();
    chooseRowMovers();
    return registers;
}

uint64_t blitterOperations() {
    return operations;
}

void blitterAllowWideVectors(bool allow) {
    wideVectorsAllowed = allow;
    chooseRowMovers();
}

}  // namespace korvane::vconsole

namespace korvane::seam {

// The run register of the register seam.
void startBlitter(uint32_t value) {
    using namespace vconsole;
    // The operation is done at once, so the run register reads idle afterwards
    // (nothing can read it in between).
    registers[kRun] = 0;
    if ((value & 1) == 0) return;
    ++operations;
    const uint32_t op = registers[kOperation];
    // An operation that leaves the destination as it is (0xAA), or an empty one,
    // changes nothing.
    if ((op & 0xFF) == 0xAA) return;
    const uint32_t size = registers[kSize];
    if (widthOf(size) != 0 && heightOf(size) != 0) execute(op, size);
}

}  // namespace korvane::seam
