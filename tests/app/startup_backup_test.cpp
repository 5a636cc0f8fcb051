// Keeping the start-up sound the partition holds before an install replaces it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>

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

// Only a regular file with bytes in it holds a kept sound. Anything else under the
// name is in the way: nothing is saved, nothing is touched, and the caller hears of it.
TEST_F(StartupBackup, SomethingElseUnderTheNameIsInTheWayAndKeepsNothing) {
    const std::string regularSound = folder_ + "/elsewhere.wav";
    writeFile(regularSound, Wav{}.file(3));
    const struct {
        const char* what;
        std::function<void()> make;
        const char* said;  // after "NAME: "
    } cases[] = {
        {"a folder", [] { fs::create_directory(backup()); }, "a folder is in the way"},
        {"a FIFO", [] { ASSERT_EQ(::mkfifo(backup().c_str(), 0644), 0); },
         "a special file (a pipe or a device) is in the way"},
        {"a link to nothing", [] { fs::create_symlink(folder_ + "/gone.wav", backup()); },
         "a link to nothing is in the way"},
        {"a link to /dev/null", [] { fs::create_symlink("/dev/null", backup()); },
         "a link to something that is not a sound file is in the way"},
        {"an empty file", [] { writeFile(backup(), std::string()); },
         "an empty file is in the way"},
    };
    partitionHolds(Wav{}.file());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(backup());
        c.make();
        const auto before = fs::symlink_status(backup()).type();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(save(), -1);
        std::fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), backup() + ": " + c.said + "\n");
        EXPECT_EQ(fs::symlink_status(backup()).type(), before) << "left as it was";
    }
    fs::remove_all(backup());
    // A link to a kept sound is a kept sound.
    fs::create_symlink(regularSound, backup());
    EXPECT_EQ(save(), 0);
    EXPECT_EQ(readBytes(regularSound), Wav{}.file(3));
}

// With nothing the loader plays on the partition there is nothing to lose: whatever is
// under the name does not stand in the way.
TEST_F(StartupBackup, NothingToKeepIsNoFailureWhateverIsUnderTheName) {
    fs::create_directory(backup());
    EXPECT_EQ(save(), 0);  // erased flash
    Wav refused;
    refused.format = 2;
    partitionHolds(refused.file());
    EXPECT_EQ(save(), 0);
    fs::remove(backup());
}

// A data size under the unheard tail makes the loader play on to the end of the
// 262,144 bytes it reads: all of them are kept, so that installing the backup brings
// back the same sound.
TEST_F(StartupBackup, AShortDataSizeKeepsAllTheLoaderPlays) {
    Wav shortData;
    shortData.dataSize = 1000;
    std::vector<uint8_t> partition(393216);
    for (size_t i = 0; i < partition.size(); ++i)
        partition[i] = static_cast<uint8_t>(i * 11 + (i >> 9));
    const std::vector<uint8_t> file = shortData.file();
    std::copy(file.begin(), file.end(), partition.begin());
    writeFile(image(), partition);
    EXPECT_EQ(save(), 1);
    EXPECT_EQ(readBytes(backup()),
              std::vector<uint8_t>(partition.begin(), partition.begin() + 262144));
}

// A partition image that is a FIFO is not a partition: reading it must not wait for a
// writer that never comes.
TEST_F(StartupBackup, AnImageThatIsAFifoIsRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo(image().c_str(), 0644), 0);
    auto saving = std::async(std::launch::async, [] {
        ::testing::internal::CaptureStdout();
        const double result = save();
        std::fflush(stdout);
        return std::make_pair(result, ::testing::internal::GetCapturedStdout());
    });
    if (saving.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Release the blocked reader so the test can end.
        const int writer = ::open(image().c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        FAIL() << "the backup waited on the FIFO";
    }
    const auto [result, said] = saving.get();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(said, "can't read the start-up sound partition\n");
    EXPECT_FALSE(fs::exists(backup()));
    fs::remove(image());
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
