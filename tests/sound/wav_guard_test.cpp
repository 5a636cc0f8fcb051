// WAV files the sound library cannot decode safely never reach it: a malformed
// header leaves the slot empty in this process (the library would crash it),
// and every file that plays keeps playing exactly the samples it played before.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/runtime_state.h"
#include "runtime/sound/audio_output.h"
#include "runtime/sound/sample_slot.h"
#include "runtime/sound/sound_commands.h"
#include "runtime/sound/wav_guard.h"
#include "tests/support/run_process.h"

namespace korvane {
namespace {

// WAV fields are little-endian, so the low byte goes out first whatever machine runs the test:
// 22050, which is 0x5622, is appended as 22 56. Bits above the low 16 are dropped.
void put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Overwrites bytes that are already there, low byte first, and never grows the string. The caller
// must pass an offset with two bytes behind it, or four for set32.
void set16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void set32(std::string& s, size_t at, uint32_t v) {
    set16(s, at, v & 0xFFFF);
    set16(s, at + 2, v >> 16);
}

// The size field counts the body alone, without the eight bytes of id and size. No pad byte
// follows an odd body; a test that wants one appends it itself.
std::string chunk(const char* id, const std::string& body) {
    std::string out = id;
    put32(out, static_cast<uint32_t>(body.size()));
    return out + body;
}
// The 4 in the size is the "WAVE" mark, which counts as content while "RIFF" and the size field do
// not. The default mono 16-bit file of pcm() has 24 bytes of format chunk and 808 of data, so the
// field says 836 and the file is 844 bytes long.
std::string riff(const std::string& chunks) {
    std::string out = "RIFF";
    put32(out, static_cast<uint32_t>(4 + chunks.size()));
    return out + "WAVE" + chunks;
}
// The 16 bytes that open every kind of format chunk. In a file whose first chunk this is, the body
// starts at offset 20, which puts channels at 22, rate at 24, byte rate at 28, block align at 32
// and bits at 34; the tests patch headers by these offsets. Values are written unchecked so that
// impossible headers can be built.
std::string formatBody(uint16_t tag, uint32_t channels, uint32_t rate, uint32_t blockAlign,
                       uint32_t bits) {
    std::string f;
    put16(f, tag);
    put16(f, channels);
    put32(f, rate);
    put32(f, rate * blockAlign);
    put16(f, blockAlign);
    put16(f, bits);
    return f;
}
std::string pcm(uint32_t channels, uint32_t rate, uint32_t bits, size_t frames = 400) {
    const uint32_t align = channels * bits / 8;
    std::string data;
    // With no channels the frame size is 0, and one byte per frame is written instead. The file
    // then still has 400 bytes of data, so it can only be refused for its header and not for being
    // empty. The byte pattern runs through 251 different values before it repeats, which makes
    // shifted or dropped samples show up in a comparison.
    for (size_t i = 0; i < frames * (align ? align : 1); ++i)
        data.push_back(static_cast<char>(i * 37 % 251));
    return riff(chunk("fmt ", formatBody(1, channels, rate, align, bits)) + chunk("data", data));
}

// MS ADPCM: the extended header with the seven standard coefficient pairs, and
// blocks of 7 header bytes per channel and one byte per two samples.
std::string msAdpcm(uint32_t channels, uint32_t samplesPerBlock, uint32_t blockAlign,
                    int blocks = 4) {
    // Rate and sample width are fixed here; a test that needs another rate patches offset 24
    // afterwards.
    std::string f = formatBody(2, channels, 22050, blockAlign, 4);
    // 2 bytes for samples per block, 2 for the number of pairs and 7 pairs of 4 bytes make 32.
    // With the 16 common bytes and this size field the whole body is 50 bytes.
    put16(f, 32);  // extra bytes
    put16(f, samplesPerBlock);
    put16(f, 7);
    const int coefficients[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                    {240, 0}, {460, -208}, {392, -232}};
    for (const auto& pair : coefficients) {
        put16(f, static_cast<uint16_t>(pair[0]));
        // The cast keeps the two's complement bits of negative coefficients: -256 becomes 0xFF00
        // and is stored as 00 FF.
        put16(f, static_cast<uint16_t>(pair[1]));
    }
    std::string data;
    for (int b = 0; b < blocks; ++b) {
        // Zero filled, so the two starting samples per channel that follow the deltas in the
        // header are silence without being written.
        std::string block(blockAlign, '\0');
        for (uint32_t c = 0; c < channels; ++c) {
            block[c] = static_cast<char>(b % 7);  // predictor
            // The header keeps one byte per channel for all predictors and then two per channel
            // for all deltas. In mono the delta is at 1, in stereo the deltas are at 2 and 4.
            set16(block, channels + 2 * c, 16);   // delta
        }
        // The header holds two samples of each channel and the rest are half bytes. A mono block
        // of 500 samples needs 7 + 498 / 2 = 256 bytes, a stereo one 14 + 498 = 512.
        for (size_t i = 7 * channels; i < block.size(); ++i) block[i] = static_cast<char>(0x17 * i);
        data += block;
    }
    return riff(chunk("fmt ", f) + chunk("data", data));
}

// A failing program is reported with its output, but the test goes on, as a fatal assertion cannot
// be used in a function that returns a value. Plain "testing" in this namespace is
// korvane::testing; GoogleTest's own is written "::testing".
std::string run(const std::string& program, const std::vector<std::string>& arguments) {
    testing::ProcessResult r = testing::runProcess(program, arguments);
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    return r.output;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test an open audio output, a fresh sample table and a folder for its files. The tests
// load through slot 0 and compare the bytes found there, which are already converted to the
// output's format.
class WavGuardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = testing::makeTempFolder("wavguard");
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The dummy driver has to be in the environment before this opens the audio, so the tests
        // need no sound card.
        audio_ = std::make_unique<AudioOutput>();
        ASSERT_TRUE(audio_->isOpen());
        createSampleTable();
    }
    // Takes things down in the reverse order of SetUp: the sample table while the audio output
    // still exists, then the output, then the folder.
    void TearDown() override {
        destroySampleTable();
        audio_.reset();
        testing::removeTree(folder_);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = folder_ + "/" + name;
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before anyone gets the path. Writing the same name again replaces the old content.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The samples slot 0 holds after LOADSAMPLE; empty when the slot is empty.
    std::string loadedSamples(const std::string& path) {
        LOADSAMPLE(path.c_str(), 0, 1);
        Mix_Chunk* c = runtimeState().samples[0].chunk;
        return c == nullptr ? std::string()
                            : std::string(reinterpret_cast<char*>(c->abuf), c->alen);
    }
    // The samples the mixer's own loader makes of the file, unguarded.
    static std::string mixerSamples(const std::string& path) {
        // The 1 hands the opened file to the loader, which closes it. The samples are copied out
        // before the chunk is freed, and the length is passed along because samples contain zero
        // bytes. Only use this on well-formed files, since nothing checks them first.
        Mix_Chunk* c = Mix_LoadWAV_RW(SDL_RWFromFile(path.c_str(), "rb"), 1);
        if (c == nullptr) return {};
        std::string samples(reinterpret_cast<char*>(c->abuf), c->alen);
        Mix_FreeChunk(c);
        return samples;
    }

    std::string folder_;
    std::unique_ptr<AudioOutput> audio_;
};

// Each case breaks one thing in a header that is otherwise plausible, so a refusal can be put down
// to that one field.
TEST_F(WavGuardTest, MalformedHeadersLeaveTheSlotEmpty) {
    run(WAVGEN, {"--tag", "17", "--seconds", "0.3", folder_ + "/ima.wav"});
    const std::string imaFile = readFile(folder_ + "/ima.wav");
    // The patches below use fixed offsets, which hold only if the generator writes the format
    // chunk first. Samples per block, the field after the extra size, is then at 38.
    ASSERT_EQ(imaFile.compare(12, 4, "fmt "), 0);
    // Skips the id and size of the data chunk to reach the first block. Its header is a two-byte
    // sample followed by the step index at +2. The step table has 89 entries, 0 to 88, so 89 is
    // the first bad index, and 0xC8 read as a signed byte is -56.
    const size_t imaData = imaFile.find("data") + 8;
    auto patchedIma = [&](size_t at, uint32_t value, bool wide = false) {
        std::string f = imaFile;
        if (wide) {
            set32(f, at, value);
        } else {
            set16(f, at, value);
        }
        return f;
    };
    // Takes the file by value, so each case gets its own damaged copy and the good one stays
    // intact. For the MS file, 20 + 50 + 8 is the first byte of the first block, its predictor;
    // seven pairs allow 0 to 6, so 7 is one too far.
    auto byteAt = [&](std::string f, size_t at, unsigned char value) {
        f[at] = static_cast<char>(value);
        return f;
    };
    // The sound MS file that the cases damage: 249 bytes carry the 498 samples that are not in the
    // block header.
    const std::string ms = msAdpcm(1, 500, 7 + 249);
    const std::string pcmData = chunk("data", std::string(800, '\x40'));
    struct Case {
        const char* what;
        // Some rates sit right on a limit: 345 Hz 8-bit mono, 43 Hz 16-bit stereo and 5644800 Hz,
        // which is 128 times 44100, are refused here, while 346, 44 and 5644799 load in a later
        // test. For six channels a frame is 12 bytes, and masking 13 with the complement of 11
        // leaves 4, less than one frame.
        std::string bytes;
    } cases[] = {
        {"IMA ADPCM, block align 0", patchedIma(32, 0)},
        {"IMA ADPCM, 0 channels", patchedIma(22, 0)},
        {"IMA ADPCM, 3 channels", patchedIma(22, 3)},
        {"IMA ADPCM, rate 0", patchedIma(24, 0, true)},
        {"IMA ADPCM, 0 samples per block", patchedIma(38, 0)},
        {"IMA ADPCM, more samples per block than the block holds", patchedIma(38, 2041)},
        {"IMA ADPCM, 8 bits", patchedIma(34, 8)},
        {"IMA ADPCM, step index past the table", byteAt(imaFile, imaData + 2, 89)},
        {"IMA ADPCM, negative step index", byteAt(imaFile, imaData + 2, 0xC8)},
        {"IMA ADPCM, format chunk without samples per block",
         riff(chunk("fmt ", formatBody(17, 1, 22050, 256, 4)) + pcmData)},
        {"MS ADPCM, block align 0",
         [&] {
             std::string f = ms;
             set16(f, 32, 0);
             return f;
         }()},
        {"MS ADPCM, predictor past the coefficients", byteAt(ms, 20 + 50 + 8, 7)},
        {"MS ADPCM, 1 sample per block", msAdpcm(1, 1, 7)},
        {"MS ADPCM, odd mono samples per block", msAdpcm(1, 501, 7 + 250)},
        {"MS ADPCM, block shorter than its samples", msAdpcm(1, 500, 100)},
        {"MS ADPCM, format chunk without coefficients",
         riff(chunk("fmt ", formatBody(2, 1, 22050, 256, 4)) + pcmData)},
        {"PCM, 0 channels", pcm(0, 22050, 16)},
        {"PCM, 256 channels", pcm(256, 22050, 8, 2)},
        {"PCM, 3 channels", pcm(3, 44100, 16)},
        {"PCM, rate 0", pcm(1, 0, 16)},
        {"PCM, rate 1", pcm(1, 1, 16)},
        {"PCM, rate 0x7fffffff", pcm(1, 0x7fffffff, 16)},
        {"PCM, rate 0x80000000", pcm(2, 0x80000000u, 16)},
        {"PCM, 8-bit mono at 100 Hz", pcm(1, 100, 8)},
        {"PCM, 8-bit mono at 345 Hz", pcm(1, 345, 8)},
        {"PCM, 16-bit stereo at 43 Hz", pcm(2, 43, 16)},
        {"PCM, 8-bit mono at 5644800 Hz", pcm(1, 5644800, 8)},
        {"PCM, 12 bits", pcm(1, 22050, 12)},
        {"no format chunk", riff(pcmData)},
        {"format chunk of 12 bytes",
         riff(chunk("fmt ", formatBody(1, 1, 22050, 2, 16).substr(0, 12)) + pcmData)},
        {"data before the format chunk",
         riff(pcmData + chunk("fmt ", formatBody(1, 1, 22050, 2, 16)))},
        {"less than one frame of data",
         riff(chunk("fmt ", formatBody(1, 2, 8000, 4, 16)) + chunk("data", "abc"))},
        {"six channels, 13 bytes: the decoder's mask leaves 4",
         riff(chunk("fmt ", formatBody(1, 6, 8000, 12, 16)) + chunk("data", std::string(13, 'x')))},
        {"empty data chunk",
         riff(chunk("fmt ", formatBody(1, 1, 22050, 2, 16)) + chunk("data", ""))},
        {"data chunk longer than the file", pcm(1, 22050, 16).substr(0, 200)},
        {"format chunk longer than the file",
         riff("fmt " + std::string("\xff\xff\xff\x7f") + formatBody(1, 1, 22050, 2, 16))},
        {"RIFF without WAVE", "RIFF\x10\0\0\0AVI fmt "},
        {"RIFF mark only", "RIFF"},
    };
    // The capture spans both the load and the attempt to play, so the single line allowed below is
    // the total for the two calls.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("bad.wav", c.bytes);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(loadedSamples(path), "");
        EXPECT_EQ(PLAYSAMPLE(0, 0, 1), -1);
        // One line on the terminal says why; the screen shows nothing.
        std::fflush(stdout);
        const std::string said = ::testing::internal::GetCapturedStdout();
        const std::string start = "can't play sound " + path + ": ";
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(said.rfind(start, 0), 0u) << said;
        EXPECT_GT(said.size(), start.size() + 1) << said;
        // The first newline must also be the last character, so exactly one line was printed. On
        // empty output both sides would be npos, and it is the prefix check above that catches
        // silence.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

// The reason printed for a file the sound library does not play, in plain words;
// a file it plays prints nothing.
TEST_F(WavGuardTest, AFileThatDoesNotPlaySaysWhyOnTheTerminal) {
    const struct {
        const char* name;
        std::string bytes;
        // Does double duty: an empty reason means the file must load and print nothing. Otherwise
        // the text is compared whole, so rewording a message in the runtime means changing it here
        // as well.
        std::string reason;
    } cases[] = {
        {"deep.wav", pcm(2, 48000, 24), "24-bit samples: only 8- and 16-bit PCM plays"},
        {"three.wav", pcm(3, 22050, 16), "3 channels: only 1, 2, 4 or 6 play"},
        {"mp3inside.wav",
         riff(chunk("fmt ", formatBody(85, 2, 44100, 1, 0)) + chunk("data", std::string(400, 'x'))),
         "format 85 is neither PCM nor ADPCM: only those decode"},
        {"hollow.wav", riff(chunk("fmt ", formatBody(1, 1, 22050, 2, 16)) + chunk("data", "")),
         "its data chunk is empty"},
        {"slow.wav", pcm(1, 43, 16),
         "43 Hz mono: cannot be converted to the sound output's 44100 Hz stereo"},
        {"notes.wav", "these are not samples\n", "Unrecognized sound file type"},
        {"fine.wav", pcm(2, 22050, 16), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.bytes);
        ::testing::internal::CaptureStdout();
        const bool loaded = !loadedSamples(path).empty();
        std::fflush(stdout);
        const std::string said = ::testing::internal::GetCapturedStdout();
        // Loading and silence have to agree: a file with a reason must leave the slot empty, and
        // one without must fill it.
        EXPECT_EQ(loaded, c.reason.empty());
        EXPECT_EQ(said,
                  c.reason.empty() ? "" : "can't play sound " + path + ": " + c.reason + "\n");
    }
}

// The reference is what the mixer's own loader makes of the same file in the same process, so no
// expected samples are stored and a different mixer library does not break the test.
TEST_F(WavGuardTest, PlayableFilesGiveTheSamplesTheMixerMadeOfThemBefore) {
    run(WAVGEN, {"--demo", folder_});
    std::vector<std::string> paths;
    for (const char* name : {"chime_22k.wav", "fanfare_44k_stereo.wav", "bell_adpcm_22k.wav"})
        paths.push_back(folder_ + "/" + name);
    for (const char* channels : {"1", "2"}) {
        std::string path = folder_ + "/r11025c" + channels + ".wav";
        run(WAVGEN,
            {"--rate", "11025", "--channels", channels, "--bits", "8", "--seconds", "0.2", path});
        paths.push_back(path);
    }
    paths.push_back(write("s16_quad.wav", pcm(4, 44100, 16)));
    paths.push_back(write("u8_six.wav", pcm(6, 22050, 8)));
    paths.push_back(write("ms_mono.wav", msAdpcm(1, 500, 7 + 249)));
    // 500 samples of two channels: 14 header bytes, then 498 bytes that each hold one half byte
    // per channel.
    paths.push_back(write("ms_stereo.wav", msAdpcm(2, 500, 14 + 498)));
    // A "LIST" chunk before the format chunk is passed over.
    const std::string list = pcm(1, 22050, 16);
    paths.push_back(
        write("list.wav", riff(chunk("LIST", "INFOISFT\x04\0\0\0abc\0") + list.substr(12))));
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::string before = mixerSamples(path);
        // Without this, two failed loads would compare equal as empty strings and the test would
        // pass on nothing.
        ASSERT_FALSE(before.empty());
        EXPECT_TRUE(loadedSamples(path) == before) << "the same samples, byte for byte";
        EXPECT_GE(PLAYSAMPLE(0, 0, 0), 0);
        // The next file goes into the same slot 0, so its predecessor must not still be playing.
        STOPSAMPLES();
    }
}

// Checks length instead of content. Loaded samples are 4 bytes per frame at 44100 frames a second,
// so 56448 frames at 5644799 Hz, a hundredth of a second, should come out as about 441 frames.
TEST_F(WavGuardTest, OtherRatesUpToTheConvertersEdgesLoadAtTheirOwnLength) {
    run(WAVGEN, {"--demo", folder_});
    struct Case {
        std::string path;
        double seconds;
    } cases[] = {
        {folder_ + "/boot_rise_8k.wav", 1.2},
        // One converter step fewer than the library's table holds.
        {write("u8_mono_346.wav", pcm(1, 346, 8, 346)), 1},
        {write("s16_stereo_44.wav", pcm(2, 44, 16, 44)), 1},
        {write("u8_mono_5644799.wav", pcm(1, 5644799, 8, 56448)), 0.01},
        // Shorter than one frame of the mixer: one frame still plays.
        {write("u8_mono_5644799_short.wav", pcm(1, 5644799, 8, 20)), 20 / 5644799.0},
        {write("ms_mono_8k.wav",
               [&] {
                   std::string f = msAdpcm(1, 500, 7 + 249, 16);
                   // Only the rate field changes; the byte rate at 28 keeps the figure for 22050
                   // Hz. Sixteen blocks of 500 samples at 8000 Hz last one second.
                   set32(f, 24, 8000);
                   return f;
               }()),
         16 * 500 / 8000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string samples = loadedSamples(c.path);
        ASSERT_FALSE(samples.empty());
        // The tolerance of one frame also covers the 20-sample file: it is worth about 0.16
        // frames, and the single frame it gives is within 1 of that.
        EXPECT_NEAR(samples.size() / 4.0, c.seconds * 44100, 1) << "stereo 16-bit frames";
        EXPECT_GE(PLAYSAMPLE(0, 0, 0), 0);
        STOPSAMPLES();
    }
}

TEST_F(WavGuardTest, OddChunksArePaddedOrNotAndOtherKindsPassUnchecked) {
    const std::string plain = pcm(1, 22050, 16);
    // Drops "RIFF", the size and "WAVE", leaving the format and data chunks to be wrapped again
    // behind other chunks.
    const std::string body = plain.substr(12);
    const std::string expected = mixerSamples(write("plain.wav", plain));
    ASSERT_FALSE(expected.empty());
    // An odd chunk before the format: with the RIFF pad byte, and without it.
    const std::string odd = chunk("JUNK", "abc");
    // The JUNK chunk takes 8 + 3 = 11 bytes. With the pad byte the format chunk starts at offset
    // 24, without it at 23, and both files must give the samples of the plain one.
    EXPECT_TRUE(loadedSamples(write("padded.wav", riff(odd + std::string(1, '\0') + body))) ==
                expected);
    EXPECT_TRUE(loadedSamples(write("unpadded.wav", riff(odd + body))) == expected);
    // Chunks after the samples are not read.
    EXPECT_TRUE(loadedSamples(write("tail.wav", plain + "LIST\xff\xff\xff\xff")) == expected);

    std::string checked;
    // Signed 16-bit little-endian stereo at 44100 Hz, in SDL's numbering of formats. It is passed
    // in by hand because guardWave is called directly here, without LOADSAMPLE.
    const MixerFormat mixer{0x8010, 2, 44100};
    ASSERT_TRUE(guardWave(plain, mixer, checked));
    EXPECT_EQ(checked, plain) << "a plain file reaches the decoder as it is";
    // The decoder steps from block to block by the bytes it decodes, not by the
    // block align: the second MS header it reads lies 256 bytes in, not 300.
    std::string ms = msAdpcm(1, 500, 300, 2);
    const size_t msData = ms.find("data") + 8;
    // This is where the block align puts the second header. Only a decoder stepping by 300 would
    // take the 7 for a predictor.
    ms[msData + 300] = 7;
    EXPECT_TRUE(guardWave(ms, mixer, checked)) << "no header is read there";
    // 7 + 498 / 2 = 256 is where the second header is really read. Before this line the byte there
    // was 0, the low byte of 0x17 * 256 and a valid predictor, which is why the file passed above.
    ms[msData + 256] = 7;
    EXPECT_FALSE(guardWave(ms, mixer, checked));
    EXPECT_FALSE(looksLikeWave("OggS"));
    EXPECT_TRUE(looksLikeWave("WAVE"));
    // A file starting with the WAVE mark goes to the guard, which refuses it.
    EXPECT_EQ(loadedSamples(write("wave.wav", "WAVEWAVE" + body)), "");
}

}  // namespace
}  // namespace korvane
