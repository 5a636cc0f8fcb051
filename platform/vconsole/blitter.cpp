#include "platform/vconsole/blitter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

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

__attribute__((noinline, target("avx2"))) void keyedShortRowsWide(uint8_t* d, size_t dStride,
                                                                  const uint8_t* s, size_t sStride,
                                                                  uint32_t size, uint32_t op) {
    const __m256i k = _mm256_set1_epi16(static_cast<int16_t>(keyOf(op)));
    const __m256i lanes =
        _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<int16_t>(widthOf(size))),
                           _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7));
    keyedShortRowsWideOf(d, dStride, s, sStride, k, lanes, heightOf(size));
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

// The row movers by kind; the keyed ones use the widest vectors the processor has.
enum MoverKind : uint32_t { kKeyedShort, kKeyedLong, kPlainShort, kPlainLong };
RowMover movers[4] = {shortRows<true>, keyedLongRows, shortRows<false>, plainLongRows};

bool wideVectorsAllowed = true;

void forgetPrograms();

void chooseRowMovers() {
    movers[kKeyedShort] = shortRows<true>;
    movers[kKeyedLong] = keyedLongRows;
#if defined(__x86_64__) && defined(__SSE2__)
    if (wideVectorsAllowed && __builtin_cpu_supports("avx2")) {
        movers[kKeyedShort] = keyedShortRowsWide;
        movers[kKeyedLong] = keyedLongRowsWide;
    }
#endif
    forgetPrograms();  // the forms hold the movers chosen before
}

// ---- Programs seen before ----
// Text runs the same few copy programs again and again: a glyph's copy differs from
// the last copy of that glyph in the destination address at most. A source copy
// that reaches a row mover leaves its form here: the registers it was programmed
// with, all but the destination address, and what checking them against memory
// found (where the source lies, how far the destination may go, the mover). A later
// program with the same registers runs from that form with the destination alone
// checked. The form holds no pixels: the mover reads the source as it is now.
struct PreparedCopy;
using PreparedRun = void (*)(const PreparedCopy& form, uint8_t* d);
struct alignas(64) PreparedCopy {
    uint32_t registers[6];     // 0x00-0x14 as programmed (the destination address is not used)
    uint32_t size, operation;  // operation 0 (never a source copy): an unused form
    uint32_t dBias;            // destination address - dBias = offset of the first pixel
    uint32_t dLast;            // the last offset the first destination pixel may have
    // The destination offsets that would overlap the source: above sLow, below sEnd.
    int32_t sLow;
    uint32_t sEnd;
    const uint8_t* s;  // the source's first pixel
    PreparedRun run;
    // For keyed rows of at most eight pixels: the key in every lane, and all-ones in the
    // row's lanes, twice (two rows a 256-bit vector).
    alignas(32) uint16_t keyLanes[16];
    uint16_t rowLanes[16];
};
static_assert(sizeof(PreparedCopy) == 128, "two cache lines a form");
constexpr uint32_t kPreparedBits = 12;
PreparedCopy prepared[1u << kPreparedBits];

// The generic movers run from a form.
template <MoverKind kKind>
void runMover(const PreparedCopy& form, uint8_t* d) {
    movers[kKind](d, form.registers[kDstStride], form.s, form.registers[kSrcStride], form.size,
                  form.operation);
}

#if defined(__x86_64__) && defined(__SSE2__)
// Keyed short rows run from a form, with 256-bit vectors and kRows rows (the heights
// of text) unrolled.
template <uint32_t kRows>
__attribute__((target("avx2"))) void runKeyedShortRowsWide(const PreparedCopy& form, uint8_t* d) {
    keyedShortRowsWideOf(d, form.registers[kDstStride], form.s, form.registers[kSrcStride],
                         _mm256_load_si256(reinterpret_cast<const __m256i*>(form.keyLanes)),
                         _mm256_load_si256(reinterpret_cast<const __m256i*>(form.rowLanes)), kRows);
}

// Keyed rows of 32 bytes or more run from a form with 256-bit vectors.
template <bool kTwoVectors>
__attribute__((target("avx2"))) void runKeyedLongRowsWide(const PreparedCopy& form, uint8_t* d) {
    keyedLongRowsWideOf<kTwoVectors>(
        d, form.registers[kDstStride], form.s, form.registers[kSrcStride],
        size_t{widthOf(form.size)} * 2, heightOf(form.size),
        _mm256_load_si256(reinterpret_cast<const __m256i*>(form.keyLanes)));
}
#endif

// How a form runs its copy of rows rows.
PreparedRun runnerFor(MoverKind kind, uint32_t rows, uint64_t rowBytes) {
#if defined(__x86_64__) && defined(__SSE2__)
    if (kind == kKeyedLong && movers[kKeyedLong] == keyedLongRowsWide && rowBytes >= 32)
        return rowBytes <= 64 ? runKeyedLongRowsWide<true> : runKeyedLongRowsWide<false>;
    if (kind == kKeyedShort && movers[kKeyedShort] == keyedShortRowsWide) {
        static constexpr PreparedRun kUnrolled[] = {nullptr,
                                                    runKeyedShortRowsWide<1>,
                                                    runKeyedShortRowsWide<2>,
                                                    runKeyedShortRowsWide<3>,
                                                    runKeyedShortRowsWide<4>,
                                                    runKeyedShortRowsWide<5>,
                                                    runKeyedShortRowsWide<6>,
                                                    runKeyedShortRowsWide<7>,
                                                    runKeyedShortRowsWide<8>,
                                                    runKeyedShortRowsWide<9>,
                                                    runKeyedShortRowsWide<10>,
                                                    runKeyedShortRowsWide<11>,
                                                    runKeyedShortRowsWide<12>,
                                                    runKeyedShortRowsWide<13>,
                                                    runKeyedShortRowsWide<14>,
                                                    runKeyedShortRowsWide<15>,
                                                    runKeyedShortRowsWide<16>};
        if (rows < std::size(kUnrolled)) return kUnrolled[rows];
    }
#endif
    (void)rows;
    (void)rowBytes;
    static constexpr PreparedRun kGeneric[] = {runMover<kKeyedShort>, runMover<kKeyedLong>,
                                               runMover<kPlainShort>, runMover<kPlainLong>};
    return kGeneric[kind];
}

// The slot of the program in the registers: the source address and the half-word of
// the destination tell the programs of text apart.
inline PreparedCopy& preparedSlot() {
    const uint32_t mix = registers[kSrcAddress] ^ registers[kDstControl];
    return prepared[(mix * 0x9E3779B1u) >> (32 - kPreparedBits)];
}

// Whether the registers hold the form's program, the destination address aside.
inline bool sameProgram(const PreparedCopy& form) {
    uint64_t sizeAndOperation, formSizeAndOperation;
    std::memcpy(&sizeAndOperation, registers + kSize, 8);
    std::memcpy(&formSizeAndOperation, &form.size, 8);
    if (registers[kDstControl] != form.registers[kDstControl] ||
        sizeAndOperation != formSizeAndOperation)
        return false;
#if defined(__SSE2__)
    // Registers 2-5: the strides and the source.
    const auto words = [](const uint32_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    return _mm_movemask_epi8(_mm_cmpeq_epi32(words(registers + 2), words(form.registers + 2))) ==
           0xFFFF;
#else
    return std::memcmp(registers + 2, form.registers + 2, 16) == 0;
#endif
}

// Runs the program in the registers from its form, if it has one and its destination
// passes the checks the form was made with. False: nothing was done.
inline bool runPrepared() {
    const PreparedCopy& form = preparedSlot();
    if (!sameProgram(form)) return false;
    const uint32_t d = registers[kDstAddress] - form.dBias;
    // Inside memory with room for a vector past the last row, and clear of the source.
    if (d > form.dLast || (form.sEnd > d && form.sLow < static_cast<int32_t>(d))) return false;
    form.run(form, memory + d);
    return true;
}

void forgetPrograms() {
    std::memset(static_cast<void*>(prepared), 0, sizeof prepared);
}

// Records the program now in the registers, found to copy between the separate
// regions at offsets d and s, and runs it.
void prepareAndRun(uint64_t d, uint64_t s, MoverKind kind) {
    PreparedCopy& form = preparedSlot();
    std::memcpy(form.registers, registers, sizeof form.registers);
    form.size = registers[kSize];
    form.operation = registers[kOperation];
    const uint64_t rowBytes = uint64_t{widthOf(form.size)} * 2;
    const uint32_t rows = heightOf(form.size);
    const uint64_t dExtent = uint64_t{registers[kDstStride]} * (rows - 1) + rowBytes;
    const uint64_t sExtent = uint64_t{registers[kSrcStride]} * (rows - 1) + rowBytes;
    // Both regions lie in memory (below 2^25 bytes), so every value fits.
    form.dBias = static_cast<uint32_t>(registers[kDstAddress] - d);
    form.dLast = static_cast<uint32_t>(kUpperBytes - kVectorBytes - dExtent);
    form.sLow = static_cast<int32_t>(static_cast<int64_t>(s) - static_cast<int64_t>(dExtent));
    form.sEnd = static_cast<uint32_t>(s + sExtent);
    form.s = memory + s;
    for (uint32_t lane = 0; lane < 16; ++lane) {
        form.keyLanes[lane] = keyOf(form.operation);
        form.rowLanes[lane] = lane % 8 < widthOf(form.size) ? 0xFFFF : 0;
    }
    form.run = runnerFor(kind, rows, rowBytes);
    form.run(form, memory + d);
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
    if (dEnd + kVectorBytes > kUpperBytes || sEnd + kVectorBytes > kUpperBytes ||
        (dEnd > s && sEnd > d) || memory == nullptr)
        return executeGeneral(op, widthOf(size), h);

    const bool fitsVector = rowBytes <= kVectorBytes;
    if ((op & kOpTransparent) != 0)
        return prepareAndRun(d, s, fitsVector ? kKeyedShort : kKeyedLong);
    return prepareAndRun(d, s, fitsVector ? kPlainShort : kPlainLong);
}

}  // namespace

uint32_t* blitterWindow() {
    memory = upperWindow();
    chooseRowMovers();  // and forgets the forms, which hold offsets into memory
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
    // A form is never made for an empty operation.
    if ((op & 0xFF) == 0xCC && runPrepared()) return;
    const uint32_t size = registers[kSize];
    if (widthOf(size) != 0 && heightOf(size) != 0) execute(op, size);
}

}  // namespace korvane::seam
