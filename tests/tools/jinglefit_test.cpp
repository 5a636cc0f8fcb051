// jinglefit run as a user runs it: its verdicts on files, the start-up sounds it makes
// from sound files of every kind (read back as the boot loader reads them), and its
// errors, which leave the output as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "platform/vconsole/boot_loader.h"
#include "tests/app/wav_bytes.h"
#include "tests/files/files_test_support.h"
#include "tests/support/run_process.h"
#include "tests/tools/jinglefit_support.h"

namespace {

using namespace jinglefit_test;

// --- Files laid out by hand, for the verdicts ---------------------------------------

// A file laid out by hand: the header's fields as the test sets them, a format chunk
// size other than the canonical 16 when asked, cut short when asked.
struct Layout {
    wakejingle::testing::Wav wav;
    // Goes into bytes 16 to 19, where a WAV header keeps the size of its format chunk. Changing it
    // moves none of the bytes after it: with 18 a reader that follows the sizes looks for the data
    // chunk at 20 + 18 = 38, though it still lies at 36.
    uint32_t fmtBytes = 16;
    long fileBytes = -1;  // -1: the header and all its data
};

// The size is patched into the finished bytes, so the rest of the header stays as Wav built it.
// The cut comes last and leaves the header's own sizes alone, which is how a file comes to
// announce more data than it has.
Bytes fileOf(const Layout& l) {
    Bytes b = l.wav.file();
    wakejingle::testing::put32(b, 16, l.fmtBytes);
    if (l.fileBytes >= 0) b.resize(static_cast<size_t>(l.fileBytes));
    return b;
}

TEST_F(Jinglefit, CheckGivesEveryReasonAndTheSecondsThatSound) {
    using wakejingle::testing::Wav;
    // A second at the play rate is 22,050 frames of 4 bytes, 88,200 bytes; the 2,048 on top are
    // the tail the loader leaves unheard. Without them the verdicts would fall short of 1.00 s.
    constexpr uint32_t kOneSecond = 88200 + 2048;
    const struct {
        const char* name;
        Layout layout;
        bool ready;
        // Pieces looked for inside the file's verdict, not the whole of it, so a file may be given
        // further reasons.
        std::vector<std::string> says;
    } cases[] = {
        {"ready.wav",
         {Wav{.dataSize = kOneSecond}},
         true,
         {"ready.wav: boot-ready, 1.00 s will sound"}},
        {"longest.wav", {Wav{.dataSize = 245760}}, true, {"boot-ready, 2.76 s will sound"}},
        {"rate44k.wav",
         {Wav{.rate = 44100, .dataSize = kOneSecond}},
         false,
         {"44,100 Hz: the console plays it at half speed", "1.00 s will sound"}},
        {"mono.wav",
         {Wav{.channels = 1, .dataSize = kOneSecond}},
         false,
         {"mono: plays at double speed", "1.00 s will sound"}},
        {"eight.wav", {Wav{.bits = 8}}, false, {"8-bit: plays as noise"}},
        {"long.wav",
         {Wav{.dataSize = 612000}, 16, 300000},
         false,
         {"data 612,000 bytes: the console refuses more than 245,760", "nothing will sound"}},
        {"adpcm.wav",
         {Wav{.format = 17}},
         false,
         {"an IMA ADPCM WAV, not a plain PCM WAV: the console refuses it", "nothing will sound"}},
        {"fmt18.wav", {Wav{}, 18}, false, {"does not start at byte 44"}},
        {"tiny.wav", {Wav{.dataSize = 1000}}, false, {"data 1,000 bytes: under 2,048"}},
        {"cut.wav",
         {Wav{.dataSize = kOneSecond}, 16, 44 + 44100},
         false,
         {"the file ends 46,148 bytes before"}},
    };
    // The names in the order they go on the command line, those with a row in the table first.
    std::vector<std::string> all;
    for (const auto& c : cases) {
        korvane::filestest::writeFile(path(c.name), fileOf(c.layout));
        all.push_back(c.name);
    }
    korvane::filestest::writeFile(path("notes.txt"), std::string("not a sound at all\n"));
    // Named like a sound file, so that the verdict has to come from what it is and not from its
    // suffix.
    fs::create_directory(path("folder.wav"));
    // missing.wav is named here but not created.
    all.insert(all.end(), {"notes.txt", "missing.wav", "folder.wav"});

    // All the files go into one run, so a file that is refused or cannot be read must not keep the
    // later ones from their verdicts.
    const ProcessResult r = jinglefit([&] {
        std::vector<std::string> args = {"check"};
        args.insert(args.end(), all.begin(), all.end());
        return args;
    }());
    EXPECT_EQ(r.exitStatus, 1) << r.output;
    for (const auto& c : cases) {
        // Cut down to this file's own block, so that a reason printed for another file cannot
        // satisfy the search.
        const std::string verdict = verdictOf(r.output, c.name);
        // Compared both ways: a ready file must say so, and one with a reason against it must not.
        EXPECT_EQ(verdict.find(": boot-ready") != std::string::npos, c.ready) << verdict;
        for (const std::string& text : c.says)
            EXPECT_NE(verdict.find(text), std::string::npos) << c.name << ":\n" << r.output;
    }
    // A ready file has no reasons; every reason is a line of its own.
    EXPECT_EQ(verdictOf(r.output, "ready.wav"), "ready.wav: boot-ready, 1.00 s will sound\n");
    EXPECT_NE(verdictOf(r.output, "rate44k.wav").find("\n  - 44,100 Hz"), std::string::npos)
        << r.output;
    EXPECT_NE(verdictOf(r.output, "notes.txt").find("a text file: the console refuses it"),
              std::string::npos)
        << r.output;
    EXPECT_NE(verdictOf(r.output, "missing.wav").find("cannot read it"), std::string::npos);
    EXPECT_NE(verdictOf(r.output, "folder.wav").find("a folder"), std::string::npos);

    // The exit status is 0 only when every file named is boot-ready.
    EXPECT_EQ(jinglefit({"check", "ready.wav", "longest.wav"}).exitStatus, 0);
    EXPECT_EQ(jinglefit({"check", "ready.wav", "mono.wav"}).exitStatus, 1);
    EXPECT_EQ(jinglefit({"check", "ready.wav", "missing.wav"}).exitStatus, 1);
    // Status 2 marks a command line that asks for nothing usable, apart from the 1 of a file that
    // is not ready.
    EXPECT_EQ(jinglefit({"check"}).exitStatus, 2);
}

// Every mix of four formats, three rates, one or two channels and two lengths is made, 48 sources
// in all. 1 s fits into what the console plays and 4 s has to be cut, so both paths are taken for
// each format and rate.
TEST_F(Jinglefit, MakeTurnsWavFlacOggAndMp3AtAnyRateIntoTheSameSoundTheConsolePlays) {
    const struct {
        int format;
        const char* suffix;
    } formats[] = {{SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav"},
                   {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "flac"},
                   {SF_FORMAT_OGG | SF_FORMAT_VORBIS, "ogg"},
                   {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "mp3"}};
    std::vector<std::pair<std::string, Source>> made;
    for (const auto& f : formats) {
        for (int rate : {8000, 44100, 48000}) {
            for (int channels : {1, 2}) {
                for (double seconds : {1.0, 4.0}) {
                    const Source s{f.format, rate, channels, seconds, f.suffix};
                    const std::string name = std::to_string(rate) + "_" + std::to_string(channels) +
                                             "ch_" + std::to_string(static_cast<int>(seconds)) +
                                             "s";
                    ASSERT_TRUE(writeSines(path(name + "." + f.suffix), s)) << name;
                    // The suffix becomes part of the output's name. Otherwise the WAV source
                    // 8000_1ch_1s.wav would be its own output, and the four formats would share
                    // one; it now gives 8000_1ch_1s_wav.wav.
                    made.emplace_back(name + "_" + f.suffix, s);
                }
            }
        }
    }
    std::vector<std::string> checkArgs = {"check"};
    for (const auto& [name, s] : made) {
        SCOPED_TRACE(name);
        // Takes the format off again at the last underscore: 8000_1ch_1s_flac gives back
        // 8000_1ch_1s.flac.
        const std::string in = name.substr(0, name.rfind('_')) + "." + s.suffix;
        const std::string out = name + ".wav";
        const ProcessResult r = jinglefit({"make", in, out});
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        checkArgs.push_back(out);
        // The limit is 245,760 / 88,200, about 2.79 s with the unheard tail counted in. The
        // lengths used, 1 s and 4 s, lie well to either side of it.
        const bool long_ = s.seconds > boot::kMaxDataBytes / 88200.0;
        EXPECT_EQ(r.output.find("cut to 2.76 s") != std::string::npos, long_) << r.output;

        const Heard h = heardOf(path(out));
        EXPECT_TRUE(h.tailSilent);
        // The whole sound is heard: its own length, or the most the console plays.
        const size_t expected =
            long_ ? kMostHeardFrames : static_cast<size_t>(std::lround(s.seconds * 22050));
        EXPECT_NEAR(static_cast<double>(h.left.size()), static_cast<double>(expected), 2);
        // Worked out from the frames heard rather than from the expected length, so it holds
        // exactly even where the length is a frame or two off.
        EXPECT_EQ(h.fileBytes, 44 + h.left.size() * 4 + boot::kUnheardTailBytes);
        // Has to stop the test here: the ranges below subtract up to 5,600 from an unsigned size,
        // which would wrap round on a sound that is too short.
        ASSERT_GT(h.left.size(), 11025u);
        // At its own pitch and level, on the sides it was on, away from the edges.
        const size_t from = 220, to = h.left.size() - (long_ ? 5600 : 220);
        EXPECT_NEAR(frequency(h.left, from, to), kLeftHz, kLeftHz * 0.005);
        // A mono source has to sound on both sides, so its right side carries the left one's 440
        // Hz.
        EXPECT_NEAR(frequency(h.right, from, to), s.channels == 2 ? kRightHz : kLeftHz,
                    kLeftHz * 0.005);
        // writeSines uses half of full scale, a peak of 16,384 at 16 bits, and a sine's root mean
        // square is its peak over the square root of 2, here about 11,585.
        const double level = 16384 / std::numbers::sqrt2;
        EXPECT_NEAR(rms(h.left, from, to), level, level * 0.02);
        EXPECT_NEAR(rms(h.right, from, to), level, level * 0.02);
        if (s.channels == 1) {
            EXPECT_EQ(h.left, h.right);
        }
        // A cut sound fades out over its last 0.2 s instead of stopping mid-wave.
        if (long_) {
            // 0.2 s at 22,050 frames a second.
            const size_t fadeStart = h.left.size() - 4410;
            // The tenth of a second just before the fade must still be at full level, which
            // catches a fade that starts early.
            EXPECT_NEAR(rms(h.left, fadeStart - 2205, fadeStart), level, level * 0.02);
            // 1,102 frames are the last quarter of the fade. Half a cosine has come down to 0.5 *
            // (1 + cos(0.75 pi)), about 0.146, by then, just under the 0.15 allowed.
            EXPECT_LT(peak(h.left, h.left.size() - 1102, h.left.size()), 16384 * 0.15);
            EXPECT_LT(peak(h.left, h.left.size() - 20, h.left.size()), 100);
        }
    }
    // The program's own check has to agree with what was read back: a single output that is not
    // boot-ready turns the status to 1.
    const ProcessResult check = jinglefit(checkArgs);
    EXPECT_EQ(check.exitStatus, 0) << check.output;
}

TEST_F(Jinglefit, AtThePlayRateTheSamplesAreKeptExactly) {
    // 22,050 Hz needs no resampling, and 1.5 s is short enough to escape the cut and its fade, so
    // nothing has cause to change a sample.
    const Source s{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, 1.5, "wav"};
    // Close to full scale, where a slightly wrong scale factor changes the most samples and
    // clipping would show.
    ASSERT_TRUE(writeSines(path("in.wav"), s, 0.999));
    ASSERT_EQ(jinglefit({"make", "in.wav", "out.wav"}).exitStatus, 0);
    const Heard out = heardOf(path("out.wav"));
    SF_INFO info{};
    SNDFILE* f = sf_open(path("in.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> in(static_cast<size_t>(info.frames) * 2);
    sf_readf_short(f, in.data(), info.frames);
    sf_close(f);
    // Checked before the loop, which uses the output's length to index the source's samples.
    ASSERT_EQ(out.left.size(), static_cast<size_t>(info.frames));
    for (size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_EQ(out.left[i], in[2 * i]) << "frame " << i;
        ASSERT_EQ(out.right[i], in[2 * i + 1]) << "frame " << i;
    }
}

// The source peaks at 0.1 of full scale, which is -20 dB. Reaching -1 dB takes the +19.0 dB that
// the program has to report.
TEST_F(Jinglefit, NormaliseBringsThePeakToOneDecibelUnderFullScale) {
    ASSERT_TRUE(writeSines(path("quiet.flac"),
                           {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 1.0, ""}, 0.1));
    const ProcessResult r = jinglefit({"make", "--normalise", "quiet.flac", "loud.wav"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_NE(r.output.find("gain +19.0 dB"), std::string::npos) << r.output;
    const Heard h = heardOf(path("loud.wav"));
    // -1 dB is a factor of about 0.891, so the peak should come to about 29,204 of 32,768.
    const double expected = std::pow(10.0, -1.0 / 20) * 32768;
    EXPECT_NEAR(peak(h.left, 0, h.left.size()), expected, 2);
}

TEST_F(Jinglefit, StartPicksThePartOfALongSoundThatIsHeard) {
    // Two seconds of 440 Hz, then two of 880 Hz.
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path("two.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> v(4 * 44100);
    // Frame 88,200 is the two-second mark at 44,100 Hz. The pitch thus tells which half a jingle
    // was taken from.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * (i < 88200 ? 440 : 880) *
                                                 static_cast<double>(i) / 44100));
    sf_writef_float(f, v.data(), static_cast<sf_count_t>(v.size()));
    sf_close(f);

    ASSERT_EQ(jinglefit({"make", "--start", "2", "two.wav", "second.wav"}).exitStatus, 0);
    const Heard h = heardOf(path("second.wav"));
    // Starting at 2 s leaves 2 s, or 44,100 frames at the play rate. Had the start been ignored,
    // the 4 s would have been cut to 60,928 frames instead.
    EXPECT_NEAR(static_cast<double>(h.left.size()), 44100.0, 2);  // two seconds, not cut
    EXPECT_NEAR(frequency(h.left, 220, h.left.size() - 220), 880, 4);

    // The sound is 4 s long, so there is nothing at 5 s to make a jingle from.
    const ProcessResult past = jinglefit({"make", "--start", "5", "two.wav", "none.wav"});
    EXPECT_EQ(past.exitStatus, 1);
    EXPECT_NE(past.output.find("has no sound from 5.00 s on"), std::string::npos) << past.output;
    EXPECT_FALSE(korvane::filestest::exists(path("none.wav")));
}

// Every failure says why and leaves no output: a new name is not made, an existing
// file keeps its bytes, and nothing else is left in the folder.
TEST_F(Jinglefit, MakeFailuresSayWhyAndLeaveTheOutputAsItWas) {
    korvane::filestest::writeFile(path("notes.txt"), std::string("a shopping list\n"));
    // The length is given because the text holds zero bytes; without it the string would end at
    // the first of them. What results is a RIFF and WAVE opening with no format or data chunk
    // behind it.
    korvane::filestest::writeFile(path("riff.wav"), std::string("RIFF\x10\0\0\0WAVEjunk", 16));
    // Zero seconds write a valid header with no frames, which is a different failure from frames
    // that are all silent.
    ASSERT_TRUE(writeSines(path("empty.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0, ""}));
    ASSERT_TRUE(
        writeSines(path("silent.flac"), {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 1, 1, ""}, 0.0));
    // Silent like silent.flac, but 4 s long and so cut. The message may then speak just for the
    // part that would be played, and points to --start.
    ASSERT_TRUE(
        writeSines(path("late.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 4, ""}, 0.0));
    fs::create_directory(path("folder"));
    const struct {
        const char* in;
        const char* says;
    } cases[] = {
        {"missing.wav", "cannot read missing.wav: No such file or directory"},
        {"folder", "folder is a folder, not a sound file"},
        {"notes.txt", "notes.txt is not a sound file jinglefit can read"},
        {"riff.wav", "riff.wav is not a sound file jinglefit can read"},
        {"empty.wav", "empty.wav holds no sound"},
        {"silent.flac", "silent.flac: it holds only silence"},
        {"late.wav", "late.wav: its first 2.76 s are silent; --start picks a later part"},
    };
    // Taken once all the sources exist, so that anything extra found later, a leftover temporary
    // file included, comes from jinglefit.
    const std::set<std::string> before = filesInFolder();
    for (const auto& c : cases) {
        const ProcessResult fresh = jinglefit({"make", c.in, "out.wav"});
        EXPECT_EQ(fresh.exitStatus, 1) << c.in;
        EXPECT_NE(fresh.output.find("jinglefit: " + std::string(c.says)), std::string::npos)
            << fresh.output;
        EXPECT_EQ(filesInFolder(), before) << c.in;
    }
    // The same failures again with an output that already exists; it need not be a sound, as its
    // bytes are merely compared.
    korvane::filestest::writeFile(path("kept.wav"), std::string("the old start-up sound"));
    for (const auto& c : cases) {
        EXPECT_EQ(jinglefit({"make", c.in, "kept.wav"}).exitStatus, 1) << c.in;
        EXPECT_EQ(korvane::filestest::readFile(path("kept.wav")), "the old start-up sound");
    }
    EXPECT_EQ(jinglefit({"make", "only-one.wav"}).exitStatus, 2);
    // Neither file exists, yet the status is 2 and not 1: the unknown option has to be refused
    // before the files are looked at.
    EXPECT_EQ(jinglefit({"make", "--loud", "a.wav", "b.wav"}).exitStatus, 2);

    ASSERT_TRUE(writeSines(path("good.wav"), {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 4, ""}));
    const ProcessResult nowhere = jinglefit({"make", "good.wav", "no/such/folder/out.wav"});
    EXPECT_EQ(nowhere.exitStatus, 1);
    EXPECT_NE(nowhere.output.find("cannot write no/such/folder/out.wav"), std::string::npos)
        << nowhere.output;
    // A disk that fills up halfway through the file.
    const std::set<std::string> withGood = filesInFolder();
    {
        // A 4 s source gives the longest jingle, 44 + 60,928 * 4 + 2,048 = 245,804 bytes, so a
        // limit of 100,000 is met partway through the writing.
        korvane::filestest::FileSizeLimit full(100000);
        const ProcessResult r = jinglefit({"make", "good.wav", "kept.wav"});
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_NE(r.output.find("writing kept.wav failed"), std::string::npos) << r.output;
    }
    EXPECT_EQ(korvane::filestest::readFile(path("kept.wav")), "the old start-up sound");
    // The unfinished new file must be gone as well, not just kept.wav unharmed.
    EXPECT_EQ(filesInFolder(), withGood);
}

// Ctrl-C while a sound is being made from a pipe that has more to come: the half-made
// file beside OUT goes with the program, and OUT stays as it was.
TEST_F(Jinglefit, AnInterruptedMakeLeavesNoHalfMadeFile) {
    korvane::filestest::writeFile(path("kept.wav"), std::string("the old start-up sound"));
    ASSERT_EQ(::mkfifo(path("live.wav").c_str(), 0600), 0);
    // Includes the pipe itself, which is expected to outlive the program.
    const std::set<std::string> before = filesInFolder();
    korvane::testing::ProcessOptions options;
    options.workingDirectory = folder_;
    // Started before the pipe is opened below, because opening a FIFO for writing waits until some
    // process has it open for reading.
    korvane::testing::RunningProcess maker(JINGLEFIT, {"make", "live.wav", "kept.wav"}, options);
    ASSERT_TRUE(maker.started());
    const int pipe = ::open(path("live.wav").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(pipe, 0);
    // Ten seconds announced, half a second sent.
    wakejingle::testing::Wav wav;
    wav.rate = 44100;
    // 1,764,000 bytes for ten seconds of stereo at 16 bits, so the program goes on waiting for
    // more after the part that is sent.
    wav.dataSize = 10 * 44100 * 4;
    Bytes sent = wav.file();
    sent.resize(44 + 22050 * 4);
    // The 88,244 bytes are more than a Linux pipe holds by default (65,536), so the write returns
    // after the reader has taken some of them.
    ASSERT_EQ(::write(pipe, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));

    // Under way once the new file beside kept.wav has its first bytes.
    bool making = false;
    // Looks every 10 ms, for about ten seconds at most.
    for (int wait = 0; wait < 1000 && !making; ++wait) {
        for (const std::string& name : filesInFolder()) {
            // The file may vanish between the listing and the question for its size; with an error
            // code that counts as not yet making instead of throwing.
            std::error_code gone;
            const auto size = fs::file_size(path(name), gone);
            making = making || (name.rfind(".kept.wav.", 0) == 0 && !gone && size > 0);
        }
        if (!making) ::usleep(10000);
    }
    // Without this the interrupt could come before there is a half-made file, and the checks below
    // would pass without proving anything.
    ASSERT_TRUE(making) << "no new file was being written beside kept.wav";
    // The pipe's writing end stays open until the program has ended. Closing it earlier would give
    // the reader an end of file, and the make could finish or fail by itself.
    maker.kill(SIGINT);
    const ProcessResult r = maker.finish(10);
    ::close(pipe);
    // After tidying up, the program must still end by the signal, as a shell expects of an
    // interrupted command, and not with an exit status.
    EXPECT_EQ(r.signal, SIGINT) << r.output;
    EXPECT_EQ(filesInFolder(), before);
    EXPECT_EQ(korvane::filestest::readFile(path("kept.wav")), "the old start-up sound");
}

}  // namespace
