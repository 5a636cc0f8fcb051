// jinglefit check on every kind of file an owner may hold: one verdict in plain words
// for each, and the same outcome as the virtual console's power-on once the file is
// installed over erased flash: refused, heard, or silent.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/vconsole/boot_loader.h"
#include "tests/app/wav_bytes.h"
#include "tests/files/files_test_support.h"
#include "tests/support/run_process.h"
#include "tests/tools/jinglefit_support.h"

namespace {

using namespace jinglefit_test;
using wakejingle::testing::put32;
using wakejingle::testing::putId;
using wakejingle::testing::Wav;

constexpr size_t kPartitionBytes = 393216;
constexpr uint32_t kHalfSecond = 44100 + 2048;  // heard: 0.50 s

// What the console does with the file once Wakejingle was asked to install it.
enum class Outcome {
    Ready,         // plays it as meant
    Heard,         // plays it, though not as meant
    Silent,        // plays it, and nothing is heard
    Refused,       // prints its format error and stays silent
    NotInstalled,  // Wakejingle does not install it, or it writes nothing
};

Bytes readyBytes() {
    return Wav{.dataSize = kHalfSecond}.file();
}

// The partition after the file is written over erased flash, as the power-on reads it;
// what the power-on printed and the samples it played, recorded by SDL's disk driver.
struct PowerOnRun {
    korvane::testing::ProcessResult result;
    std::vector<int16_t> samples;
};

PowerOnRun powerOnWith(const std::string& folder, const Bytes& file) {
    const std::string root = folder + "/gp2x";
    std::filesystem::create_directories(root + "/dev/mtdblock");
    Bytes partition(kPartitionBytes, 0xFF);
    std::copy(file.begin(), file.end(), partition.begin());
    korvane::filestest::writeFile(root + "/dev/mtdblock/2.img", partition);
    const std::string capture = folder + "/heard.raw";
    std::filesystem::remove(capture);
    korvane::testing::ProcessOptions options;
    options.setEnv = {{"GP2X_ROOT", root},
                      {"SDL_AUDIODRIVER", "disk"},
                      {"SDL_DISKAUDIOFILE", capture},
                      {"SDL_DISKAUDIODELAY", "1"}};
    PowerOnRun run;
    run.result = korvane::testing::runProcess(GP2X_POWERON, {}, options);
    const std::vector<uint8_t> heard =
        korvane::filestest::exists(capture) ? korvane::filestest::readBytes(capture) : Bytes{};
    for (size_t i = 0; i + 1 < heard.size(); i += 2)
        run.samples.push_back(static_cast<int16_t>(heard[i] | heard[i + 1] << 8));
    return run;
}

bool anythingHeard(const std::vector<int16_t>& samples) {
    return std::any_of(samples.begin(), samples.end(), [](int16_t s) { return std::abs(s) > 1; });
}

TEST_F(Jinglefit, EveryKindOfFileHasOneVerdictThatThePowerOnBearsOut) {
    const auto sines = [this](const char* name, int format, int rate = 22050) {
        return [=, this] { return writeSines(path(name), {format, rate, 1, 0.5, ""}); };
    };
    const auto bytes = [this](const char* name, const Bytes& b) {
        return [=, this] {
            korvane::filestest::writeFile(path(name), b);
            return true;
        };
    };
    Bytes trailing = readyBytes();  // a boot-ready sound, then a long chunk of notes
    const size_t chunkAt = trailing.size();
    trailing.resize(488292, 'n');
    putId(trailing, chunkAt, "LIST");
    put32(trailing, chunkAt + 4, static_cast<uint32_t>(trailing.size() - chunkAt - 8));
    put32(trailing, 4, static_cast<uint32_t>(trailing.size() - 8));
    Wav silence{.dataSize = kHalfSecond};
    Bytes silent = silence.header();
    silent.resize(44 + kHalfSecond, 0);
    Bytes cut43 = readyBytes();
    cut43.resize(43);

    const struct {
        const char* name;
        std::function<bool()> make;
        Outcome outcome;
        std::string says;
        bool converts;  // jinglefit make is named as the way on
    } kinds[] = {
        {"ready.wav", bytes("ready.wav", readyBytes()), Outcome::Ready,
         "ready.wav: boot-ready, 0.50 s will sound\n", false},
        {"mono44k.wav",
         bytes("mono44k.wav", Wav{.channels = 1, .rate = 44100, .dataSize = kHalfSecond}.file()),
         Outcome::Heard,
         "  - 44,100 Hz: the console plays it at half speed\n  - mono: plays at double speed\n  "
         "0.50 s will sound\n",
         true},
        {"sound.ogg", sines("sound.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS), Outcome::Refused,
         "  - an Ogg file, not a plain PCM WAV: the console refuses it\n  nothing will sound\n",
         true},
        {"sound.flac", sines("sound.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16), Outcome::Refused,
         "  - a FLAC file, not a plain PCM WAV: the console refuses it\n", true},
        {"sound.mp3", sines("sound.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III),
         Outcome::Refused, "  - an MP3 file, not a plain PCM WAV: the console refuses it\n", true},
        {"adpcm.wav", sines("adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM), Outcome::Refused,
         "  - an IMA ADPCM WAV, not a plain PCM WAV: the console refuses it\n", true},
        {"deep.wav", sines("deep.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000), Outcome::Refused,
         "  - a 24-bit WAV, not a plain PCM WAV: the console refuses it\n", true},
        {"float.wav", sines("float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT), Outcome::Refused,
         "  - a 32-bit floating-point WAV, not a plain PCM WAV: the console refuses it\n", true},
        {"notes.txt", bytes("notes.txt", Bytes{'a', ' ', 'l', 'i', 's', 't', '\n'}),
         Outcome::Refused, "  - a text file: the console refuses it\n  nothing will sound\n",
         false},
        {"cut43.wav", bytes("cut43.wav", cut43), Outcome::Refused,
         "  - only 43 bytes, less than the 44-byte header: the console refuses it\n", false},
        {"silent.wav", bytes("silent.wav", silent), Outcome::Silent,
         "  - only silence: the console plays it, and nothing is heard\n"
         "  nothing will be heard: 0.50 s of silence\n",
         false},
        {"empty.wav", bytes("empty.wav", {}), Outcome::NotInstalled,
         "  - empty: installing it writes nothing\n"
         "  nothing changes: the console keeps the sound it had\n",
         false},
        {"trailing.wav", bytes("trailing.wav", trailing), Outcome::NotInstalled,
         "  - 488,292 bytes: Wakejingle installs no file over 393,216 bytes, the start-up "
         "sound partition's size\n  nothing changes: the console keeps the sound it had\n",
         true},
    };
    std::vector<std::string> args = {"check"};
    for (const auto& k : kinds) {
        ASSERT_TRUE(k.make()) << k.name;
        args.push_back(k.name);
    }
    const ProcessResult r = jinglefit(args);
    EXPECT_EQ(r.exitStatus, 1) << r.output;

    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string verdict = verdictOf(r.output, k.name);
        EXPECT_NE(verdict.find(k.says), std::string::npos) << verdict;
        EXPECT_EQ(verdict.rfind(std::string(k.name) + ": boot-ready", 0) == 0,
                  k.outcome == Outcome::Ready)
            << verdict;
        EXPECT_EQ(verdict.find("jinglefit make converts it") != std::string::npos, k.converts)
            << verdict;
        // Only what is heard is said to sound.
        const bool sounds = verdict.find(" will sound") != std::string::npos &&
                            verdict.find("nothing will sound") == std::string::npos;
        EXPECT_EQ(sounds, k.outcome == Outcome::Ready || k.outcome == Outcome::Heard) << verdict;
        // After a refusal, nothing of speeds, channels or noise: every reason is a refusal.
        if (k.outcome == Outcome::Refused) {
            for (size_t at = verdict.find("\n  - "); at != std::string::npos;
                 at = verdict.find("\n  - ", at + 1))
                EXPECT_NE(verdict.substr(at, verdict.find('\n', at + 1) - at).find("refuses"),
                          std::string::npos)
                    << verdict;
        }
        if (k.outcome == Outcome::NotInstalled) continue;

        const PowerOnRun boot =
            powerOnWith(folder_ + "/boot", korvane::filestest::readBytes(path(k.name)));
        ASSERT_EQ(boot.result.exitStatus, 0) << boot.result.output;
        EXPECT_EQ(boot.result.output.find("WAV file format error") != std::string::npos,
                  k.outcome == Outcome::Refused)
            << boot.result.output;
        EXPECT_EQ(anythingHeard(boot.samples),
                  k.outcome == Outcome::Ready || k.outcome == Outcome::Heard);
    }
}

// A verdict that cannot be written is not given: check fails, and so does make, when
// standard output takes nothing.
TEST_F(Jinglefit, WordsThatCannotBeWrittenMakeTheCommandFail) {
    korvane::filestest::writeFile(path("ready.wav"), readyBytes());
    ASSERT_TRUE(
        writeSines(path("in.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 0.5, ""}));
    const struct {
        const char* line;
    } cases[] = {{"\"$JINGLEFIT\" check ready.wav >/dev/full"},
                 {"\"$JINGLEFIT\" make in.flac out.wav >/dev/full"}};
    for (const auto& c : cases) {
        const ProcessResult r = shell(c.line);
        EXPECT_EQ(r.exitStatus, 1) << c.line << "\n" << r.output;
        EXPECT_NE(
            r.output.find("jinglefit: writing to standard output failed: No space left on device"),
            std::string::npos)
            << r.output;
    }
    EXPECT_EQ(shell("\"$JINGLEFIT\" check ready.wav >/dev/null").exitStatus, 0);
}

}  // namespace
