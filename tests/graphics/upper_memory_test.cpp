/*
 * Checks a page allocator that hands out upper memory first fit, in whole pages of 1024 bytes,
 * around runs of pages that start-up sets aside. The fixture maps the memory afresh before its
 * tests, so the page a block lands on can be worked out by counting from page 0. The tests follow
 * blocks through allocation, size query and release, and also compare the printed text, since
 * exhaustion is reported on standard output and misuse on standard error. The last test does
 * without the fixture because it needs the memory closed.
 */
#include "runtime/graphics/upper_memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane {
namespace {

class UpperMemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Closing first matters because initUpperMemory does nothing while the memory is open: no
        // announcement would be captured, and blocks left by an earlier test would shift the pages
        // expected here.
        closeUpperMemory();
        ::testing::internal::CaptureStdout();
        initUpperMemory();
        initOutput = ::testing::internal::GetCapturedStdout();
        base = upperBase();
        ASSERT_NE(base, nullptr);
    }
    uint32_t pageOf(const void* p) const {
        // The division rounds down, so a pointer anywhere in a page gives that page: base + 1034
        // is page 1.
        return static_cast<uint32_t>((static_cast<const uint8_t*>(p) - base) / 1024);
    }
    std::string initOutput;
    uint8_t* base = nullptr;
};

struct ReservedRun {
    uint32_t first, pages;
};
constexpr ReservedRun kReserved[] = {{0x4000, 512}, {0x4404, 150}, {0x4E04, 150}, {0x5800, 32}};

TEST_F(UpperMemoryTest, StartUpAnnouncesTheMappingAndWritesTheReservedRuns) {
    EXPECT_EQ(initOutput.rfind("Got /dev/mem at ", 0), 0u) << initOutput;
    for (const ReservedRun& r : kReserved) EXPECT_EQ(upperPageEntry(r.first), r.pages);
    // The offset is page 0x4404 times 1024, the start of the second reserved run; its physical
    // address is 0x2000000 higher.
    EXPECT_EQ(upperToPhysical(base + 0x1101000), 0x3101000u);
    // A second start-up changes nothing and prints nothing.
    void* a = UpperMalloc(1);
    ::testing::internal::CaptureStdout();
    initUpperMemory();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(upperBase(), base);
    EXPECT_EQ(upperPageEntry(0), 1u);
    UpperFree(a);
}

TEST_F(UpperMemoryTest, FirstFitInWholePages) {
    EXPECT_EQ(UpperMalloc(1), base);
    EXPECT_EQ(UpperMalloc(1), base + 1024);
    void* exact = UpperMalloc(1024);
    EXPECT_EQ(GetUpperSize(exact), 1024);
    void* over = UpperMalloc(1025);
    EXPECT_EQ(GetUpperSize(over), 2048);
    void* odd = UpperMalloc(3000);
    EXPECT_EQ(GetUpperSize(odd), 3072);
    // The one-page blocks took pages 0, 1 and 2 and the 1025-byte block took 3 and 4, so the next
    // free page is 5.
    EXPECT_EQ(pageOf(odd), 5u);
}

TEST_F(UpperMemoryTest, FreedMiddleBlockIsReused) {
    void* a = UpperMalloc(4096);
    void* b = UpperMalloc(4096);
    void* c = UpperMalloc(4096);
    UpperFree(b);
    EXPECT_EQ(GetUpperSize(b), 0);
    void* d = UpperMalloc(2048);
    EXPECT_EQ(d, b);
    void* e = UpperMalloc(4096);  // does not fit in the two pages left: after c
    EXPECT_EQ(pageOf(e), pageOf(c) + 4);
    (void)a;
}

TEST_F(UpperMemoryTest, RequestThatOnlyFitsAcrossAReservedRunIsPlacedAfterIt) {
    void* low = UpperMalloc(16000 * 1024);  // pages 0..15999; 384 pages left below 0x4000
    ASSERT_EQ(low, base);
    void* big = UpperMalloc(500 * 1024);  // 516 pages between the first two runs
    EXPECT_EQ(pageOf(big), 0x4000u + 512u);
    void* bigger = UpperMalloc(600 * 1024);  // not there either: after the front buffer
    // The second run ends before page 17562 and the third starts at 19972, which leaves 2410
    // pages, enough for 600.
    EXPECT_EQ(pageOf(bigger), 0x4404u + 150u);
    void* small = UpperMalloc(300 * 1024);  // still fits below the reserved run
    EXPECT_EQ(pageOf(small), 16000u);
}

TEST_F(UpperMemoryTest, NoBlockEverOverlapsAReservedRunAndExhaustionReturnsNull) {
    std::vector<void*> blocks;
    ::testing::internal::CaptureStdout();
    while (void* p = UpperMalloc(37 * 1024)) blocks.push_back(p);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "UpperMalloc out of mem!");
    // The gaps around the runs hold 442 + 13 + 65 + 65 + 275 = 860 blocks of 37 pages. The first
    // gap alone gives 442, so passing 700 shows that the search went on beyond the runs.
    ASSERT_GT(blocks.size(), 700u);
    for (void* p : blocks) {
        const uint32_t first = pageOf(p), last = first + 36;
        EXPECT_LT(last, 32768u);
        for (const ReservedRun& r : kReserved) {
            EXPECT_TRUE(last < r.first || first >= r.first + r.pages)
                << "block at page " << first << " overlaps run at " << r.first;
        }
    }
}

TEST_F(UpperMemoryTest, MisuseIsReportedOnStandardError) {
    int outside = 0;
    ::testing::internal::CaptureStderr();
    UpperFree(&outside);
    EXPECT_EQ(GetUpperSize(&outside), -1);
    void* a = UpperMalloc(2048);
    UpperFree(static_cast<uint8_t*>(a) + 10);  // inside a page: reported, page released
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("UpperFree of not UpperMalloced mem: "), std::string::npos) << err;
    EXPECT_NE(err.find("GetUpperSize of not UpperMalloced mem: "), std::string::npos) << err;
    EXPECT_NE(err.find("delete error: "), std::string::npos) << err;
    EXPECT_EQ(GetUpperSize(a), 0);
    // Freeing nothing is no misuse.
    ::testing::internal::CaptureStderr();
    UpperFree(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Freeing a reserved run (the front frame buffer, say) is misuse: it is
// reported and the run stays, so no later block lands in a frame buffer.
TEST_F(UpperMemoryTest, ReservedRunsAreNeverReleased) {
    for (const ReservedRun& r : kReserved) {
        for (size_t into : {size_t{0}, size_t{10}}) {
            ::testing::internal::CaptureStderr();
            UpperFree(base + static_cast<size_t>(r.first) * 1024 + into);
            const std::string err = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(err.rfind("UpperFree of not UpperMalloced mem: ", 0), 0u) << err;
            EXPECT_EQ(upperPageEntry(r.first), r.pages) << "run at " << r.first;
        }
    }
    std::vector<void*> blocks;
    ::testing::internal::CaptureStdout();
    while (void* p = UpperMalloc(150 * 1024)) blocks.push_back(p);
    ::testing::internal::GetCapturedStdout();
    for (void* p : blocks) {
        for (const ReservedRun& r : kReserved) EXPECT_NE(pageOf(p), r.first);
    }
}

TEST_F(UpperMemoryTest, ZeroAllocClearsTheBlock) {
    auto* a = static_cast<uint8_t*>(UpperMalloc(3000));
    for (int i = 0; i < 3000; ++i) a[i] = 0xAB;
    UpperFree(a);
    auto* b = static_cast<uint8_t*>(upperZeroAlloc(3000));
    // First fit returns the pages just filled with 0xAB, so the zeros checked below must come from
    // upperZeroAlloc and not from untouched memory.
    ASSERT_EQ(b, a);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(b[i], 0) << i;
}

TEST(UpperMemoryClosed, NothingIsHandedOutBeforeStartUp) {
    // An earlier test may have left the memory open, as the fixture has no closing step.
    closeUpperMemory();
    EXPECT_EQ(upperBase(), nullptr);
    EXPECT_EQ(UpperMalloc(16), nullptr);
}

}  // namespace
}  // namespace korvane
