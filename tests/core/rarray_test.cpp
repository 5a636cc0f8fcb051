// Arrays: capacities, strides, clearing, re-dimensioning, SPLITTEXT and the end of the
// program on a failed bounds test.
#include "runtime/core/rarray.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace korvane {

// The end path lives beside the runtime's main program, which calls the application's
// main program; this test process has no application.
void applicationMain() {}

namespace {

// Ten elements get a capacity of 16, which is the largest that still lives inside the object. An
// array that was never dimensioned has no storage at all.
TEST(NumberArray, SmallArraysUseTheInlineBlock) {
    NumberArray a;
    EXPECT_EQ(a.capacity(), 0);
    EXPECT_EQ(a.storage(), nullptr);
    a.dimension(10);
    EXPECT_EQ(a.size(0), 10);
    EXPECT_EQ(a.dimensionCount(), 1);
    EXPECT_EQ(a.capacity(), 16);
    EXPECT_TRUE(a.usesInlineBlock());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a(i), 0.0);
    a(9) = 4.5;
    EXPECT_EQ(a.element(9), 4.5);
    a.dimension(7.9);  // truncated; cleared again
    EXPECT_EQ(a.size(0), 7);
    EXPECT_EQ(a.capacity(), 16);
    // Index 9 lies past the new size of 7 but within the kept capacity, so this shows that
    // clearing covers the whole capacity.
    EXPECT_EQ(a.storage()[9], 0.0);
}

// Capacity is the next multiple of 8 strictly above the element count: 7 gives 8, but 8 gives 16
// and 256 gives 264. An exact multiple therefore still gets a further block.
TEST(NumberArray, CapacityGrowsInBlocksOf8AndIsReused) {
    struct Case {
        double size;
        int32_t capacity;
    };
    for (Case c :
         {Case{1, 8}, Case{7, 8}, Case{8, 16}, Case{16, 24}, Case{100, 104}, Case{256, 264}}) {
        // A fresh array for each case, since a larger capacity left by an earlier case would be
        // reused.
        NumberArray a;
        a.dimension(c.size);
        EXPECT_EQ(a.capacity(), c.capacity) << c.size;
        EXPECT_EQ(a.usesInlineBlock(), c.capacity <= 16) << c.size;
    }
    NumberArray a;
    a.dimension(256);
    double* storage = a.storage();
    // Fills the full capacity, beyond the 256 elements in use, and adds 1 so that element 0 is
    // also non-zero before the clearing.
    for (int i = 0; i < 264; ++i) storage[i] = i + 1;
    a.dimension(100);  // fits: storage kept, every element of the capacity cleared
    EXPECT_EQ(a.storage(), storage);
    EXPECT_EQ(a.capacity(), 264);
    for (int i = 0; i < 264; ++i) ASSERT_EQ(storage[i], 0.0) << i;
}

TEST(NumberArray, DimensionBelowOneClearsCompletely) {
    NumberArray a;
    a.dimension(300);
    // A first size below one drops the large block and returns to the inline one with the minimum
    // capacity of 8, instead of keeping the old storage as an ordinary smaller size does.
    a.dimension(0, 5);
    EXPECT_EQ(a.size(0), 0);
    EXPECT_EQ(a.capacity(), 8);
    EXPECT_TRUE(a.usesInlineBlock());
    a.dimension(-3);
    EXPECT_EQ(a.size(0), 0);
    EXPECT_NE(a.storage(), nullptr);
}

// The first index varies fastest. With sizes 3, 4, 5 and 6 the strides are 3, 12 and 60, so
// element (2, 3, 4, 5) sits at 2 + 9 + 48 + 300 = 359, the last of 360.
TEST(NumberArray, StridesAndDimensionCounts) {
    NumberArray a;
    a.dimension(3, 4, 5, 6);
    EXPECT_EQ(a.dimensionCount(), 4);
    EXPECT_EQ(a.stride(1), 3);
    EXPECT_EQ(a.stride(2), 12);
    EXPECT_EQ(a.stride(3), 60);
    EXPECT_EQ(a.capacity(), 360 + 8);
    a(2, 3, 4, 5) = 1;
    EXPECT_EQ(a.storage()[2 + 3 * 3 + 4 * 12 + 5 * 60], 1.0);
    EXPECT_EQ(&a.element(2, 3, 4, 5), &a.storage()[359]);

    // A zero in a later dimension counts as one when elements are reckoned, 3 * 1 * 2 = 6, and
    // does not reset the array as a zero first size does.
    a.dimension(3, 0, 2);
    EXPECT_EQ(a.dimensionCount(), 3);
    EXPECT_EQ(a.capacity(), 368);  // 6 elements fit the old storage
    a.dimension(4, 2);
    EXPECT_EQ(a.dimensionCount(), 2);
    EXPECT_EQ(a.sizeOfDimension(0), 4);
    EXPECT_EQ(a.sizeOfDimension(1), 2);
    EXPECT_EQ(a.sizeOfDimension(2), 0);
    EXPECT_EQ(a.sizeOfDimension(4), 0);
    EXPECT_EQ(a.sizeOfDimension(-1), 0);
    NumberArray one;
    one.dimension(5);
    EXPECT_EQ(one.sizeOfDimension(1), 0);
}

// Texts follow the same rounding with blocks of 64: 5 * 14 = 70 elements need 128. The stride one
// past the last dimension is the total element count, and strides beyond that are 0.
TEST(TextArray, CapacityInBlocksOf64AndStrides) {
    TextArray t;
    t.dimension(5, 14);
    EXPECT_EQ(t.capacity(), 128);
    EXPECT_EQ(t.stride(1), 5);
    EXPECT_EQ(t.stride(2), 70);
    EXPECT_EQ(t.stride(3), 0);
    EXPECT_EQ(&t.element(2, 3), &t.storage()[17]);
    for (int i = 0; i < 128; ++i) EXPECT_STREQ(t.storage()[i].c_text(), "");

    TextArray small;
    small.dimension(0);
    EXPECT_EQ(small.capacity(), 64);
    small.dimension(100);
    EXPECT_EQ(small.capacity(), 128);
}

TEST(TextArray, DimensioningAgainEmptiesTheTextsAndKeepsTheirBuffers) {
    TextArray t;
    t.dimension(10);
    t(3) = "three";
    const char* buffer = t(3).raw_data();
    t.dimension(20);
    EXPECT_STREQ(t(3).c_text(), "");
    // The same address shows that the element was emptied in place, without giving up its
    // character buffer.
    EXPECT_EQ(t(3).raw_data(), buffer);
    EXPECT_EQ(t.capacity(), 64);
}

TEST(Redimension, TextArrayGrowsKeepingItsTexts) {
    TextArray t;
    t.dimension(3);
    t(0) = "a";
    t(1) = "b";
    t(2) = "c";
    t.redimension(5);
    EXPECT_EQ(t.size(0), 5);
    std::vector<std::string> got;
    for (int i = 0; i < 5; ++i) got.push_back(t(i).c_text());
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "", ""}));
}

// Growing the first dimension from 3 to 4 changes the stride, so element (0, 1) must move from
// offset 3 to offset 4. Each value encodes its own indices, (2, 1) holding 20 + 1 + 1 = 22, which
// exposes a plain block copy.
TEST(Redimension, ElementsKeepTheirIndexTuple) {
    NumberArray a;
    a.dimension(3, 2);
    for (int i2 = 0; i2 < 2; ++i2)
        for (int i1 = 0; i1 < 3; ++i1) a(i1, i2) = 10 * i1 + i2 + 1;
    a.redimension(4, 2);
    EXPECT_EQ(a(2, 1), 22);
    EXPECT_EQ(a(3, 1), 0);
    EXPECT_EQ(a(0, 1), 2);

    NumberArray b;
    b.dimension(4, 3);
    for (int i2 = 0; i2 < 3; ++i2)
        for (int i1 = 0; i1 < 4; ++i1) b(i1, i2) = 10 * i1 + i2 + 1;
    // One dimension shrinks while the other grows, so only the 2 by 3 overlap survives and the new
    // columns read 0.
    b.redimension(2, 5);
    for (int i2 = 0; i2 < 5; ++i2) {
        for (int i1 = 0; i1 < 2; ++i1) {
            double expected = i2 < 3 ? 10 * i1 + i2 + 1 : 0;
            EXPECT_EQ(b(i1, i2), expected) << i1 << "," << i2;
        }
    }
}

TEST(Redimension, TextTwoDimensionalGrowthAcrossStorage) {
    // The application grows a two-dimensional text array row by row.
    TextArray t;
    t.dimension(2, 1);
    t(0, 0) = "name0";
    t(1, 0) = "size0";
    // The 200 final elements pass several 64-element block limits on the way, so earlier texts
    // must survive each move to larger storage.
    for (int row = 1; row < 100; ++row) {
        t.redimension(2, row + 1);
        t(0, row) = RString("name") + int32_t{row};
        t(1, row) = RString("size") + int32_t{row};
    }
    EXPECT_EQ(t.capacity(), 256);
    for (int row = 0; row < 100; ++row) {
        ASSERT_EQ(t(0, row), RString("name") + int32_t{row});
        ASSERT_EQ(t(1, row), RString("size") + int32_t{row});
    }
}

TEST(Redimension, BetweenInlineAndHeapAndFromNothing) {
    NumberArray a;
    a.redimension(4);  // nothing to keep
    EXPECT_EQ(a.size(0), 4);
    a(3) = 3;
    a.redimension(40);  // inline to heap
    EXPECT_FALSE(a.usesInlineBlock());
    EXPECT_EQ(a(3), 3);
    a(39) = 39;
    // Unlike dimension(), redimension() goes back to the inline block when the new size fits
    // there, and the kept elements must be copied before the heap block goes.
    a.redimension(5);  // heap to inline
    EXPECT_TRUE(a.usesInlineBlock());
    EXPECT_EQ(a(3), 3);
    a.redimension(0);
    EXPECT_EQ(a.size(0), 0);
    a.redimension(6);
    // Passing through size 0 discards the contents, so the earlier 3 must not reappear.
    EXPECT_EQ(a(3), 0);
}

TEST(NumberArray, CopyArray) {
    NumberArray source;
    source.dimension(5, 3);
    for (int i = 0; i < 15; ++i) source.storage()[i] = i * 0.5;
    NumberArray target;
    target.dimension(2);
    copyArray(target, source);
    EXPECT_EQ(target.size(0), 5);
    EXPECT_EQ(target.size(1), 3);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(target.storage()[i], i * 0.5);
    // Copying an array onto itself must leave it intact. Element (4, 2) is at offset 4 + 2 * 5 =
    // 14 and holds 14 * 0.5 = 7.
    copyArray(source, source);
    EXPECT_EQ(source(4, 2), 7);
}

// Each character of the delimiter text separates on its own. Leading delimiters and runs between
// pieces are skipped, but at the end the first delimiter closes the last piece and each further
// one adds an empty piece, so "a,b,," gives three. A text made only of delimiters gives one empty
// piece per delimiter, and an empty text gives none.
TEST(SplitText, Pieces) {
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> pieces;
    };
    for (const Case& c : std::vector<Case>{{"a,b", ",", {"a", "b"}},
                                           {",,a,,b", ",", {"a", "b"}},
                                           {"a,b,", ",", {"a", "b"}},
                                           {"a,b,,", ",", {"a", "b", ""}},
                                           {"a,b,,,", ",", {"a", "b", "", ""}},
                                           {"x, y", ", ", {"x", "y"}},
                                           {",,,", ",", {"", "", ""}},
                                           {",", ",", {""}},
                                           {"", ",", {}},
                                           {"abc", "", {"abc"}},
                                           {"abc", ",", {"abc"}},
                                           {"one two\tthree", " \t", {"one", "two", "three"}}}) {
        TextArray pieces;
        double count = SPLITTEXT(c.text, pieces, c.delimiters);
        ASSERT_EQ(count, static_cast<double>(c.pieces.size())) << c.text;
        EXPECT_EQ(pieces.size(0), static_cast<int32_t>(c.pieces.size()));
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_STREQ(pieces(static_cast<double>(i)).c_text(), c.pieces[i].c_str())
                << c.text << " piece " << i;
        }
    }
}

TEST(SplitText, TextFromTheSameArray) {
    TextArray pieces;
    pieces.dimension(1);
    pieces(0) = "p;q;r";
    RString text = "unchanged;x";
    // The text being split is an element of the array that receives the pieces, so its contents
    // have to outlast the re-dimensioning of that array.
    EXPECT_EQ(SPLITTEXT(pieces(0), pieces, ";"), 3);
    EXPECT_STREQ(pieces(2).c_text(), "r");
    EXPECT_EQ(SPLITTEXT(text, pieces, ";"), 2);
    EXPECT_STREQ(text.c_text(), "unchanged;x");
}

// A failed bounds test ends the program through the end path: "shutdown" and exit
// status 0 when there is no menu program to start.
class BoundsFailure : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = testing::makeTempFolder("core");
        ASSERT_FALSE(folder_.empty());
        // Points into folder_, so folder_ must not be changed while a test uses the path.
        folderPath = folder_.c_str();
    }
    void TearDown() override { testing::removeTree(folder_); }

    // Runs in the dying child: an empty console folder, so no menu program can be
    // found, and stdout joined to stderr so the death test sees the end path's lines.
    void preparedChild() const {
        // Aborting ends the child by a signal, which cannot be mistaken for the expected exit
        // status 0.
        if (::chdir(folderPath) != 0) std::abort();
        ::setenv("GP2X_ROOT", folderPath, 1);
        ::unsetenv("_");
        ::dup2(2, 1);
    }

    const char* folderPath = nullptr;

  private:
    std::string folder_;
};

TEST_F(BoundsFailure, IndexPastTheEnd) {
    NumberArray a;
    a.dimension(10);
    a(9) = 1;  // the last valid index
    // Index 10 still lies inside the capacity of 16, so the test must be made against the size.
    // The comma expression runs preparedChild() first, and only in the child process.
    EXPECT_EXIT((preparedChild(), a(10) = 1), ::testing::ExitedWithCode(0), "shutdown");
}

TEST_F(BoundsFailure, NegativeIndexOtherDimensionsAndNoStorage) {
    NumberArray a;
    EXPECT_EXIT((preparedChild(), a(0)), ::testing::ExitedWithCode(0), "shutdown");
    a.dimension(4, 3);
    EXPECT_EXIT((preparedChild(), a(-1, 0)), ::testing::ExitedWithCode(0), "shutdown");
    EXPECT_EXIT((preparedChild(), a(0, 3)), ::testing::ExitedWithCode(0), "shutdown");
    // A third index other than 0 is refused on a two-dimensional array.
    EXPECT_EXIT((preparedChild(), a(0, 0, 1)), ::testing::ExitedWithCode(0), "shutdown");
    EXPECT_EXIT((preparedChild(), a(1e10)), ::testing::ExitedWithCode(0), "shutdown");
    TextArray t;
    t.dimension(0);
    // The array has storage for 64 texts here, yet with size 0 even index 0 is out of bounds.
    EXPECT_EXIT((preparedChild(), t(0)), ::testing::ExitedWithCode(0), "shutdown");
}

// The product 65536 * 65536 is 2^32, which would wrap to 0 in 32 bits and look like a tiny array.
// The text size 2147483637 fits by itself, but rounding it up to a block of 64 gives 2147483648,
// one more than a signed 32-bit count can hold.
TEST_F(BoundsFailure, SizesBeyondA32BitCountEndBeforeAllocating) {
    NumberArray a;
    EXPECT_EXIT((preparedChild(), a.dimension(65536, 65536)), ::testing::ExitedWithCode(0),
                "shutdown");
    EXPECT_EXIT((preparedChild(), a.dimension(1e300)), ::testing::ExitedWithCode(0), "shutdown");
    TextArray t;
    EXPECT_EXIT((preparedChild(), t.dimension(2147483647.0 - 10)), ::testing::ExitedWithCode(0),
                "shutdown");
}

}  // namespace
}  // namespace korvane
