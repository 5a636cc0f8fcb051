// The virtual console's start-up sound partition, written by the system's dd as
// the install does: from offset 0, the rest kept, a write past the end failing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/seam/flash_partition.h"
#include "tests/support/run_process.h"

namespace {

using korvane::seam::kStartupSoundPartitionBytes;

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
    return v;
}

// The partition is process-wide, so one device folder serves every test of the
// process; each test starts from an erased partition.
class FlashPartition : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = korvane::testing::makeTempFolder("wakejingle-flash");
        ::setenv("GP2X_ROOT", (folder_ + "/gp2x").c_str(), 1);
    }
    static void TearDownTestSuite() { korvane::testing::removeTree(folder_); }

    void SetUp() override {
        ASSERT_FALSE(folder_.empty());
        device_ = korvane::seam::startupSoundPartition();
        image_ = device_ + ".img";
        ASSERT_EQ(dd(std::vector<uint8_t>(kStartupSoundPartitionBytes, 0xFF)), 0);
    }

    // Runs dd with exactly two operands, as the install does; gives system()'s status.
    int dd(const std::vector<uint8_t>& content) {
        const std::string input = folder_ + "/input.wav";
        writeAll(input, content);
        // A writer that hangs is ended after a while (status 124).
        const std::string command = "timeout 30 dd 'if=" + input +
                                    "' 'of=" + korvane::seam::startupSoundPartition() +
                                    "' 2>/dev/null";
        const int status = std::system(command.c_str());
        // The next session is ready once the last one is stored in the image.
        korvane::seam::startupSoundPartition();
        return status;
    }

    static std::string folder_;
    std::string device_;
    std::string image_;
};

std::string FlashPartition::folder_;

TEST_F(FlashPartition, LiesAtTheDevicePathWithItsLength) {
    EXPECT_EQ(device_, folder_ + "/gp2x/dev/mtdblock/2");
    const std::vector<uint8_t> image = readAll(image_);
    ASSERT_EQ(image.size(), static_cast<size_t>(kStartupSoundPartitionBytes));
    EXPECT_EQ(image.front(), 0xFF);
    EXPECT_EQ(image.back(), 0xFF);
}

TEST_F(FlashPartition, WritesFromOffsetZeroAndKeepsTheRest) {
    const std::vector<uint8_t> longer = pattern(200000, 1);
    ASSERT_EQ(dd(longer), 0);
    const std::vector<uint8_t> shorter = pattern(1000, 99);
    ASSERT_EQ(dd(shorter), 0);
    const std::vector<uint8_t> image = readAll(image_);
    ASSERT_EQ(image.size(), static_cast<size_t>(kStartupSoundPartitionBytes));
    EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), image.begin()));
    EXPECT_TRUE(std::equal(longer.begin() + 1000, longer.end(), image.begin() + 1000));
    EXPECT_EQ(image[200000], 0xFF);
    EXPECT_EQ(image.back(), 0xFF);
}

TEST_F(FlashPartition, TakesExactlyItsLength) {
    const std::vector<uint8_t> full = pattern(kStartupSoundPartitionBytes, 5);
    EXPECT_EQ(dd(full), 0);
    EXPECT_EQ(readAll(image_), full);
    const std::vector<uint8_t> odd = pattern(kStartupSoundPartitionBytes - 333, 6);
    EXPECT_EQ(dd(odd), 0);
    EXPECT_TRUE(std::equal(odd.begin(), odd.end(), readAll(image_).begin()));
}

TEST_F(FlashPartition, AWritePastTheEndFails) {
    for (size_t excess : {size_t{1}, size_t{512}, size_t{100000}}) {
        const std::vector<uint8_t> big =
            pattern(kStartupSoundPartitionBytes + excess, static_cast<uint8_t>(excess));
        // As the console's block device: dd's write fails and dd ends with status 1,
        // which system() gives as 256 (not a death by a signal).
        EXPECT_EQ(dd(big), 256) << "excess " << excess;
        // As on the device, what fitted has been written.
        const std::vector<uint8_t> image = readAll(image_);
        ASSERT_EQ(image.size(), static_cast<size_t>(kStartupSoundPartitionBytes));
        EXPECT_TRUE(std::equal(image.begin(), image.end(), big.begin())) << "excess " << excess;
    }
    // The partition still works afterwards.
    const std::vector<uint8_t> small = pattern(4096, 77);
    EXPECT_EQ(dd(small), 0);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), readAll(image_).begin()));
}

TEST_F(FlashPartition, AnImageRemovedWhileRunningIsMadeAgainWithTheNewBytes) {
    ASSERT_EQ(::unlink(image_.c_str()), 0);
    const std::vector<uint8_t> jingle = pattern(5000, 3);
    EXPECT_EQ(dd(jingle), 0);
    const std::vector<uint8_t> image = readAll(image_);
    ASSERT_EQ(image.size(), static_cast<size_t>(kStartupSoundPartitionBytes));
    EXPECT_TRUE(std::equal(jingle.begin(), jingle.end(), image.begin()));
    EXPECT_EQ(image[jingle.size()], 0xFF);
}

TEST_F(FlashPartition, AnImageThatCannotBeWrittenFailsTheWriterAndNeverHangsIt) {
    // A folder where the image should be: no one, not even root, can write it.
    ASSERT_EQ(::unlink(image_.c_str()), 0);
    ASSERT_EQ(::mkdir(image_.c_str(), 0755), 0);
    for (size_t size : {size_t{100}, size_t{kStartupSoundPartitionBytes}}) {
        const int status = dd(pattern(size, 9));
        EXPECT_NE(status, 0) << size << " bytes";
        EXPECT_NE(status, 124 << 8) << size << " bytes: the writer hung";
    }
    EXPECT_EQ(dd({}), 0);  // nothing to store, nothing lost
    ASSERT_EQ(::rmdir(image_.c_str()), 0);
    // Once the image can be written again, the partition works again.
    const std::vector<uint8_t> small = pattern(4096, 78);
    EXPECT_EQ(dd(small), 0);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), readAll(image_).begin()));
}

TEST_F(FlashPartition, AnEmptyFileWritesNothing) {
    const std::vector<uint8_t> before = readAll(image_);
    EXPECT_EQ(dd({}), 0);
    EXPECT_EQ(readAll(image_), before);
}

// A program that starts with a device folder left by an earlier run (the FIFO in
// place) whose image cannot be written: a writer fails at once instead of waiting
// for a reader that never comes.
TEST(FlashPartitionStart, AnImageThatCannotBeWrittenAtStartFailsTheWriter) {
    // Under emulation the test program cannot be started again, so the death test
    // forks without it; CTest runs the test alone in its process, with no other threads.
    GTEST_FLAG_SET(death_test_style,
                   korvane::testing::testEmulator().empty() ? "threadsafe" : "fast");
    const std::string folder = korvane::testing::makeTempFolder("wakejingle-flash-start");
    const std::string device = folder + "/gp2x/dev/mtdblock";
    ASSERT_EQ(std::system(("mkdir -p '" + device + "/2.img' && mkfifo '" + device + "/2'").c_str()),
              0);
    writeAll(folder + "/input.wav", pattern(1000, 4));
    ::setenv("GP2X_ROOT", (folder + "/gp2x").c_str(), 1);
    EXPECT_EXIT(
        {
            const std::string command = "timeout 30 dd 'if=" + folder + "/input.wav' 'of=" +
                                        korvane::seam::startupSoundPartition() + "' 2>/dev/null";
            const int status = std::system(command.c_str());
            std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 99);
        },
        ::testing::ExitedWithCode(1), "cannot write");
    korvane::testing::removeTree(folder);
}

}  // namespace

// The runtime links an application main program; these tests run none.
namespace korvane {
void applicationMain() {}
}  // namespace korvane
