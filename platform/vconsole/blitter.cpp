#include "platform/vconsole/blitter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/vconsole/memory.h"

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

void execute() {
    ++operations;
    const uint32_t op = registers[kOperation];
    const uint8_t rop = static_cast<uint8_t>(op & 0xFF);
    const uint32_t w = registers[kSize] & 0xFFFF;
    const uint32_t h = registers[kSize] >> 16;
    if (w == 0 || h == 0) return;
    if (rop == 0xAA) return;  // the destination stays as it is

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

    // Copies between separate regions: whole rows, or a key test per pixel.
    if (rop == 0xCC && src != nullptr) {
        const auto span = [&](const uint8_t* first, int32_t stride, const uint8_t** lo) {
            const int64_t last = static_cast<int64_t>(stride) * (h - 1);
            *lo = last < 0 ? first + last : first;
            return (last < 0 ? -last : last) + static_cast<int64_t>(rowBytes);
        };
        const uint8_t* dlo = nullptr;
        const uint8_t* slo = nullptr;
        const int64_t dlen = span(dst, dstStride, &dlo);
        const int64_t slen = span(src, srcStride, &slo);
        if (dlo + dlen <= slo || slo + slen <= dlo) {
            for (uint32_t y = 0; y < h; ++y) {
                uint8_t* drow = dst + static_cast<int64_t>(dstStride) * y;
                const uint8_t* srow = src + static_cast<int64_t>(srcStride) * y;
                if (!transparent) {
                    std::memcpy(drow, srow, rowBytes);
                    continue;
                }
                auto* d = reinterpret_cast<uint16_t*>(drow);
                const auto* s = reinterpret_cast<const uint16_t*>(srow);
                for (uint32_t x = 0; x < w; ++x) {
                    const uint16_t v = s[x];
                    d[x] = v == key ? d[x] : v;
                }
            }
            return;
        }
    }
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

}  // namespace

uint32_t blitterRead(uint32_t offset) {
    offset = (offset & 0xFC) / 4;
    return registers[offset];
}

void blitterWrite(uint32_t offset, uint32_t value) {
    offset = (offset & 0xFC) / 4;
    if (offset == kRun) {
        if ((value & 1) != 0) execute();
        registers[kRun] = 0;  // done at once: the run register reads idle
        return;
    }
    registers[offset] = value;
}

void* blitterWindow() {
    return registers;
}

uint64_t blitterOperations() {
    return operations;
}

}  // namespace korvane::vconsole
