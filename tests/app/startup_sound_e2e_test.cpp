// The real Wakejingle and the console's start-up sound: the sound the partition held
// is kept before the first install, and the virtual console's power-on plays it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/e2e_support.h"
#include "tests/app/wav_bytes.h"

namespace wakejingle::e2e {
namespace {

namespace fs = std::filesystem;

void holdInPartition(const Card& card, const std::vector<uint8_t>& sound) {
    std::vector<uint8_t> partition(393216, 0xFF);
    std::copy(sound.begin(), sound.end(), partition.begin());
    fs::create_directories(card.device + "/dev/mtdblock");
    std::ofstream(card.flashImage(), std::ios::binary)
        .write(reinterpret_cast<const char*>(partition.data()),
               static_cast<std::streamsize>(partition.size()));
}

bool startsWith(const std::vector<uint8_t>& all, const std::vector<uint8_t>& part) {
    return all.size() >= part.size() && std::equal(part.begin(), part.end(), all.begin());
}

TEST(StartupSound, TheFirstInstallKeepsTheOldSoundAndLaterOnesLeaveItAlone) {
    Card card;
    const std::vector<uint8_t> consoleSound = testing::Wav{}.file(7);
    holdInPartition(card, consoleSound);
    const std::string kept = card.root + "/wakejingle/startup-original.wav";

    card.wav("first.wav", {"--rate", "22050", "--channels", "2", "--seconds", "0.5"});
    auto result = run(card, installOnlyFileScript(card));
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_TRUE(
        showsCentredText(readPng(card.shot("message")), "FA_bianco", 108, "WAV file copied-0"));
    EXPECT_EQ(readFile(kept), consoleSound);
    EXPECT_TRUE(startsWith(readFile(card.flashImage()), readFile(card.path("first.wav"))));

    fs::remove(card.path("first.wav"));
    card.wav("second.wav", {"--rate", "22050", "--channels", "2", "--seconds", "0.3"});
    result = run(card, installOnlyFileScript(card));
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_TRUE(startsWith(readFile(card.flashImage()), readFile(card.path("second.wav"))));
    EXPECT_EQ(readFile(kept), consoleSound);  // first.wav, now on the partition, did not replace it
}

TEST(StartupSound, AFailureToKeepTheOldSoundIsPrintedAndTheInstallStillDone) {
    Card card;
    holdInPartition(card, testing::Wav{}.file(7));
    card.wav("pick.wav", {"--rate", "22050", "--channels", "2", "--seconds", "0.5"});
    const std::string programFolder = card.root + "/wakejingle";
    fs::permissions(programFolder,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::vector<std::string> wrapper;
    if (::geteuid() == 0) {
        // Root writes into any folder; the program runs without that power.
        wrapper = {"/usr/bin/setpriv", "--bounding-set=-dac_override", "--"};
        if (::access(wrapper[0].c_str(), X_OK) != 0)
            GTEST_SKIP() << "needs setpriv to run without root's powers";
    }
    const auto result = run(card, installOnlyFileScript(card), 120, wrapper);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("can't write to file: " + fs::canonical(programFolder).string() +
                                 "/startup-original.wav\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find(
                  "startup-original.wav: the start-up sound was not kept; installing anyway\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(programFolder + "/startup-original.wav"));
    EXPECT_TRUE(
        showsCentredText(readPng(card.shot("message")), "FA_bianco", 108, "WAV file copied-0"));
    EXPECT_TRUE(startsWith(readFile(card.flashImage()), readFile(card.path("pick.wav"))));
}

// GP2X_POWERON=1: the partition's sound plays as the program starts, before its own.
TEST(StartupSound, PoweredOnWithTheProgramTheStartupSoundPlaysFirst) {
    Card card;
    holdInPartition(card, testing::Wav{}.file(7));
    korvane::testing::ProcessOptions options;
    const std::string script = card.base + "/quit.txt";
    std::ofstream(script) << "5 quit\n";
    options.setEnv = {{"_", card.program},          {"SDL_VIDEODRIVER", "dummy"},
                      {"SDL_AUDIODRIVER", "dummy"}, {"GP2X_ROOT", card.device},
                      {"GP2X_INPUT", script},       {"GP2X_POWERON", "1"}};
    const auto result = korvane::testing::runProcess(card.program, {}, options);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    const size_t played = result.output.find("power-on: bytes 44 to 37,996 played");
    ASSERT_NE(played, std::string::npos) << result.output;
    EXPECT_LT(played, result.output.find("Init OK")) << result.output;
}

}  // namespace
}  // namespace wakejingle::e2e
