// A replacement written out of order: a header placed last, a file cut back.
#include "runtime/files/file_replacement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "tests/files/files_test_support.h"

namespace korvane {
namespace {

using files::FileReplacement;

class Replacement : public filestest::FolderTest {};

TEST_F(Replacement, HeaderWrittenLastAndFileCutBack) {
    filestest::writeFile(path("f.bin"), std::string("old"));
    // Both flush modes must give the same bytes, so the whole sequence runs once for each.
    for (const FileReplacement::Flush flush :
         {FileReplacement::Flush::ToDisk, FileReplacement::Flush::Skip}) {
        FileReplacement file(path("f.bin").c_str(), flush);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("....abcdefgh", 12));
        // Cuts the 12 bytes to "....abc"; the next write must land at offset 7, giving
        // "....abcXY", not at the old end, 12.
        ASSERT_TRUE(file.truncate(7));  // the sound ran past its end
        ASSERT_TRUE(file.write("XY", 2));
        ASSERT_TRUE(file.writeAt(0, "HEAD", 4));
        ASSERT_TRUE(file.write("!", 1));  // after a placed write, appending goes on at the end
        EXPECT_EQ(filestest::readFile(path("f.bin")), "old") << "nothing shows before commit";
        ASSERT_TRUE(file.commit());
        EXPECT_EQ(filestest::readFile(path("f.bin")), "HEADabcXY!");
        // Puts back the content that the commit replaced, so the next pass can again tell an early
        // change from none.
        filestest::writeFile(path("f.bin"), std::string("old"));
    }
}

TEST_F(Replacement, AFullDiskFailsEveryLaterStepAndKeepsTheOldFile) {
    filestest::writeFile(path("f.bin"), std::string("old"));
    {
        filestest::FileSizeLimit full(4096);
        FileReplacement file(path("f.bin").c_str(), FileReplacement::Flush::Skip);
        ASSERT_TRUE(file.open());
        // Offset 8192 lies past the 4096-byte limit, so even one byte fails.
        EXPECT_FALSE(file.writeAt(8192, "x", 1));
        EXPECT_TRUE(file.failed());
        // One byte at the start, or a cut to zero, would fit under the limit; these fail because
        // the earlier failure sticks.
        EXPECT_FALSE(file.write("y", 1));
        EXPECT_FALSE(file.truncate(0));
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(filestest::readFile(path("f.bin")), "old");
    // Counted after the block has destroyed the uncommitted replacement; the one entry left is
    // f.bin.
    const auto entries = std::filesystem::directory_iterator(folder_);
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 1) << "the new file is gone";
}

}  // namespace
}  // namespace korvane
