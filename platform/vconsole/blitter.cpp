// The blitter's rules: what the program in its registers does when the run register is
// written, checked against memory as the engine checks it. A source copy between
// separate regions goes to a row mover (blitter_row_movers.h), through the form the
// blitter remembers of that program (blitter_programs.h); every other operation is
// done pixel by pixel here.
#include "platform/vconsole/blitter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/seam/registers.h"
#include "platform/vconsole/blitter_programs.h"
#include "platform/vconsole/blitter_registers.h"
#include "platform/vconsole/blitter_row_movers.h"
#include "platform/vconsole/memory.h"

namespace korvane::vconsole::blitter {

uint32_t registers[0x100 / 4];
uint8_t* memory = nullptr;  // the emulated memory, from the first mapping of the window

namespace {

uint64_t operations = 0;
bool wideVectorsAllowed = true;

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

// The run register written: bit 0 set executes the programmed operation. Kept out of
// line: the counts on the console's processor leave the emulation out by its name.
[[gnu::noinline]] void run(uint32_t value) {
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

}  // namespace
}  // namespace korvane::vconsole::blitter

namespace korvane::vconsole {

uint32_t* blitterWindow() {
    blitter::memory = upperWindow();
    // The forms hold offsets into memory, and the movers chosen before.
    blitter::chooseRowMovers(blitter::wideVectorsAllowed);
    blitter::forgetPrograms();
    return blitter::registers;
}

uint64_t blitterOperations() {
    return blitter::operations;
}

void blitterAllowWideVectors(bool allow) {
    blitter::wideVectorsAllowed = allow;
    blitter::chooseRowMovers(allow);
    blitter::forgetPrograms();
}

}  // namespace korvane::vconsole

namespace korvane::seam {

// The run register of the register seam: the emulated engine does the operation (on
// the console this is one store).
void startBlitter(uint32_t value) {
    vconsole::blitter::run(value);
}

}  // namespace korvane::seam
