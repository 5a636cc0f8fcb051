// The virtual console's start-up sound partition, written by the system's dd as
// the install does: from offset 0, the rest kept, a write past the end failing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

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
        const std::string command =
            "dd 'if=" + input + "' 'of=" + korvane::seam::startupSoundPartition() + "' 2>/dev/null";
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
        EXPECT_NE(dd(big), 0) << "excess " << excess;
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

TEST_F(FlashPartition, AnEmptyFileWritesNothing) {
    const std::vector<uint8_t> before = readAll(image_);
    EXPECT_EQ(dd({}), 0);
    EXPECT_EQ(readAll(image_), before);
}

}  // namespace

// The runtime links an application main program; these tests run none.
namespace korvane {
void applicationMain() {}
}  // namespace korvane
