// Sound: the volume and slot rules, what the mixer really plays (SDL's disk
// driver writes the mixed output to a file), handles, music failures.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/runtime_state.h"
#include "runtime/sound/audio_output.h"
#include "runtime/sound/sample_slot.h"
#include "runtime/sound/sound_commands.h"
#include "tests/support/run_process.h"

namespace korvane {
namespace {

// Runs the sound commands against a real SDL_mixer and checks the results. Tests write small tone
// files to a temporary folder, open the mixer on SDL's disk or dummy driver, load and play slots,
// then query the returned handles or measure the raw output file. SDL picks its driver from
// environment variables, so these are set before AudioOutput is constructed, and disk output is
// measured only after it is destroyed. The commands share the sample table in runtimeState(),
// which the fixture creates and destroys around each test.
constexpr double kPi = 3.14159265358979323846;

// Writes the low byte first, as WAV requires, whatever the byte order of the host.
void put16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}

// A mono WAV file holding a sine tone, 16-bit or 8-bit, 44100 Hz unless told.
void writeToneWav(const std::string& path, double hz, double seconds, int amplitude,
                  uint32_t rate = 44100, int bits = 16) {
    const uint32_t frames = static_cast<uint32_t>(rate * seconds);
    std::string data;
    for (uint32_t i = 0; i < frames; ++i) {
        // The amplitude is in 16-bit units for both sample sizes, so tests can expect the same
        // peak from either.
        double v = amplitude * std::sin(2 * kPi * hz * i / rate);
        if (bits == 8) {
            // 8-bit WAV samples are unsigned with silence at 128. A peak of 12000 becomes 12000 /
            // 256 = 46.875, rounded to 47 and stored as 175.
            data.push_back(static_cast<char>(128 + std::lround(v / 256)));
        } else {
            put16(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v))));
        }
    }
    const uint16_t frameBytes = static_cast<uint16_t>(bits / 8);
    std::string wav = "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data header make 36, plus the samples.
    put32(wav, 36 + static_cast<uint32_t>(data.size()));
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);  // PCM
    put16(wav, 1);  // mono
    put32(wav, rate);
    put32(wav, rate * frameBytes);
    put16(wav, frameBytes);
    put16(wav, static_cast<uint16_t>(bits));
    wav += "data";
    put32(wav, static_cast<uint32_t>(data.size()));
    wav += data;
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // caller loads it.
    std::ofstream(path, std::ios::binary) << wav;
}

// Polls until the handle reads silent. The time limit turns a sample that never ends into a false
// result instead of a hang.
bool waitUntilSilent(double handle, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (SAMPLEPLAYING(handle) != 0) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Opening the mixer is left to each test, so a test can also run with it closed.
class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = testing::makeTempFolder("sound");
        createSampleTable();
    }
    // Music and samples are released before audio_ goes, and the folder is removed last because
    // the disk driver's output file lies in it.
    void TearDown() override {
        releaseMusic();
        destroySampleTable();
        audio_.reset();
        testing::removeTree(folder_);
    }
    // The variables must be set before AudioOutput is built. Tests that open more than once reset
    // audio_ first, since the assignment would otherwise construct the new output before
    // destroying the old one.
    void openAudio(const char* driver, const std::string& diskFile = "") {
        ::setenv("SDL_AUDIODRIVER", driver, 1);
        if (!diskFile.empty()) {
            ::setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
            // Buffers of 256 frames written every millisecond: faster than real time.
            ::setenv("SDL_DISKAUDIODELAY", "1", 1);
        }
        audio_ = std::make_unique<AudioOutput>();
        ASSERT_TRUE(audio_->isOpen());
    }
    std::string path(const char* name) const { return folder_ + "/" + name; }

    std::string folder_;
    std::unique_ptr<AudioOutput> audio_;
};

TEST(SoundRules, VolumeBecomesWholePercentThenMixerVolume) {
    struct Case {
        double volume;
        int mixer;
    } cases[] = {{1, 128}, {2, 128}, {0.5, 64}, {-0.3, 0}, {0.01, 1}, {0.999, 126}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(sampleMixerVolume(c.volume), c.mixer) << c.volume;
}

TEST(SoundRules, SlotNumbersStayInsideTheReachableSlots) {
    EXPECT_EQ(commandSlot(0), 0);
    EXPECT_EQ(commandSlot(5.9), 5);
    EXPECT_EQ(commandSlot(127), 127);
    EXPECT_EQ(commandSlot(200), 127);
    // 1e12 does not fit an int, so the limit has to apply before the conversion, which is
    // undefined for such values.
    EXPECT_EQ(commandSlot(1e12), 127);
    EXPECT_EQ(commandSlot(-1), 0);
    EXPECT_EQ(commandSlot(-1e12), 0);
}

// Peak and RMS of the non-silent stereo samples of a raw S16LE output file, and
// the number of sign changes of the left channel among them.
struct ToneFigures {
    size_t frames = 0;
    double rms = 0;
    int peak = 0;
    int crossings = 0;
};

// Trims silence at both ends by the left channel, then measures what lies between. A missing file,
// or one whose left channel is all zero, returns all figures as 0.
ToneFigures measure(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ToneFigures f;
    double sum = 0;
    int previous = 0;
    size_t firstLoud = 0, lastLoud = 0;
    bool any = false;
    // A stereo frame takes 4 bytes; the division drops an incomplete frame at the end.
    const size_t frames = bytes.size() / 4;
    auto left = [&](size_t i) {
        // Going through uint8_t prevents sign extension: a low byte of 0x80 would otherwise set
        // all the bits above it and spoil the high byte.
        return static_cast<int16_t>(static_cast<uint8_t>(bytes[4 * i]) |
                                    static_cast<uint8_t>(bytes[4 * i + 1]) << 8);
    };
    for (size_t i = 0; i < frames; ++i) {
        if (left(i) != 0) {
            if (!any) firstLoud = i;
            lastLoud = i;
            any = true;
        }
    }
    // Without this return the loop below would read frame 0 even from an empty file.
    if (!any) return f;
    for (size_t i = firstLoud; i <= lastLoud; ++i) {
        int v = left(i);
        int16_t right = static_cast<int16_t>(static_cast<uint8_t>(bytes[4 * i + 2]) |
                                             static_cast<uint8_t>(bytes[4 * i + 3]) << 8);
        EXPECT_EQ(v, right) << "a centred sample plays the same on both sides";
        sum += static_cast<double>(v) * v;
        f.peak = std::max(f.peak, std::abs(v));
        if ((v > 0 && previous < 0) || (v < 0 && previous > 0)) ++f.crossings;
        // Zeros are not remembered, so 5, 0, -5 counts as one sign change rather than none.
        if (v != 0) previous = v;
    }
    f.frames = lastLoud - firstLoud + 1;
    f.rms = std::sqrt(sum / static_cast<double>(f.frames));
    return f;
}

TEST_F(SoundTest, DiskDriverHoldsTheToneAtFullAndHalfVolume) {
    writeToneWav(path("tone.wav"), 1000, 0.25, 12000);
    ToneFigures figures[2];
    const double volumes[2] = {1, 0.5};
    for (int run = 0; run < 2; ++run) {
        std::string out = path(run == 0 ? "full.raw" : "half.raw");
        openAudio("disk", out);
        // Loaded anew in each run, because the mixer was closed in between and a load needs it
        // open.
        LOADSAMPLE(path("tone.wav").c_str(), 0, 0);
        double handle = PLAYSAMPLE(0, 0, volumes[run]);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(SAMPLEPLAYING(handle), 1);
        ASSERT_TRUE(waitUntilSilent(handle, 20));
        audio_.reset();  // closing the mixer finishes the output file
        figures[run] = measure(out);
    }
    for (const ToneFigures& f : figures) {
        // A quarter second at 44100 frames per second, give or take a buffer.
        EXPECT_NEAR(static_cast<double>(f.frames), 11025, 300);
        // 1000 Hz: two sign changes per period.
        EXPECT_NEAR(f.crossings, 500, 4);
    }
    EXPECT_NEAR(figures[0].peak, 12000, 2);
    // The RMS of a sine is its peak divided by the square root of 2, here about 8485.
    EXPECT_NEAR(figures[0].rms, 12000 / std::sqrt(2.0), 60);
    EXPECT_NEAR(figures[1].peak, 6000, 2);
    EXPECT_NEAR(figures[1].rms / figures[0].rms, 0.5, 0.005);
}

TEST_F(SoundTest, SamplesPlayAtTheirOwnRate) {
    // A 500 Hz tone of half a second, whatever the file's rate: 22050 frames at
    // the mixer's 44100 Hz and 500 sign changes. Rates the library only doubles
    // towards (8000 to 32000) played 1.378 times too fast and high.
    struct Case {
        // 8000, 16000 and 32000 all double to 32000 at most without passing 44100, and 44100 /
        // 32000 is the 1.378 above. 11025 and 22050 reach 44100 exactly.
        uint32_t rate;
        int bits;
    } cases[] = {{8000, 8},  {8000, 16},  {11025, 16}, {16000, 16},
                 {22050, 8}, {32000, 16}, {48000, 16}, {96000, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.bits) + " bits");
        const std::string out = path("played.raw");
        writeToneWav(path("tone.wav"), 500, 0.5, 12000, c.rate, c.bits);
        openAudio("disk", out);
        LOADSAMPLE(path("tone.wav").c_str(), 0, 0);
        double handle = PLAYSAMPLE(0, 0, 1);
        ASSERT_GE(handle, 0);
        ASSERT_TRUE(waitUntilSilent(handle, 20));
        // The output must be closed before it is measured, and before the next round reuses both
        // file names.
        audio_.reset();
        const ToneFigures f = measure(out);
        EXPECT_NEAR(static_cast<double>(f.frames), 22050, 300);
        EXPECT_NEAR(f.crossings, 500, 4);
        // One 8-bit step is 256 units, so rounding alone can move a peak by up to 128.
        EXPECT_NEAR(f.peak, 12000, c.bits == 8 ? 200 : 60);
    }
}

TEST_F(SoundTest, HandlesNameChannelAndSlotAndFinishedSamplesReadSilent) {
    openAudio("dummy");
    writeToneWav(path("blip.wav"), 440, 0.05, 8000);
    LOADSAMPLE(path("blip.wav").c_str(), 200, 1);
    ASSERT_NE(runtimeState().samples[127].chunk, nullptr) << "slot 200 loads slot 127";
    EXPECT_EQ(runtimeState().samples[200].chunk, nullptr);
    double handle = PLAYSAMPLE(200, -1, 1);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(std::fmod(handle, 256), 0) << "the first free channel is 0";
    // A handle is slot * 256 + channel: slot 127 on channel 0 gives 32512, and the second sample,
    // started while the first still plays, gives 32513.
    EXPECT_EQ(handle, 127 * 256);
    double second = PLAYSAMPLE(127, 0, 1);
    EXPECT_EQ(second, 127 * 256 + 1);
    ASSERT_TRUE(waitUntilSilent(handle, 10));
    ASSERT_TRUE(waitUntilSilent(second, 10));
    EXPECT_EQ(SAMPLEPLAYING(handle), 0);
    // -1 is what PLAYSAMPLE returns on failure, so a caller may query that result without checking
    // it first.
    EXPECT_EQ(SAMPLEPLAYING(-1), 0);
    EXPECT_EQ(SAMPLEPLAYING(256 * 3 + 9), 0) << "channel 9 does not exist";
    EXPECT_EQ(PLAYSAMPLE(5, 0, 1), -1) << "an empty slot plays nothing";
}

TEST_F(SoundTest, FractionalSlotsGiveHandlesOfTheTruncatedSlot) {
    openAudio("dummy");
    // Three seconds keep the sample playing while its handle is checked.
    writeToneWav(path("long.wav"), 440, 3, 4000);
    struct Case {
        double slot;
        int loaded;
    } cases[] = {{2.5, 2}, {2.999, 2}, {127.5, 127}, {300.75, 127}, {-0.5, 0}};
    for (const Case& c : cases) {
        LOADSAMPLE(path("long.wav").c_str(), c.loaded, 0);
        double handle = PLAYSAMPLE(c.slot, 0, 0.1);
        // The fraction must be dropped before multiplying: 2.5 * 256 = 640 would read as slot 2 on
        // channel 128.
        EXPECT_EQ(handle, 256 * c.loaded) << "slot " << c.slot;
        EXPECT_EQ(SAMPLEPLAYING(handle), 1) << "slot " << c.slot;
        // Frees channel 0, so the next round's handle again has 0 in its channel part.
        STOPSAMPLES();
    }
}

TEST_F(SoundTest, NegativeSlotsReachSlotZero) {
    openAudio("dummy");
    writeToneWav(path("blip.wav"), 440, 0.05, 8000);
    LOADSAMPLE(path("blip.wav").c_str(), -7, 0);
    ASSERT_NE(runtimeState().samples[0].chunk, nullptr);
    double handle = PLAYSAMPLE(-3, 0, 1);
    // Handle 0 means slot 0 on channel 0 and is a success; only negative values report failure.
    EXPECT_EQ(handle, 0);
}

TEST_F(SoundTest, EightChannelsThenNoneFreeAndReloadStopsThePlayingSample) {
    openAudio("dummy");
    writeToneWav(path("long.wav"), 440, 3, 4000);
    LOADSAMPLE(path("long.wav").c_str(), 1, 0);
    std::vector<double> handles;
    for (int i = 0; i < 8; ++i) handles.push_back(PLAYSAMPLE(1, 0, 0.2));
    // Channels are handed out in ascending order, so slot 1 yields handles 256 to 263.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(handles[i], 256 + i);
    EXPECT_EQ(PLAYSAMPLE(1, 0, 0.2), -1) << "all eight channels busy";
    for (double h : handles) EXPECT_EQ(SAMPLEPLAYING(h), 1);

    LOADSAMPLE(path("long.wav").c_str(), 1, 0);  // releases the sample the channels play
    // The channels must stop when their sample is released, or the mixer would go on reading freed
    // memory.
    for (double h : handles) EXPECT_EQ(SAMPLEPLAYING(h), 0);

    double again = PLAYSAMPLE(1, 0, 1);
    EXPECT_EQ(again, 256);
    STOPSAMPLES();
    EXPECT_EQ(SAMPLEPLAYING(again), 0);
    EXPECT_NE(runtimeState().samples[1].chunk, nullptr) << "stopping keeps the samples";
}

TEST_F(SoundTest, UnreadableFileLeavesTheSlotEmpty) {
    openAudio("dummy");
    writeToneWav(path("blip.wav"), 440, 0.05, 8000);
    // Fills the slot first, so the failed load below has to empty it rather than merely leave it
    // as it was.
    LOADSAMPLE(path("blip.wav").c_str(), 2, 0);
    ASSERT_NE(runtimeState().samples[2].chunk, nullptr);
    std::ofstream(path("junk.wav")) << "not a sound at all";
    LOADSAMPLE(path("junk.wav").c_str(), 2, 0);
    EXPECT_EQ(runtimeState().samples[2].chunk, nullptr);
    EXPECT_EQ(PLAYSAMPLE(2, 0, 1), -1);
    ::testing::internal::CaptureStdout();
    // Anything printed for the missing file is captured and dropped, as only the slot's state
    // matters here.
    LOADSAMPLE(path("missing.wav").c_str(), 2, 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(PLAYSAMPLE(2, 0, 1), -1);
}

TEST_F(SoundTest, MissingMusicReportsTheMixerErrorAndStopsTheOldMusic) {
    openAudio("dummy");
    writeToneWav(path("song.wav"), 330, 2, 4000);
    PLAYMUSIC(path("song.wav").c_str());
    ASSERT_TRUE(musicLoaded());
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    // Passing -1 to Mix_VolumeMusic reads the volume without changing it; 128 is the mixer's
    // maximum.
    EXPECT_EQ(Mix_VolumeMusic(-1), 128);

    SETMUSICVOLUME(0.25);
    EXPECT_EQ(Mix_VolumeMusic(-1), 32);
    SETMUSICVOLUME(2);
    EXPECT_EQ(Mix_VolumeMusic(-1), 128);
    SETMUSICVOLUME(0.5);
    // Unlike a sample volume, which is clamped to 0, a negative music volume is ignored, so the 64
    // set by 0.5 stays.
    SETMUSICVOLUME(-1);
    EXPECT_EQ(Mix_VolumeMusic(-1), 64) << "a negative volume changes nothing";

    ::testing::internal::CaptureStdout();
    PLAYMUSIC(path("missing.ogg").c_str());
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(musicLoaded());
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    // The volume was 64 before the call, so PLAYMUSIC returns it to full even when the file cannot
    // be loaded.
    EXPECT_EQ(Mix_VolumeMusic(-1), 128);
    ASSERT_EQ(printed.rfind("PLAYMUSIC:\n", 0), 0u) << printed;
    // The prefix with its newline is 11 characters long; the rest must be a non-empty error text
    // ending in the only other newline.
    std::string errorLine = printed.substr(11);
    EXPECT_GT(errorLine.size(), 1u);
    EXPECT_EQ(errorLine.back(), '\n');
    EXPECT_EQ(errorLine.find('\n'), errorLine.size() - 1) << "exactly two lines";

    PLAYMUSIC(path("song.wav").c_str());
    HALTMUSIC();
    // HALTMUSIC unloads the music as well as stopping it.
    EXPECT_FALSE(musicLoaded());
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

// openAudio is never called here, so each command meets a closed mixer. The last two calls have no
// result to compare; they only have to return.
TEST_F(SoundTest, WithTheMixerClosedEverythingFailsQuietly) {
    writeToneWav(path("blip.wav"), 440, 0.05, 8000);
    LOADSAMPLE(path("blip.wav").c_str(), 0, 0);
    EXPECT_EQ(runtimeState().samples[0].chunk, nullptr);
    EXPECT_EQ(PLAYSAMPLE(0, 0, 1), -1);
    EXPECT_EQ(SAMPLEPLAYING(0), 0);
    STOPSAMPLES();
    SETMUSICVOLUME(0.5);
}

TEST_F(SoundTest, NoAudioDeviceFallsBackToTheMutedDriverWithOneNotice) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ::testing::internal::CaptureStderr();
    // Built directly instead of through openAudio, so that stderr is captured around the
    // construction alone.
    audio_ = std::make_unique<AudioOutput>();
    std::string notice = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(audio_->isOpen());
    EXPECT_TRUE(mixerIsOpen());
    EXPECT_NE(notice.find("no audio device"), std::string::npos) << notice;
    // The first newline must also be the last character. An empty notice would satisfy this too,
    // but the check above rules that out.
    EXPECT_EQ(notice.find('\n'), notice.size() - 1) << "one line: " << notice;
    EXPECT_STREQ(std::getenv("SDL_AUDIODRIVER"), "no-such-driver") << "environment restored";
    audio_.reset();
    EXPECT_FALSE(mixerIsOpen());
}

}  // namespace
}  // namespace korvane
