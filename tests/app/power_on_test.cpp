// The virtual console's power-on (gp2x-poweron): what its boot loader prints, and
// what it plays, recorded by SDL's disk audio driver as 16-bit stereo at 22,050 Hz.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/wav_bytes.h"
#include "tests/files/files_test_support.h"
#include "tests/support/run_process.h"

namespace {

using korvane::filestest::readBytes;
using korvane::filestest::writeFile;

namespace fs = std::filesystem;
using wakejingle::testing::put16;
using wakejingle::testing::put32;
using wakejingle::testing::putId;
using wakejingle::testing::Wav;

constexpr size_t kPartitionBytes = 393216;
constexpr size_t kReadBytes = 0x40000;

class PowerOn : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = korvane::testing::makeTempFolder("wakejingle-poweron");
        fs::create_directories(folder_ + "/gp2x/dev/mtdblock");
    }
    void TearDown() override { korvane::testing::removeTree(folder_); }

    // The partition as a install of `file` over older content leaves it.
    std::vector<uint8_t> install(const std::vector<uint8_t>& file) {
        std::vector<uint8_t> partition(kPartitionBytes);
        for (size_t i = 0; i < partition.size(); ++i)
            partition[i] = static_cast<uint8_t>(0xA5 ^ (i * 3) ^ (i >> 10));
        std::copy(file.begin(), file.end(), partition.begin());
        std::ofstream(image(), std::ios::binary)
            .write(reinterpret_cast<const char*>(partition.data()),
                   static_cast<std::streamsize>(partition.size()));
        return partition;
    }
    std::string image() const { return folder_ + "/gp2x/dev/mtdblock/2.img"; }
    std::string capture() const { return folder_ + "/audio.raw"; }

    // Recorded by SDL's disk driver; at its own pace (150 ms a buffer, slower than
    // real time) unless fast, as the docs' capture recipe runs it.
    korvane::testing::ProcessResult powerOn(bool fast = true) {
        korvane::testing::ProcessOptions options;
        options.setEnv = {{"GP2X_ROOT", folder_ + "/gp2x"},
                          {"SDL_AUDIODRIVER", "disk"},
                          {"SDL_DISKAUDIOFILE", capture()}};
        if (fast)
            options.setEnv["SDL_DISKAUDIODELAY"] = "1";
        else
            options.unsetEnv = {"SDL_DISKAUDIODELAY"};
        options.timeoutSeconds = 30;
        return korvane::testing::runProcess(GP2X_POWERON, {}, options);
    }

    // The recording holds silence while the device opens, exactly the played bytes,
    // then silence to the end of its last buffer. (The played bytes here do not
    // start with a zero.)
    void expectPlayed(const std::vector<uint8_t>& partition, size_t length) {
        const std::vector<uint8_t> heard = readBytes(capture());
        const auto isSilence = [](uint8_t b) { return b == 0; };
        const auto start = std::find_if_not(heard.begin(), heard.end(), isSilence);
        const size_t opening = static_cast<size_t>(start - heard.begin());
        EXPECT_EQ(opening % 4, 0u) << "the sound starts inside a stereo frame";
        ASSERT_GE(heard.size() - opening, length);
        EXPECT_TRUE(std::equal(partition.begin() + 44,
                               partition.begin() + 44 + static_cast<std::ptrdiff_t>(length),
                               start));
        EXPECT_TRUE(
            std::all_of(start + static_cast<std::ptrdiff_t>(length), heard.end(), isSilence));
    }

    std::string folder_;
};

TEST_F(PowerOn, PlaysTheDataFromByte44UpTo2048BytesBeforeItsEnd) {
    const std::vector<uint8_t> partition = install(Wav{}.file());
    const auto result = powerOn();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.output.find("WAV file format error"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("power-on: bytes 44 to 37,996 played"), std::string::npos)
        << result.output;
    expectPlayed(partition, 40000 - 2048);
}

// Whatever the header says, the bytes play as 16-bit stereo at 22,050 Hz.
TEST_F(PowerOn, PlaysMonoAnd44100HzAndEightBitFilesAsTheSameStereoBytes) {
    Wav w;
    w.channels = 1;
    w.rate = 44100;
    w.bits = 8;
    w.dataSize = 30001;
    const std::vector<uint8_t> partition = install(w.file());
    EXPECT_EQ(powerOn().exitStatus, 0);
    expectPlayed(partition, 27952);  // 30,001 - 2,048, down to whole frames
}

// The longest sound the loader plays, 2.76 s, recorded at the disk driver's own pace:
// the power-on waits for the sound's end in audio time, so every sample is kept.
TEST_F(PowerOn, TheLongestSoundIsRecordedWholeAtTheDiskDriversOwnPace) {
    Wav w;
    w.dataSize = 245760;
    const std::vector<uint8_t> partition = install(w.file());
    const auto result = powerOn(false);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("power-on: bytes 44 to 243,756 played"), std::string::npos)
        << result.output;
    expectPlayed(partition, 245760 - 2048);
}

// A data size under the tail wraps: playing runs on through everything read.
TEST_F(PowerOn, AShortDataSizePlaysOnToTheEndOfTheBytesRead) {
    Wav w;
    w.dataSize = 1000;
    const std::vector<uint8_t> partition = install(w.file());
    EXPECT_EQ(powerOn().exitStatus, 0);
    expectPlayed(partition, kReadBytes - 44);
}

// A chunk before the data: its bytes play as sound, for as long as bytes 40 to 43 say.
TEST_F(PowerOn, TakesTheSoundAtByte44WhateverChunkIsThere) {
    std::vector<uint8_t> file = Wav{}.file();
    putId(file, 36, "LIST");
    put32(file, 40, 40000);
    const std::vector<uint8_t> partition = install(file);
    EXPECT_EQ(powerOn().exitStatus, 0);
    expectPlayed(partition, 40000 - 2048);
}

TEST_F(PowerOn, ARefusedSoundPrintsTheHeaderAndPlaysNothing) {
    Wav w;
    w.format = 2;
    w.channels = 1;
    w.bits = 4;
    w.dataSize = 250000;
    install(w.file());
    const auto result = powerOn();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find("WAV file format error\n"
                                 "format tag: 2\n"
                                 "channels: 1\n"
                                 "sample rate: 22050\n"
                                 "bytes per second: 0\n"
                                 "block align: 0\n"
                                 "bits per sample: 4\n"
                                 "data size: 250000\n"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("power-on: bytes"), std::string::npos) << result.output;
    EXPECT_TRUE(readBytes(capture()).empty());
}

TEST_F(PowerOn, ANeverWrittenPartitionIsErasedFlashAndRefused) {
    const auto result = powerOn();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find("WAV file format error\nformat tag: 65535\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("power-on: the partition is erased"), std::string::npos);
    EXPECT_FALSE(fs::exists(image()));  // reading it made nothing
}

// Neither a folder nor a FIFO is a partition; a FIFO, which no one writes, must not
// keep the power-on waiting.
TEST_F(PowerOn, AnUnreadablePartitionIsReportedAtOnce) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"a folder", [](const std::string& path) { fs::create_directory(path); }},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(image());
        c.make(image());
        const auto result = powerOn();
        EXPECT_EQ(result.exitStatus, 1) << result.output;
        EXPECT_NE(result.output.find("cannot read the start-up sound partition"), std::string::npos)
            << result.output;
    }
}

}  // namespace
