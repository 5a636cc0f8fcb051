// Keeping the start-up sound the partition holds before an install replaces it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/files/file_replacement.h"
#include "runtime/files/startup_partition.h"
#include "tests/app/wav_bytes.h"
#include "tests/files/files_test_support.h"
#include "tests/support/run_process.h"

namespace {

using korvane::filestest::readBytes;
using korvane::filestest::writeFile;

namespace fs = std::filesystem;
using wakejingle::testing::Wav;

// The emulated partition belongs to the process, so one device folder serves every
// test; each test sets what the partition holds.
class StartupBackup : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = korvane::testing::makeTempFolder("wakejingle-backup");
        ::setenv("GP2X_ROOT", (folder_ + "/gp2x").c_str(), 1);
        fs::create_directories(folder_ + "/gp2x/dev/mtdblock");
    }
    static void TearDownTestSuite() { korvane::testing::removeTree(folder_); }
    void SetUp() override {
        ASSERT_FALSE(folder_.empty());
        fs::remove(image());
        fs::remove(backup());
    }

    // The partition after an install of `file` over other bytes.
    static void partitionHolds(const std::vector<uint8_t>& file) {
        std::vector<uint8_t> partition(393216, 0x5A);
        std::copy(file.begin(), file.end(), partition.begin());
        writeFile(image(), partition);
    }
    static std::string image() { return folder_ + "/gp2x/dev/mtdblock/2.img"; }
    static std::string backup() { return folder_ + "/startup-original.wav"; }
    static double save() { return korvane::SAVESTARTUPSOUND(backup().c_str()); }

    static std::string folder_;
};

std::string StartupBackup::folder_;

TEST_F(StartupBackup, KeepsTheHeaderAndDataOnceAndNeverReplacesThem) {
    const std::vector<uint8_t> original = Wav{}.file(1);
    partitionHolds(original);
    EXPECT_EQ(save(), 1);
    EXPECT_EQ(readBytes(backup()), original);  // the 44-byte header and its data, nothing after

    Wav other;
    other.dataSize = 9000;
    partitionHolds(other.file(2));
    EXPECT_EQ(save(), 0);
    EXPECT_EQ(readBytes(backup()), original);
}

TEST_F(StartupBackup, KeepsOnlyASoundTheBootLoaderPlays) {
    Wav refused;
    refused.channels = 4;
    std::vector<uint8_t> noRiff = Wav{}.file();
    noRiff[0] = 'X';
    Wav oddButPlayed;  // mono 8-bit at 44,100 Hz: it plays, however it sounds
    oddButPlayed.channels = 1;
    oddButPlayed.bits = 8;
    oddButPlayed.rate = 44100;

    EXPECT_EQ(save(), 0);  // never written: erased flash
    EXPECT_FALSE(fs::exists(backup()));
    for (const auto& held : {refused.file(), noRiff}) {
        partitionHolds(held);
        EXPECT_EQ(save(), 0);
        EXPECT_FALSE(fs::exists(backup()));
    }
    partitionHolds(oddButPlayed.file());
    EXPECT_EQ(save(), 1);
    EXPECT_EQ(readBytes(backup()), oddButPlayed.file());
}

TEST_F(StartupBackup, AFailureToSaveIsPrinted) {
    partitionHolds(Wav{}.file());
    const std::string nowhere = folder_ + "/missing/startup-original.wav";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(korvane::SAVESTARTUPSOUND(nowhere.c_str()), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "can't write to file: " + nowhere + "\n");
}

// A file made under the name while the new one is written is the one kept.
TEST_F(StartupBackup, AFileThatAppearsBeforeTheCommitIsNotReplaced) {
    {
        korvane::files::FileReplacement saved(backup().c_str());
        ASSERT_TRUE(saved.open());
        saved.write("new", 3);
        writeFile(backup(), std::string("old"));
        EXPECT_FALSE(saved.commitIfAbsent());
    }
    EXPECT_EQ(readBytes(backup()), (std::vector<uint8_t>{'o', 'l', 'd'}));
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_EQ(entry.path().filename().string().rfind(".startup-original", 0), std::string::npos)
            << "left behind: " << entry.path();
}

}  // namespace
