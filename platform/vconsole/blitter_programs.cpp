/*
 * Turns a checked source copy into a form in a direct-mapped table and runs it, so that a repeat
 * needs only a table lookup and a check of its destination. The first run goes through the same
 * stored function pointer as later ones. That pointer is picked from the movers in force when the
 * form is made, so a change of movers or of memory must be followed by forgetPrograms().
 */
#include "platform/vconsole/blitter_programs.h"

#include <iterator>

#include "platform/vconsole/memory.h"

namespace korvane::vconsole::blitter {

// Each slot holds one form; a program that hashes to an occupied slot replaces what was there.
PreparedCopy prepared[1u << kPreparedBits];

namespace {

// The generic movers run from a form.
template <MoverKind kKind>
void runMover(const PreparedCopy& form, uint8_t* d) {
    // The mover is looked up at each run; only the kind is fixed in the form.
    movers[kKind](d, form.registers[kDstStride], form.s, form.registers[kSrcStride], form.size,
                  form.operation);
}

#if defined(__x86_64__) && defined(__SSE2__)
// Keyed short rows run from a form, with 256-bit vectors and kRows rows (the heights
// of text) unrolled.
template <uint32_t kRows>
__attribute__((target("avx2"))) void runKeyedShortRowsWide(const PreparedCopy& form, uint8_t* d) {
    // These loads need 32-byte alignment, which the alignas on keyLanes gives to both arrays.
    // kRows is a constant here, so the row loop can be unrolled.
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
    // Comparing the mover pointer tells whether the 256-bit path was chosen. 20 pixels are 40
    // bytes and take the two-vector form; 33 pixels are 66 bytes and take the other.
    if (kind == kKeyedLong && movers[kKeyedLong] == keyedLongRowsWide && rowBytes >= 32)
        return rowBytes <= 64 ? runKeyedLongRowsWide<true> : runKeyedLongRowsWide<false>;
    if (kind == kKeyedShort && movers[kKeyedShort] == keyedShortRowsWide) {
        // Indexed by row count. Entry 0 is never picked, because empty operations are turned away
        // earlier; 17 rows or more use the generic runner.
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
    // Indexed by kind, so the order must follow the values of MoverKind.
    static constexpr PreparedRun kGeneric[] = {runMover<kKeyedShort>, runMover<kKeyedLong>,
                                               runMover<kPlainShort>, runMover<kPlainLong>};
    return kGeneric[kind];
}

}  // namespace

// A zeroed form has operation 0, which cannot match a 0xCC copy, so its null run pointer is never
// called.
void forgetPrograms() {
    std::memset(static_cast<void*>(prepared), 0, sizeof prepared);
}

// The caller must have checked bounds and overlap, and that width and height are not 0: rows - 1
// would wrap.
void prepareAndRun(uint64_t d, uint64_t s, MoverKind kind) {
    PreparedCopy& form = preparedSlot();
    std::memcpy(form.registers, registers, sizeof form.registers);
    form.size = registers[kSize];
    form.operation = registers[kOperation];
    const uint64_t rowBytes = uint64_t{widthOf(form.size)} * 2;
    const uint32_t rows = heightOf(form.size);
    // Bytes from the first pixel to the end of the last row: 8 pixels by 12 rows at stride 1600
    // give 1600 * 11 + 16 = 17616.
    const uint64_t dExtent = uint64_t{registers[kDstStride]} * (rows - 1) + rowBytes;
    const uint64_t sExtent = uint64_t{registers[kSrcStride]} * (rows - 1) + rowBytes;
    // Both regions lie in memory (below 2^25 bytes), so every value fits.
    form.dBias = static_cast<uint32_t>(registers[kDstAddress] - d);
    form.dLast = static_cast<uint32_t>(kUpperBytes - kVectorBytes - dExtent);
    // Signed, because it drops below zero when the source lies nearer the start of memory than the
    // destination's extent: s = 100 with an extent of 400 gives -300.
    form.sLow = static_cast<int32_t>(static_cast<int64_t>(s) - static_cast<int64_t>(dExtent));
    form.sEnd = static_cast<uint32_t>(s + sExtent);
    form.s = memory + s;
    for (uint32_t lane = 0; lane < 16; ++lane) {
        form.keyLanes[lane] = keyOf(form.operation);
        // A width of 5 sets lanes 0-4 and 8-12.
        form.rowLanes[lane] = lane % 8 < widthOf(form.size) ? 0xFFFF : 0;
    }
    form.run = runnerFor(kind, rows, rowBytes);
    form.run(form, memory + d);
}

}  // namespace korvane::vconsole::blitter
