// jinglefit make on the input real files bring: samples that are not numbers, a file
// size limit, a WAV cut short, a broken FLAC, and three to eight channels.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "tests/app/wav_bytes.h"
#include "tests/files/files_test_support.h"
#include "tests/support/run_process.h"
#include "tests/tools/jinglefit_support.h"

namespace {

using namespace jinglefit_test;

constexpr double kLevel = 16384 / std::numbers::sqrt2;  // a sine of half full scale
constexpr double kMinus3Db = std::numbers::sqrt2 / 2;

// A sine of 440 Hz at half full scale in channel `sounding` of a file of `channels`,
// silence in the others; positions (libsndfile's channel map) when given.
bool writeOneChannel(const std::string& file, int format, int channels, int sounding,
                     const std::vector<int>& positions = {}) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return false;
    if (!positions.empty() &&
        sf_command(f, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(positions.data()),
                   static_cast<int>(positions.size() * sizeof(int))) != SF_TRUE) {
        sf_close(f);
        return false;
    }
    const size_t frames = 11025;
    std::vector<float> samples(frames * static_cast<size_t>(channels), 0.0f);
    for (size_t i = 0; i < frames; ++i)
        samples[i * static_cast<size_t>(channels) + static_cast<size_t>(sounding)] =
            static_cast<float>(
                0.5 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 22050));
    const bool ok = sf_writef_float(f, samples.data(), static_cast<sf_count_t>(frames)) ==
                    static_cast<sf_count_t>(frames);
    return sf_close(f) == 0 && ok;
}

// Front left and right stay on their side, the centre and the surrounds come 3 dB
// down (the centre on both sides), LFE is left out; the layout is the file's own,
// or the usual one for the count and the format, and the terminal says which.
TEST_F(Jinglefit, ThreeToEightChannelsAreBroughtDownToStereoByTheirLayout) {
    constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    constexpr int kWavex = SF_FORMAT_WAVEX | SF_FORMAT_PCM_16;
    constexpr int kFlac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    constexpr int kOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    // A mask libsndfile writes: its ids in the mask's own order.
    const std::vector<int> fiveOneSide = {SF_CHANNEL_MAP_LEFT,      SF_CHANNEL_MAP_RIGHT,
                                          SF_CHANNEL_MAP_CENTER,    SF_CHANNEL_MAP_LFE,
                                          SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT};
    const struct {
        const char* name;
        int format, channels, sounding;
        std::vector<int> positions;
        double left, right;  // the sounding channel's share of each side
        const char* says;
    } cases[] = {
        {"3-left.wav",
         kWav,
         3,
         0,
         {},
         1,
         0,
         "3 channels, front left, front right, centre (assumed: the usual order)"},
        {"3-centre.wav",
         kWav,
         3,
         2,
         {},
         kMinus3Db,
         kMinus3Db,
         "the centre and the surrounds 3 dB down"},
        {"4-rear-right.wav",
         kWav,
         4,
         3,
         {},
         0,
         kMinus3Db,
         "front left, front right, rear left, rear right"},
        {"5-centre.wav",
         kWav,
         5,
         2,
         {},
         kMinus3Db,
         kMinus3Db,
         "front left, front right, centre, rear left, rear right"},
        {"5-rear-left.wav", kWav, 5, 3, {}, kMinus3Db, 0, "(assumed: the usual order)"},
        {"6-right.wav",
         kWav,
         6,
         1,
         {},
         0,
         1,
         "front left, front right, centre, LFE, rear left, rear right"},
        {"6-lfe.wav", kWav, 6, 3, {}, 0, 0, "LFE left out"},
        {"6-rear-left.wav", kWav, 6, 4, {}, kMinus3Db, 0, "(assumed: the usual order)"},
        {"6-side-right.wav", kWavex, 6, 5, fiveOneSide, 0, kMinus3Db,
         "left, right, centre, LFE, side left, side right (as the file says)"},
        {"3-right.flac", kFlac, 3, 1, {}, 0, 1, "front left, front right, centre"},
        {"3-right.ogg",
         kOgg,
         3,
         2,
         {},
         0,
         1,
         "front left, centre, front right (assumed: Vorbis's usual order)"},
        {"6-centre.ogg", kOgg, 6, 1, {}, kMinus3Db, kMinus3Db, "Vorbis's usual order"},
        {"6-lfe.ogg", kOgg, 6, 5, {}, 0, 0, "LFE left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeOneChannel(path(c.name), c.format, c.channels, c.sounding, c.positions));
        const ProcessResult r = jinglefit({"make", c.name, "out.wav"});
        ASSERT_EQ(r.exitStatus == 0 || c.left + c.right == 0, true) << r.output;
        if (c.left + c.right == 0) {
            // Nothing but LFE: nothing is heard, and nothing is made.
            EXPECT_EQ(r.exitStatus, 1) << r.output;
            EXPECT_NE(r.output.find("it holds only silence"), std::string::npos) << r.output;
            continue;
        }
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        const Heard h = heardOf(path("out.wav"));
        ASSERT_GT(h.left.size(), 10000u);
        const size_t from = 500, to = h.left.size() - 500;
        const double tolerance = c.format == kOgg ? 0.05 : 0.01;
        EXPECT_NEAR(rms(h.left, from, to) / kLevel, c.left, tolerance);
        EXPECT_NEAR(rms(h.right, from, to) / kLevel, c.right, tolerance);
    }
}

// A float WAV of 440 Hz at half full scale on both sides, with an infinity and a NaN
// where the sine crosses zero when asked: taken as silence, they are what they stand for.
void writeFloatSines(const std::string& file, bool withNonNumbers) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> v(2 * 44100);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(
            0.5 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i / 2) / 44100));
    if (withNonNumbers) {
        // 440 Hz crosses zero every 44100 / 880 frames: at frames 11025 and 22050 among others.
        v[2 * 22050] = std::numeric_limits<float>::infinity();
        v[2 * 11025 + 1] = std::numeric_limits<float>::quiet_NaN();
    }
    ASSERT_EQ(sf_writef_float(f, v.data(), 44100), 44100);
    ASSERT_EQ(sf_close(f), 0);
}

// The frames where the two sounds differ by more than a hundredth of full scale.
size_t framesApart(const Heard& a, const Heard& b) {
    size_t apart = 0;
    for (size_t i = 0; i < std::min(a.left.size(), b.left.size()); ++i)
        apart += std::abs(a.left[i] - b.left[i]) > 328 || std::abs(a.right[i] - b.right[i]) > 328;
    return apart;
}

// A sample that is not a number is taken as silence before anything else is done:
// it neither silences the frames around it through the resampler nor makes the
// normalisation's gain nothing, and the terminal says how many there were.
TEST_F(Jinglefit, SamplesThatAreNotNumbersAreTakenAsSilenceAndSaidSo) {
    writeFloatSines(path("clean.wav"), false);
    writeFloatSines(path("faulty.wav"), true);
    for (const bool normalise : {false, true}) {
        SCOPED_TRACE(normalise ? "normalised" : "as it is");
        std::vector<std::string> clean = {"make", "clean.wav", "clean-out.wav"};
        std::vector<std::string> faulty = {"make", "faulty.wav", "faulty-out.wav"};
        if (normalise) {
            clean.insert(clean.begin() + 1, "--normalise");
            faulty.insert(faulty.begin() + 1, "--normalise");
        }
        ASSERT_EQ(jinglefit(clean).exitStatus, 0);
        const ProcessResult r = jinglefit(faulty);
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        EXPECT_NE(r.output.find("jinglefit: warning: faulty.wav: 2 samples are not numbers (NaN "
                                "or infinite): taken as silence"),
                  std::string::npos)
            << r.output;
        if (normalise) {
            EXPECT_NE(r.output.find("(gain +5.0 dB)"), std::string::npos) << r.output;
        }
        const Heard made = heardOf(path("faulty-out.wav"));
        const Heard expected = heardOf(path("clean-out.wav"));
        ASSERT_EQ(made.left.size(), expected.left.size());
        // Not a frame silenced around them, nor the level lowered.
        EXPECT_EQ(framesApart(made, expected), 0u);
        EXPECT_NEAR(peak(made.left, 0, made.left.size()),
                    peak(expected.left, 0, expected.left.size()), 2);
    }
}

// A sound too faint to come through 16 bits as more than the least step is no
// boot-ready file: make says so and leaves the output unmade.
TEST_F(Jinglefit, AResultThatIsNothingButSilenceIsAnError) {
    ASSERT_TRUE(writeSines(path("faint.wav"), {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 2, 1, ""},
                           1.2 / 32768));
    const ProcessResult r = jinglefit({"make", "faint.wav", "out.wav"});
    EXPECT_EQ(r.exitStatus, 1) << r.output;
    EXPECT_NE(r.output.find("made a file the console would not play as meant"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("only silence"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("boot-ready"), std::string::npos) << r.output;
    EXPECT_FALSE(korvane::filestest::exists(path("out.wav")));
}

// Under a file size limit smaller than the file, make ends with a plain message and
// leaves the folder as it was, not killed by the limit's signal with its half-made
// file left behind.
TEST_F(Jinglefit, AFileSizeLimitFailsPlainlyAndLeavesNothingBehind) {
    ASSERT_TRUE(
        writeSines(path("good.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 4, ""}));
    korvane::filestest::writeFile(path("kept.wav"), std::string("the old start-up sound"));
    const std::set<std::string> before = filesInFolder();
    const ProcessResult r = shell("ulimit -f 100 && exec \"$JINGLEFIT\" make good.flac kept.wav");
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitStatus, 1) << r.output;
    EXPECT_NE(r.output.find("jinglefit: writing kept.wav failed: it would be larger than the file "
                            "size limit (ulimit -f) allows; it is left as it was"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(filesInFolder(), before);
    EXPECT_EQ(korvane::filestest::readFile(path("kept.wav")), "the old start-up sound");
}

// A WAV whose header promises ten seconds and holds one is made from the second it
// holds, with a warning.
TEST_F(Jinglefit, AWavCutShortIsMadeFromWhatItHoldsWithAWarning) {
    ASSERT_TRUE(writeSines(path("whole.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1, ""}));
    Bytes cut = korvane::filestest::readBytes(path("whole.wav"));
    const std::string dataId = "data";
    const auto data = std::search(cut.begin(), cut.end(), dataId.begin(), dataId.end());
    ASSERT_NE(data, cut.end());
    const size_t at = static_cast<size_t>(data - cut.begin());
    wakejingle::testing::put32(cut, at + 4, 10 * 44100 * 4);
    wakejingle::testing::put32(cut, 4, static_cast<uint32_t>(at + 8 + 10 * 44100 * 4 - 8));
    korvane::filestest::writeFile(path("cut.wav"), cut);

    const ProcessResult r = jinglefit({"make", "cut.wav", "out.wav"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_NE(r.output.find("jinglefit: warning: cut.wav: its header promises 9.00 s more sound "
                            "than the file holds (cut short?): made from what it holds"),
              std::string::npos)
        << r.output;
    EXPECT_NEAR(static_cast<double>(heardOf(path("out.wav")).left.size()), 22050, 2);
    // A whole file has no such warning.
    EXPECT_EQ(jinglefit({"make", "whole.wav", "out.wav"}).output.find("warning"),
              std::string::npos);
}

// A FLAC that breaks off: the error names the file once and says how far it got.
TEST_F(Jinglefit, ABrokenFlacIsNamedOnceInItsError) {
    ASSERT_TRUE(
        writeSines(path("broken.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 2, ""}));
    Bytes flac = korvane::filestest::readBytes(path("broken.flac"));
    flac.resize(flac.size() / 2);
    korvane::filestest::writeFile(path("broken.flac"), flac);
    const ProcessResult r = jinglefit({"make", "broken.flac", "out.wav"});
    EXPECT_EQ(r.exitStatus, 1) << r.output;
    EXPECT_EQ(r.output.rfind("jinglefit: broken.flac: reading failed after ", 0), 0u) << r.output;
    EXPECT_EQ(r.output.find("broken.flac"), r.output.rfind("broken.flac")) << r.output;
    EXPECT_FALSE(korvane::filestest::exists(path("out.wav")));
}

}  // namespace
