// The blitter programs through the emulated blitter, pixel-exact against a model.
#include "runtime/graphics/blitter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/vconsole/blitter.h"
#include "tests/graphics/hardware_fixture.h"

namespace korvane {
namespace {

using testing::fillBuffer;
using testing::pixelAt;
using testing::snapshot;

constexpr uint16_t kSentinel = 0xBEEF;

class BlitterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::startHardware();
        back = screenSurface().backPixels;
        front = screenSurface().frontPixels;
        fillBuffer(back, kSentinel);
        fillBuffer(front, 0x1234);
    }
    // An image of w x h pixels in upper memory; pixel (x, y) = value(x, y).
    template <typename F>
    uint16_t* makeImage(int w, int h, F value) {
        auto* p = static_cast<uint16_t*>(UpperMalloc(static_cast<size_t>(w) * h * 2));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p[y * w + x] = value(x, y);
        return p;
    }
    uint16_t* back = nullptr;
    uint16_t* front = nullptr;
};

struct CopyCase {
    int imageWidth, imageHeight, sx, sy, dx, dy, w, h;
};

TEST_F(BlitterTest, CopyProgramIsPixelExactAtEvenAndOddPositions) {
    const CopyCase cases[] = {
        {8, 6, 0, 0, 10, 5, 4, 3},     // all even
        {8, 6, 0, 0, 11, 5, 4, 3},     // odd destination
        {8, 6, 1, 0, 10, 5, 5, 3},     // odd source
        {8, 6, 1, 2, 13, 7, 7, 4},     // both odd, inner rectangle
        {5, 4, 0, 1, 20, 20, 5, 3},    // odd image width: row 1 starts in an upper half-word
        {7, 5, 2, 1, 301, 230, 5, 4},  // odd width, near the corner
        {320, 240, 0, 0, 0, 0, 320, 240},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "image " << c.imageWidth << "x" << c.imageHeight << " from (" << c.sx << ","
                     << c.sy << ") to (" << c.dx << "," << c.dy << ") size " << c.w << "x" << c.h);
        fillBuffer(back, kSentinel);
        auto value = [](int x, int y) { return static_cast<uint16_t>(0x0800 + y * 331 + x); };
        uint16_t* image = makeImage(c.imageWidth, c.imageHeight, value);
        const std::vector<uint16_t> frontBefore = snapshot(front);
        blitCopy(upperToPhysical(image), 2 * c.imageWidth, c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        for (int y = 0; y < kSurfaceHeight; ++y) {
            for (int x = 0; x < kSurfaceWidth; ++x) {
                const bool inside = x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h;
                const uint16_t want = inside ? value(c.sx + x - c.dx, c.sy + y - c.dy) : kSentinel;
                ASSERT_EQ(pixelAt(back, x, y), want) << "at " << x << "," << y;
            }
        }
        EXPECT_EQ(snapshot(front), frontBefore);  // the dummy blit changes nothing
        UpperFree(image);
    }
}

TEST_F(BlitterTest, KeyedCopySkipsExactlyTheKeyColour) {
    const uint16_t key = 0xF81F;
    // Key pixels scattered, with neighbours of the key value (one bit off) that must be drawn.
    auto value = [&](int x, int y) -> uint16_t {
        switch ((x + 3 * y) % 5) {
            case 0:
                return key;
            case 1:
                return static_cast<uint16_t>(key ^ 1);
            case 2:
                return static_cast<uint16_t>(key ^ 0x8000);
            case 3:
                return 0x0000;
            default:
                return static_cast<uint16_t>(0x4000 + x + y);
        }
    };
    for (int dx : {40, 41}) {
        for (int sx : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "dx " << dx << " sx " << sx);
            fillBuffer(back, kSentinel);
            uint16_t* image = makeImage(9, 7, value);
            blitCopyKeyed(upperToPhysical(image), 18, sx, 0, dx, 30, 9 - sx, 7, key);
            for (int y = 0; y < kSurfaceHeight; ++y) {
                for (int x = 0; x < kSurfaceWidth; ++x) {
                    uint16_t want = kSentinel;
                    if (x >= dx && x < dx + 9 - sx && y >= 30 && y < 37) {
                        const uint16_t s = value(sx + x - dx, y - 30);
                        if (s != key) want = s;
                    }
                    ASSERT_EQ(pixelAt(back, x, y), want) << "at " << x << "," << y;
                }
            }
            UpperFree(image);
        }
    }
}

TEST_F(BlitterTest, FillProgramCoversExactlyTheRectangle) {
    const int rects[][4] = {
        {0, 0, 320, 240}, {10, 10, 1, 1}, {11, 3, 5, 2}, {300, 200, 20, 40}, {1, 0, 319, 1}};
    for (const auto& r : rects) {
        SCOPED_TRACE(::testing::Message() << r[0] << "," << r[1] << " " << r[2] << "x" << r[3]);
        fillBuffer(back, kSentinel);
        blitFill(r[0], r[1], r[2], r[3], 0x07E0);
        for (int y = 0; y < kSurfaceHeight; ++y)
            for (int x = 0; x < kSurfaceWidth; ++x) {
                const bool inside = x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3];
                ASSERT_EQ(pixelAt(back, x, y), inside ? 0x07E0 : kSentinel) << x << "," << y;
            }
    }
}

TEST_F(BlitterTest, ClearBackBlackensTheBackBufferOnly) {
    const std::vector<uint16_t> frontBefore = snapshot(front);
    blitClearBack();
    EXPECT_EQ(snapshot(back), std::vector<uint16_t>(kSurfaceWidth * kSurfaceHeight, 0));
    EXPECT_EQ(snapshot(front), frontBefore);
}

TEST_F(BlitterTest, DummyBlitRunsAndChangesNothing) {
    const uint64_t before = vconsole::blitterOperations();
    blitDummy();
    EXPECT_EQ(vconsole::blitterOperations(), before + 1);
    EXPECT_EQ(seam::readBlitterRegister(0x34) & 1, 0u);  // idle again
    EXPECT_EQ(snapshot(front), std::vector<uint16_t>(kSurfaceWidth * kSurfaceHeight, 0x1234));
    EXPECT_EQ(snapshot(back), std::vector<uint16_t>(kSurfaceWidth * kSurfaceHeight, kSentinel));
}

// The engine rather than the programs: a raster operation mixing source and
// destination, and the visiting order of an overlapping copy.
TEST_F(BlitterTest, EmulatedEngineAppliesRasterOperationsAndDirections) {
    auto run = [](uint32_t dstControl, uint32_t dst, uint32_t src, uint32_t w, uint32_t op) {
        seam::writeBlitterRegister(0x00, dstControl);
        seam::writeBlitterRegister(0x04, dst);
        seam::writeBlitterRegister(0x08, 640);
        seam::writeBlitterRegister(0x0C, 0x1A0);
        seam::writeBlitterRegister(0x10, src);
        seam::writeBlitterRegister(0x14, 640);
        seam::writeBlitterRegister(0x20, 0);
        seam::writeBlitterRegister(0x2C, 1u << 16 | w);
        seam::writeBlitterRegister(0x30, op);
        seam::writeBlitterRegister(0x34, 1);
    };
    for (int x = 0; x < 8; ++x) pixelAt(back, x, 0) = static_cast<uint16_t>(0x1111 * (x + 1));
    for (int x = 0; x < 8; ++x) pixelAt(back, x, 1) = 0x0F0F;
    // 0x66: source XOR destination.
    run(0x20, kBackBufferPhysical + 640, kBackBufferPhysical, 8, 0x366);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(pixelAt(back, x, 1), static_cast<uint16_t>((0x1111 * (x + 1)) ^ 0x0F0F)) << x;

    // Overlapping copy one pixel to the right (destination control 0x30: the
    // first pixel is the odd one): right to left moves the row, left to right
    // repeats the first pixel.
    for (int y : {2, 3})
        for (int x = 0; x < 8; ++x) pixelAt(back, x, y) = static_cast<uint16_t>(x + 1);
    const uint32_t row2 = kBackBufferPhysical + 2 * 640, row3 = kBackBufferPhysical + 3 * 640;
    run(0x30, row2, row2, 7, 0x2CC);
    run(0x30, row3, row3, 7, 0x3CC);
    const uint16_t moved[8] = {1, 1, 2, 3, 4, 5, 6, 7};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(pixelAt(back, x, 2), moved[x]) << x;
        EXPECT_EQ(pixelAt(back, x, 3), 1) << x;
    }
}

TEST_F(BlitterTest, OperationsOutsideMemoryAreRefused) {
    const std::vector<uint16_t> before = snapshot(back);
    ::testing::internal::CaptureStderr();
    blitFill(0, 0, 320, 240, 0xFFFF);             // sanity: this one is inside
    seam::writeBlitterRegister(0x04, 0x3FFFF00);  // near the end of memory
    seam::writeBlitterRegister(0x2C, 240u << 16 | 320u);
    seam::writeBlitterRegister(0x30, 0x7F0);
    seam::writeBlitterRegister(0x34, 1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("outside memory"), std::string::npos) << err;
    EXPECT_NE(snapshot(back), before);
}

// ---- The engine's source copies against a pixel-by-pixel model ----

struct CopyRegisters {
    uint32_t dst, dstControl;
    int32_t dstStride;
    uint32_t src, srcControl;
    int32_t srcStride;
    uint32_t w, h, op;
};

void runCopy(const CopyRegisters& r) {
    seam::writeBlitterRegister(0x00, r.dstControl);
    seam::writeBlitterRegister(0x04, r.dst);
    seam::writeBlitterRegister(0x08, static_cast<uint32_t>(r.dstStride));
    seam::writeBlitterRegister(0x0C, r.srcControl);
    seam::writeBlitterRegister(0x10, r.src);
    seam::writeBlitterRegister(0x14, static_cast<uint32_t>(r.srcStride));
    seam::writeBlitterRegister(0x20, 0);
    seam::writeBlitterRegister(0x2C, r.h << 16 | r.w);
    seam::writeBlitterRegister(0x30, r.op);
    seam::writeBlitterRegister(0x34, 1);
}

// Byte address of pixel (x, y) of a region.
int64_t pixelAddress(uint32_t address, uint32_t control, int32_t stride, uint32_t x, uint32_t y) {
    return int64_t{address} + (control & 0x1F) / 8 + int64_t{stride} * y + 2 * int64_t{x};
}

// The copy as the engine defines it, over memory starting at physical base: rows
// and pixels visited in the programmed order, each source pixel read when it is
// visited, key-coloured ones skipped when transparency is on.
void modelCopy(std::vector<uint16_t>& memory, uint32_t base, const CopyRegisters& r) {
    const bool leftToRight = (r.op & 0x100) != 0, topToBottom = (r.op & 0x200) != 0;
    const bool keyed = (r.op & 0x800) != 0;
    const auto key = static_cast<uint16_t>(r.op >> 16);
    for (uint32_t j = 0; j < r.h; ++j) {
        const uint32_t y = topToBottom ? j : r.h - 1 - j;
        for (uint32_t i = 0; i < r.w; ++i) {
            const uint32_t x = leftToRight ? i : r.w - 1 - i;
            const int64_t s = pixelAddress(r.src, r.srcControl, r.srcStride, x, y) - base;
            const int64_t d = pixelAddress(r.dst, r.dstControl, r.dstStride, x, y) - base;
            const uint16_t v = memory.at(static_cast<size_t>(s / 2));
            if (!keyed || v != key) memory.at(static_cast<size_t>(d / 2)) = v;
        }
    }
}

// Whether every pixel of the region lies in [base, base + bytes).
bool regionInside(uint32_t address, uint32_t control, int32_t stride, uint32_t w, uint32_t h,
                  uint32_t base, uint32_t bytes) {
    for (uint32_t y : {0u, h - 1})
        for (uint32_t x : {0u, w - 1}) {
            const int64_t a = pixelAddress(address, control, stride, x, y);
            if (a < base || a + 2 > int64_t{base} + bytes) return false;
        }
    return true;
}

// Random copies of every short and long width, packed, spaced, overlapping,
// zero and negative strides, both directions, keyed and plain, at either
// half-word: the engine's result equals the model's, over the whole block
// (so nothing beside a row is touched).
class BlitterModelTest : public BlitterTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        BlitterTest::SetUp();
        vconsole::blitterAllowWideVectors(GetParam());
    }
    void TearDown() override { vconsole::blitterAllowWideVectors(true); }
};

TEST_P(BlitterModelTest, SourceCopiesMatchThePixelModel) {
    constexpr uint32_t kBlockBytes = 16384;
    auto* block = static_cast<uint16_t*>(UpperMalloc(kBlockBytes));
    ASSERT_NE(block, nullptr);
    const uint32_t base = upperToPhysical(block);
    const uint16_t key = 0x07E0;
    std::mt19937 random(20240611);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    int run = 0;
    while (run < 3000) {
        CopyRegisters r{};
        r.w = 1 + pick(40);
        r.h = 1 + pick(9);
        const int32_t strides[] = {
            static_cast<int32_t>(2 * r.w), static_cast<int32_t>(2 * r.w + 2), 96, 640, -96, 2, 0};
        r.dstStride = strides[pick(7)];
        r.srcStride = strides[pick(7)];
        r.dstControl = 0x20 | (pick(2) != 0 ? 0x10 : 0);
        r.srcControl = 0x1A0 | (pick(2) != 0 ? 0x10 : 0);
        r.dst = base + 4 * pick(kBlockBytes / 4);
        // Half the sources near the destination, so that the regions overlap.
        r.src = pick(2) != 0 ? base + 4 * pick(kBlockBytes / 4) : r.dst + 4 * (pick(9)) - 16;
        r.op = 0xCC | pick(4) << 8 | (pick(3) != 0 ? 0x800u | uint32_t{key} << 16 : 0);
        if (!regionInside(r.dst, r.dstControl, r.dstStride, r.w, r.h, base, kBlockBytes) ||
            !regionInside(r.src, r.srcControl, r.srcStride, r.w, r.h, base, kBlockBytes))
            continue;
        SCOPED_TRACE(::testing::Message()
                     << "run " << run << ": " << r.w << "x" << r.h << " dst +" << r.dst - base
                     << " ctl " << r.dstControl << " stride " << r.dstStride << ", src +"
                     << r.src - base << " ctl " << r.srcControl << " stride " << r.srcStride
                     << ", op " << std::hex << r.op);
        for (uint32_t i = 0; i < kBlockBytes / 2; ++i) {
            const uint32_t v = pick(4);
            block[i] = v == 0   ? key
                       : v == 1 ? static_cast<uint16_t>(key ^ 1)
                                : static_cast<uint16_t>(random());
        }
        std::vector<uint16_t> want(block, block + kBlockBytes / 2);
        modelCopy(want, base, r);
        runCopy(r);
        ASSERT_EQ(std::vector<uint16_t>(block, block + kBlockBytes / 2), want);
        ++run;
    }
    UpperFree(block);
}

// Rows ending at the last byte of memory are copied exactly, keyed or not.
TEST_P(BlitterModelTest, CopiesReachTheLastPixelOfMemory) {
    constexpr uint32_t kEnd = 0x4000000;  // the end of the upper window
    constexpr uint32_t kBytes = 4096;
    auto* tail = static_cast<uint16_t*>(seam::mapPhysical(kEnd - kBytes, kBytes));
    ASSERT_NE(tail, nullptr);
    const uint16_t key = 0xF81F;
    for (uint32_t op : {0x3CCu, 0xBCCu | uint32_t{key} << 16}) {
        for (uint32_t w : {1u, 6u, 7u, 8u, 13u}) {
            SCOPED_TRACE(::testing::Message() << "op " << std::hex << op << std::dec << " w " << w);
            for (uint32_t i = 0; i < kBytes / 2; ++i)
                tail[i] = i % 3 == 0 ? key : static_cast<uint16_t>(0x1000 + i);
            // Two rows 640 bytes apart, the second ending at the end of memory; the
            // source two rows below the start of the tail.
            CopyRegisters r{};
            r.w = w;
            r.h = 2;
            r.dstStride = r.srcStride = 640;
            r.dst = kEnd - 640 - 2 * w;
            r.dstControl = 0x20 | (r.dst & 2 ? 0x10 : 0);
            r.dst &= ~3u;
            r.src = kEnd - kBytes + 2;  // the upper half-word
            r.srcControl = 0x1B0;
            r.src &= ~3u;
            r.op = op;
            std::vector<uint16_t> want(tail, tail + kBytes / 2);
            modelCopy(want, kEnd - kBytes, r);
            runCopy(r);
            ASSERT_EQ(std::vector<uint16_t>(tail, tail + kBytes / 2), want);
        }
    }
}

// A program run once well inside memory and then again with its last row past the end
// of memory is refused as it would be the first time: memory stays as it was.
TEST_P(BlitterModelTest, RepeatedProgramsPastTheEndOfMemoryAreRefused) {
    constexpr uint32_t kEnd = 0x4000000;  // the end of the upper window
    constexpr uint32_t kBytes = 4096;
    auto* tail = static_cast<uint16_t*>(seam::mapPhysical(kEnd - kBytes, kBytes));
    ASSERT_NE(tail, nullptr);
    for (uint32_t op : {0x3CCu, 0xBCCu | 0xF81Fu << 16}) {
        for (uint32_t w : {4u, 8u, 13u, 40u}) {
            SCOPED_TRACE(::testing::Message() << "op " << std::hex << op << std::dec << " w " << w);
            for (uint32_t i = 0; i < kBytes / 2; ++i) tail[i] = static_cast<uint16_t>(0x1000 + i);
            CopyRegisters r{kEnd - 2048, 0x20, 640, kEnd - kBytes, 0x1A0, 640, w, 2, op};
            std::vector<uint16_t> want(tail, tail + kBytes / 2);
            modelCopy(want, kEnd - kBytes, r);
            runCopy(r);
            ASSERT_EQ(std::vector<uint16_t>(tail, tail + kBytes / 2), want);
            r.dst = kEnd - 644;  // the second row starts 4 bytes before the end
            runCopy(r);
            ASSERT_EQ(std::vector<uint16_t>(tail, tail + kBytes / 2), want);
        }
    }
}

// A program run again finds its earlier form: the copy must still read the source and
// destination as they are now, and a program that differs from a recorded one in a
// single register must not be taken for it.
TEST_P(BlitterModelTest, RepeatedProgramsCopyMemoryAsItIsNow) {
    constexpr uint32_t kBlockBytes = 16384;
    auto* block = static_cast<uint16_t*>(UpperMalloc(kBlockBytes));
    ASSERT_NE(block, nullptr);
    const uint32_t base = upperToPhysical(block);
    const uint16_t key = 0xF81F;
    std::mt19937 random(77);
    const auto scramble = [&] {
        for (uint32_t i = 0; i < kBlockBytes / 2; ++i)
            block[i] = random() % 3 == 0 ? key : static_cast<uint16_t>(random());
    };
    const auto runAgainstModel = [&](const CopyRegisters& r) {
        scramble();
        std::vector<uint16_t> want(block, block + kBlockBytes / 2);
        modelCopy(want, base, r);
        runCopy(r);
        ASSERT_EQ(std::vector<uint16_t>(block, block + kBlockBytes / 2), want);
    };
    // Short and long rows, keyed and plain, either half-word at either end.
    const CopyRegisters programs[] = {
        {base + 8192, 0x20, 640, base, 0x1A0, 12, 6, 8, 0xFCCu | uint32_t{key} << 16},
        {base + 8192, 0x30, 640, base + 4, 0x1B0, 10, 5, 6, 0xFCCu | uint32_t{key} << 16},
        {base + 8192, 0x20, 640, base, 0x1A0, 64, 32, 5, 0xFCCu | uint32_t{key} << 16},
        {base + 8192, 0x30, 96, base + 8, 0x1B0, 64, 13, 4, 0x7CC},
        {base + 8192, 0x20, 640, base, 0x1A0, 14, 7, 3, 0x7CC},
    };
    for (const CopyRegisters& program : programs) {
        SCOPED_TRACE(::testing::Message()
                     << program.w << "x" << program.h << " op " << std::hex << program.op);
        runAgainstModel(program);
        runAgainstModel(program);  // the same registers, other pixels
        CopyRegisters other = program;
        other.dst = program.src + 4;  // the recorded program moved onto its own source
        runAgainstModel(other);
        runAgainstModel(program);
        // One register changed at a time: each is a program of its own.
        other = program;
        other.dstControl ^= 0x10;
        runAgainstModel(other);
        other = program;
        other.srcControl ^= 0x10;
        runAgainstModel(other);
        other = program;
        other.dstStride += 4;
        runAgainstModel(other);
        other = program;
        other.srcStride -= 2;
        runAgainstModel(other);
        other = program;
        other.op ^= 0x800;  // keyed <-> plain
        runAgainstModel(other);
        other = program;
        other.op ^= 0x0001u << 16;  // another key
        runAgainstModel(other);
        other = program;
        other.h -= 1;
        runAgainstModel(other);
        other = program;
        other.dst = program.src;  // onto its own source: the general path
        other.src = program.src + 4;
        runAgainstModel(other);

        runAgainstModel(program);
    }
    UpperFree(block);
}

// With and without the processor's 256-bit vectors.
INSTANTIATE_TEST_SUITE_P(VectorWidths, BlitterModelTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Wide" : "Narrow";
                         });

}  // namespace
}  // namespace korvane
