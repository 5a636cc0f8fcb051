// The sound example run by a button script with SDL's disk audio driver recording what
// is played (16-bit stereo at the mixer's 44100 Hz, written faster than real time, so
// sounds started frames apart are apart in the recording): the low jingle at full
// volume, again at half volume, the bell at half volume, then the music at half volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/sound/audio_output.h"
#include "tests/examples/example_run.h"

namespace korvane {
namespace {

using testing::ExampleRun;

constexpr int kRate = 44100;

// Interleaved 16-bit samples of a file from byte offset on.
std::vector<int> samplesOf(const std::string& path, size_t offset) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    std::vector<int> v;
    for (size_t i = offset; i + 1 < b.size(); i += 2)
        v.push_back(static_cast<int16_t>(b[i] | (b[i + 1] << 8)));
    return v;
}

// A stretch of sound in the recording: stereo frames [first, last).
struct Sound {
    size_t first = 0, last = 0;
    size_t frames() const { return last - first; }
};

// The sounds of a stereo recording: runs of frames separated by at least gap silent ones.
std::vector<Sound> soundsOf(const std::vector<int>& stereo, size_t gap) {
    std::vector<Sound> sounds;
    for (size_t f = 0; f < stereo.size() / 2; ++f) {
        if (stereo[2 * f] == 0 && stereo[2 * f + 1] == 0) continue;
        if (sounds.empty() || f - sounds.back().last >= gap) sounds.push_back({f, f});
        sounds.back().last = f + 1;
    }
    return sounds;
}

// Changes of sign on the left channel: twice the frequency times the length.
int signChanges(const std::vector<int>& stereo, const Sound& s) {
    int changes = 0, previous = 0;
    for (size_t f = s.first; f < s.last; ++f) {
        const int v = stereo[2 * f];
        if ((v > 0 && previous < 0) || (v < 0 && previous > 0)) ++changes;
        if (v != 0) previous = v;
    }
    return changes;
}

bool centred(const std::vector<int>& stereo, const Sound& s) {
    for (size_t f = s.first; f < s.last; ++f)
        if (stereo[2 * f] != stereo[2 * f + 1]) return false;
    return true;
}

// The recording of one scripted run, with the example's own sound files.
class SoundExample : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(run.folder().empty());
        // A: the low jingle at full volume; five times down: half volume; A again; B: the
        // bell; five times L: the music's volume to half too; X: the music.
        // Presses come two thirds of a second apart or more, longer than each sample.
        const std::string script =
            "10 A\n11 -\n"
            "20 DOWN\n21 -\n22 DOWN\n23 -\n24 DOWN\n25 -\n26 DOWN\n27 -\n28 DOWN\n29 -\n"
            "50 A\n51 -\n"
            "90 B\n91 -\n"
            "100 L\n101 -\n102 L\n103 -\n104 L\n105 -\n106 L\n107 -\n108 L\n109 -\n"
            "130 X\n131 -\n"
            "190 START\n";
        testing::ProcessOptions options = run.options(EXAMPLE_PROGRAM, script);
        options.setEnv["SDL_AUDIODRIVER"] = "disk";
        options.setEnv["SDL_DISKAUDIOFILE"] = run.folder() + "/audio.raw";
        options.setEnv["SDL_DISKAUDIODELAY"] = "0";
        const auto result = testing::runProcess(EXAMPLE_PROGRAM, {}, options);
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        out = samplesOf(run.folder() + "/audio.raw", 0);
        sounds = soundsOf(out, kRate / 10);
    }

    ExampleRun run{"sound"};
    std::vector<int> out;  // the recording, left and right interleaved
    std::vector<Sound> sounds;
};

// Both jingles last their 0.5 s at the mixer's rate. Their notes (523 to 1047 Hz
// for the low one, 659 to 1319 Hz for the bell, an eighth of a second each) change
// sign about 753 and 949 times: played at the mixer's rate, unconverted, the 8000 Hz
// one would last 0.09 s and sound 5.5 times as high.
TEST_F(SoundExample, EachSamplePlaysAtItsOwnRateCentred) {
    ASSERT_EQ(sounds.size(), 4u) << "low, low at half volume, bell, music";
    const struct {
        size_t index;
        int changes;
    } samples[] = {{0, 753}, {1, 753}, {2, 949}};
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.index);
        const Sound& s = sounds[sample.index];
        EXPECT_NEAR(static_cast<double>(s.frames()) / kRate, 0.5, 0.01);
        EXPECT_NEAR(signChanges(out, s), sample.changes, 10);
        EXPECT_TRUE(centred(out, s)) << "a mono sample plays alike on both sides";
    }
}

// Volume 0.5 is the mixer's 64 of 128: the second play is the first one halved.
TEST_F(SoundExample, HalfVolumeHalvesEverySample) {
    ASSERT_GE(sounds.size(), 2u);
    const Sound &full = sounds[0], &half = sounds[1];
    ASSERT_EQ(full.frames(), half.frames());
    int mismatches = 0, loudest = 0;
    for (size_t i = 0; i < 2 * full.frames(); ++i) {
        const int v = out[2 * full.first + i];
        loudest = std::max(loudest, std::abs(v));
        mismatches += std::abs(out[2 * half.first + i] - v * 64 / 128) > 1;
    }
    EXPECT_GT(loudest, 16000) << "the first play was at full volume";
    EXPECT_EQ(mismatches, 0);
}

// The music is music.wav, stereo as the file is, at half volume, and it starts over
// when it ends. PLAYMUSIC starts it at full volume and the example sets its own half
// volume right after: SDL's audio thread, far ahead of real time, may mix whole
// buffers in between. So each mixer buffer of the music is the file at one volume:
// the half set before it started, full for a while at most once, then half for good.
TEST_F(SoundExample, TheMusicIsItsFileInStereoAndLoops) {
    ASSERT_EQ(sounds.size(), 4u);
    const std::vector<int> music = samplesOf(EXAMPLE_FOLDER "/music.wav", 44);
    const auto firstSound = std::find_if(music.begin(), music.end(), [](int v) { return v != 0; });
    ASSERT_NE(firstSound, music.end());
    // Where the file's sample 0 lands in the recording (a whole frame before its first
    // sound): the music starts with a mixer buffer.
    const size_t skipped = static_cast<size_t>(firstSound - music.begin()) & ~size_t{1};
    const size_t start = 2 * sounds[3].first - skipped;
    constexpr size_t kBufferSamples = 2 * AudioOutput::kBufferFrames;
    ASSERT_EQ(start % kBufferSamples, 0u) << "the music starts at " << start;
    const size_t length = 2 * music.size();  // played twice: it starts over
    ASSERT_GE(out.size(), start + length + kRate) << "two seconds and a half at least";

    // Each buffer's volume: h half, f full, x neither; a buffer quiet enough to be both
    // tells nothing and is left out.
    std::string volumes;
    for (size_t first = 0; first < length; first += kBufferSamples) {
        bool half = true, full = true;
        for (size_t i = first; i < std::min(first + kBufferSamples, length); ++i) {
            const int v = music[i % music.size()], got = out[start + i];
            half = half && std::abs(got - v * 64 / 128) <= 1;
            full = full && std::abs(got - v) <= 1;
        }
        if (!(half && full)) volumes += half ? 'h' : full ? 'f' : 'x';
    }
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.find('x'), std::string::npos) << "the file at neither volume: " << volumes;
    const size_t halfAgain = volumes.find('h', volumes.find('f'));
    EXPECT_EQ(volumes.find('f', halfAgain), std::string::npos)
        << "full volume at most once: " << volumes;
    EXPECT_EQ(volumes.back(), 'h') << "the example's half volume holds: " << volumes;

    int leftLouder = 0, rightLouder = 0;
    for (size_t i = start; i < start + music.size(); i += 2) {
        leftLouder += std::abs(out[i]) > std::abs(out[i + 1]);
        rightLouder += std::abs(out[i + 1]) > std::abs(out[i]);
    }
    EXPECT_GT(leftLouder, 1000) << "the first notes are on the left";
    EXPECT_GT(rightLouder, 1000) << "and its last ones on the right";
}

}  // namespace
}  // namespace korvane
