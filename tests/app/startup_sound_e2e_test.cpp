// The real Wakejingle and the console's start-up sound: the sound the partition held
// is kept before the first install, and the virtual console's power-on plays it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/vconsole/boot_loader.h"
#include "tests/app/e2e_support.h"
#include "tests/app/wav_bytes.h"

namespace wakejingle::e2e {
namespace {

namespace fs = std::filesystem;

// Checks, through whole runs of the program, that an install never costs the console its own
// start-up sound and that power-on plays what the partition holds. Most tests first write a flash
// image, either with this helper or with the factory script, then run the program and compare its
// output, the screenshot and the files left behind. The image has to exist before the run, because
// the backup is made from it. Here the image is 393,216 bytes of 0xFF with the sound copied over
// its front, so the sound must not be longer than that.
void holdInPartition(const Card& card, const std::vector<uint8_t>& sound) {
    std::vector<uint8_t> partition(393216, 0xFF);
    std::copy(sound.begin(), sound.end(), partition.begin());
    fs::create_directories(card.device + "/dev/mtdblock");
    std::ofstream(card.flashImage(), std::ios::binary)
        .write(reinterpret_cast<const char*>(partition.data()),
               static_cast<std::streamsize>(partition.size()));
}

// The size test comes first because std::equal walks the whole of `part` and would read past the
// end of a shorter `all`. The flash image is longer than the file installed on it, so the tests
// compare only its beginning. An empty `part` counts as a match.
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
    // The backup equals the sound alone, not the 393,216-byte image: the erased bytes after the
    // sound are not kept.
    EXPECT_EQ(readFile(kept), consoleSound);
    // fs::canonical throws when the path does not exist, so it can be applied to the backup only
    // after the run that creates it.
    EXPECT_NE(result.output.find("startup-original.wav: the console's own start-up sound was "
                                 "kept as " +
                                 fs::canonical(kept).string() + "; install it to have it back\n"),
              std::string::npos)
        << result.output;
    EXPECT_TRUE(startsWith(readFile(card.flashImage()), readFile(card.path("first.wav"))));

    // The card holds one WAV file at a time, and the script is built anew from the card after the
    // swap, so the second run installs second.wav.
    fs::remove(card.path("first.wav"));
    card.wav("second.wav", {"--rate", "22050", "--channels", "2", "--seconds", "0.3"});
    result = run(card, installOnlyFileScript(card));
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.output.find("was kept as"), std::string::npos) << "kept once only";
    EXPECT_TRUE(startsWith(readFile(card.flashImage()), readFile(card.path("second.wav"))));
    EXPECT_EQ(readFile(kept), consoleSound);  // first.wav, now on the partition, did not replace it
}

// Installing would lose the console's own sound for good when it cannot be kept: the
// install is refused, the screen shows the refusal's status and the terminal says why.
TEST(StartupSound, AnInstallWhoseBackupCannotBeKeptIsRefused) {
    const struct {
        const char* what;
        bool readOnly;    // the program's folder cannot be written
        bool inTheWay;    // a folder has the backup's name
        const char* why;  // the line that says why, after the folder's path
    } cases[] = {
        {"a read-only program folder", true, false, "can't write to file: "},
        {"a folder under the backup's name", false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Card card;
        const std::vector<uint8_t> consoleSound = testing::Wav{}.file(7);
        holdInPartition(card, consoleSound);
        const std::vector<uint8_t> before = readFile(card.flashImage());
        card.wav("pick.wav", {"--rate", "22050", "--channels", "2", "--seconds", "0.5"});
        const std::string programFolder = card.root + "/wakejingle";
        // The folder is resolved rather than the backup itself, which does not exist yet and would
        // make fs::canonical throw. The program prints the resolved path, so the expected messages
        // need it too.
        const std::string kept = fs::canonical(programFolder).string() + "/startup-original.wav";
        if (c.inTheWay) fs::create_directory(kept);
        std::vector<std::string> wrapper;
        if (c.readOnly) {
            // Only the write bits go. The read and search bits stay, so the program can still be
            // reached and started inside the folder.
            fs::permissions(
                programFolder,
                fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
            if (::geteuid() == 0) {
                // Root writes into any folder; the program runs without that power.
                wrapper = {"/usr/bin/setpriv", "--bounding-set=-dac_override", "--"};
                // Checked before the run, since the program is started through this wrapper
                // whenever it is not empty. An ordinary user needs no wrapper, as the permission
                // bits already bind.
                if (::access(wrapper[0].c_str(), X_OK) != 0)
                    GTEST_SKIP() << "needs setpriv to run without root's powers";
            }
        }
        const auto result = run(card, installOnlyFileScript(card), 120, wrapper);
        // A refused install is not a failed run: the program reports it and still leaves normally
        // with status 0.
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        // The two reasons put the path at different ends: the folder case reads "<kept>: a folder
        // is in the way", the read-only case "can't write to file: <kept>".
        const std::string why =
            c.inTheWay ? kept + ": a folder is in the way\n" : std::string(c.why) + kept + "\n";
        EXPECT_NE(result.output.find(why), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("pick.wav: not installed: the console's own start-up "
                                     "sound could not be kept as startup-original.wav"),
                  std::string::npos)
            << result.output;
        // A successful copy shows 0 here, so 512 tells the refusal from an install that went
        // through.
        EXPECT_TRUE(showsCentredText(readPng(card.shot("message")), "FA_bianco", 108,
                                     "WAV file copied-512"));
        EXPECT_EQ(readFile(card.flashImage()), before) << "the console's sound is still there";
        // In the folder case the obstacle must survive the refusal; in the read-only case no
        // folder may have appeared under that name.
        EXPECT_EQ(fs::is_directory(kept), c.inTheWay);
    }
}

// The virtual console comes with a factory start-up sound of our own, boot-ready, on
// erased flash; the first install keeps it, and laying out the partition again leaves
// what was installed.
TEST(StartupSound, TheFactorySoundIsBootReadyAndTheFirstInstallKeepsIt) {
    Card card;
    // Runs the partition script with CMake in script mode, where the -D definitions must stand
    // before -P to be seen by the script. The card is captured by reference, so both calls work on
    // the same image.
    const auto layOut = [&card] {
        return korvane::testing::runProcess(
            CMAKE_COMMAND, {"-DWAVGEN=" WAVGEN, "-DIMAGE=" + card.flashImage(), "-DBYTES=393216",
                            "-P", FACTORY_PARTITION_SCRIPT});
    };
    ASSERT_EQ(layOut().exitStatus, 0);
    const std::vector<uint8_t> factory = readFile(card.flashImage());
    ASSERT_EQ(factory.size(), 393216u);
    namespace boot = korvane::vconsole::boot;
    const boot::Header header = boot::readHeader(factory);
    const size_t soundBytes = 44 + header.dataSize;
    // Keeps the iterators built from soundBytes below inside the image. Being strictly less, it
    // also leaves at least one byte for the erased-flash check, which would pass on an empty
    // range.
    ASSERT_LT(soundBytes, factory.size());
    EXPECT_TRUE(boot::problems(header, soundBytes).empty());
    EXPECT_GT(boot::heardSeconds(header, soundBytes), 1.5);
    EXPECT_TRUE(std::all_of(factory.begin() + static_cast<std::ptrdiff_t>(soundBytes),
                            factory.end(), [](uint8_t b) { return b == 0xFF; }))
        << "erased flash after the sound";

    card.wav("mine.wav", {"--rate", "22050", "--channels", "2", "--seconds", "0.4"});
    const auto result = run(card, installOnlyFileScript(card));
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("the console's own start-up sound was kept as"), std::string::npos)
        << result.output;
    // The backup ends where the header says the sound does, at 44 + dataSize, without the 0xFF
    // bytes that follow.
    EXPECT_EQ(readFile(card.root + "/wakejingle/startup-original.wav"),
              std::vector<uint8_t>(factory.begin(),
                                   factory.begin() + static_cast<std::ptrdiff_t>(soundBytes)));
    const std::vector<uint8_t> installed = readFile(card.flashImage());
    EXPECT_TRUE(startsWith(installed, readFile(card.path("mine.wav"))));
    // The second call must succeed and yet change nothing, so the whole image is compared,
    // including what lies behind the installed sound.
    ASSERT_EQ(layOut().exitStatus, 0);
    EXPECT_EQ(readFile(card.flashImage()), installed);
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
    // The range starts after the 44-byte header and covers 37,952 bytes, which is 40,000 less
    // 2,048; 44 + 37,952 = 37,996.
    const size_t played = result.output.find("power-on: bytes 44 to 37,996 played");
    ASSERT_NE(played, std::string::npos) << result.output;
    // Both values are positions in the captured output, so the smaller one was printed earlier.
    EXPECT_LT(played, result.output.find("Init OK")) << result.output;
}

// GP2X_POWERON=1 with SDL's disk driver: the start-up sound goes through the program's
// own sound output, so the one recording holds it (as the mixer's 44,100 Hz makes it
// of the 22,050 Hz frames: each one twice) before the program's own sound.
TEST(StartupSound, PoweredOnWithTheProgramTheDiskRecordingKeepsTheStartupSound) {
    Card card;
    const std::vector<uint8_t> sound = testing::Wav{}.file(7);
    holdInPartition(card, sound);
    korvane::testing::ProcessOptions options;
    const std::string script = card.base + "/quit.txt";
    std::ofstream(script) << "5 quit\n";
    options.setEnv = {{"_", card.program},         {"SDL_VIDEODRIVER", "dummy"},
                      {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", card.audio()},
                      {"SDL_DISKAUDIODELAY", "0"}, {"GP2X_ROOT", card.device},
                      {"GP2X_INPUT", script},      {"GP2X_POWERON", "1"}};
    const auto result = korvane::testing::runProcess(card.program, {}, options);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    const std::vector<uint8_t> heard = readFile(card.audio());
    // Skips the silence recorded ahead of the sound. If all of it is silence, start equals the end
    // and the length check below fails.
    const auto start = std::find_if(heard.begin(), heard.end(), [](uint8_t b) { return b != 0; });
    // Four bytes make one stereo 16-bit frame, so 37,952 bytes give 9,488 frames, the same stretch
    // the power-on line reports as played.
    const size_t frames = (40000 - 2048) / 4;
    // Each frame takes 8 bytes in the recording, so 75,904 must remain; without them the loop
    // would read past the end.
    ASSERT_GE(static_cast<size_t>(heard.end() - start), frames * 8) << result.output;
    // The first non-zero byte may lie inside a frame, so the position is rounded down to a
    // multiple of 4: byte 4,098 gives 4,096. Rounding down also keeps the loop within the length
    // just checked.
    const size_t offset = static_cast<size_t>(start - heard.begin()) & ~size_t{3};
    size_t wrong = 0;
    for (size_t i = 0; i < frames; ++i) {
        for (size_t twice = 0; twice < 2; ++twice) {
            // For i = 1, bytes 48 to 51 of the file are compared with the recording at offset + 8
            // and again at offset + 12. The match is exact, so any change of volume would count as
            // wrong. Mismatches are added up, so a failure reports their number once instead of
            // once per frame.
            wrong += !std::equal(
                sound.begin() + static_cast<std::ptrdiff_t>(44 + 4 * i),
                sound.begin() + static_cast<std::ptrdiff_t>(48 + 4 * i),
                heard.begin() + static_cast<std::ptrdiff_t>(offset + 8 * i + 4 * twice));
        }
    }
    EXPECT_EQ(wrong, 0u) << "frames not recorded as played";
}

}  // namespace
}  // namespace wakejingle::e2e
