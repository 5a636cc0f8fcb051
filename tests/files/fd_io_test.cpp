// Whole reads and writes on descriptors: carried on after a short transfer, a write placed at
// an offset without moving the file position, stopped at the end or when a descriptor
// that does not wait has nothing more, and failures told apart from the end.
#include "platform/fd_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/files/files_test_support.h"

namespace korvane {
namespace {

class FdIo : public filestest::FolderTest {};

TEST_F(FdIo, APlacedWriteLeavesThePositionAndReadsStopAtTheEnd) {
    const int fd = ::open(path("f").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(fdio::writeAll(fd, "....world", 9));
    ASSERT_TRUE(fdio::writeAllAt(fd, "helo", 4, 0));
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 9) << "a placed write leaves the position";
    char buffer[16] = {};
    ASSERT_EQ(::lseek(fd, 2, SEEK_SET), 2);
    EXPECT_EQ(fdio::readUpTo(fd, buffer, sizeof buffer), 7) << "up to the end";
    EXPECT_EQ(std::string(buffer, 7), "loworld");
    EXPECT_EQ(fdio::readUpTo(fd, buffer, sizeof buffer), 0) << "at the end already";
    ::close(fd);
    EXPECT_EQ(filestest::readFile(path("f")), "heloworld");
}

TEST_F(FdIo, APipeGivesWhatItHoldsNowAndFailuresAreNotTheEnd) {
    int p[2];
    ASSERT_EQ(::pipe2(p, O_NONBLOCK | O_CLOEXEC), 0);
    char buffer[16];
    EXPECT_EQ(fdio::readUpTo(p[0], buffer, sizeof buffer), 0);
    ASSERT_TRUE(fdio::writeAll(p[1], "abc", 3));
    EXPECT_EQ(fdio::readUpTo(p[0], buffer, sizeof buffer), 3);
    errno = 0;
    EXPECT_EQ(fdio::readUpTo(p[1], buffer, sizeof buffer), -1) << "the pipe's writing end";
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(fdio::writeAll(p[0], "x", 1));
    ::close(p[0]);
    ::close(p[1]);
}

TEST_F(FdIo, AWriteCutShortByTheSizeLimitIsCarriedOnAndThenFails) {
    const int fd = ::open(path("f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string data(8192, 'x');
    {
        filestest::FileSizeLimit limit(4096);
        errno = 0;
        EXPECT_FALSE(fdio::writeAll(fd, data.data(), data.size()));
        EXPECT_EQ(errno, EFBIG);
    }
    ::close(fd);
    EXPECT_EQ(filestest::readFile(path("f")), std::string(4096, 'x')) << "the first part went";
}

}  // namespace
}  // namespace korvane
