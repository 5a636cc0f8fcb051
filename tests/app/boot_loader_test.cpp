// The console's boot loader's rules for the start-up sound: what it refuses and
// prints, which bytes it plays, and what the user is told about a file.
#include "platform/vconsole/boot_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/wav_bytes.h"

namespace {

namespace boot = korvane::vconsole::boot;

using wakejingle::testing::put16;
using wakejingle::testing::put32;
using wakejingle::testing::putId;

// A canonical header with a test's fields.
struct Wav : wakejingle::testing::Wav {
    std::vector<uint8_t> bytes() const { return wakejingle::testing::Wav::header(); }
    boot::Header header() const { return boot::readHeader(wakejingle::testing::Wav::header()); }
    uint64_t fileBytes() const { return 44 + uint64_t{dataSize}; }
};

bool has(const std::vector<std::string>& all, const std::string& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
}

TEST(BootLoader, ReadsTheFixedHeaderLittleEndianAndMissingBytesAsZero) {
    std::vector<uint8_t> b = Wav{}.bytes();
    put32(b, 24, 0x12345678);
    put16(b, 22, 0xBEEF);
    const boot::Header h = boot::readHeader(b);
    EXPECT_EQ(std::string(h.riff.data(), 4), "RIFF");
    EXPECT_EQ(std::string(h.dataId.data(), 4), "data");
    EXPECT_EQ(h.sampleRate, 0x12345678u);
    EXPECT_EQ(h.channels, 0xBEEF);
    EXPECT_EQ(h.dataSize, 40000u);

    b.resize(42);  // the data size cut in half: its missing bytes read as zero
    b[40] = 0x34;
    b[41] = 0x12;
    EXPECT_EQ(boot::readHeader(b).dataSize, 0x1234u);
    const boot::Header none = boot::readHeader({});
    EXPECT_EQ(none.formatTag, 0);
    EXPECT_EQ(none.riff, (std::array<char, 4>{}));
}

// Each of the loader's four checks, at and just past its limit; everything else unchecked.
TEST(BootLoader, RefusesOnlyWhatItsFourChecksCatch) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> change;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"canonical", [](auto&) {}, false},
        {"data at the limit", [](auto& b) { put32(b, 40, 0x3C000); }, false},
        {"data over the limit", [](auto& b) { put32(b, 40, 0x3C001); }, true},
        {"three channels", [](auto& b) { put16(b, 22, 3); }, true},
        {"mono", [](auto& b) { put16(b, 22, 1); }, false},
        {"no channels", [](auto& b) { put16(b, 22, 0); }, false},
        {"format 2", [](auto& b) { put16(b, 20, 2); }, true},
        {"format 0", [](auto& b) { put16(b, 20, 0); }, true},
        {"24 bits", [](auto& b) { put16(b, 34, 24); }, true},
        {"17 bits", [](auto& b) { put16(b, 34, 17); }, true},
        {"8 bits", [](auto& b) { put16(b, 34, 8); }, false},
        {"no ids at all", [](auto& b) { std::fill(b.begin(), b.begin() + 16, 'x'); }, false},
        {"any fmt size", [](auto& b) { put32(b, 16, 40); }, false},
        {"any rate", [](auto& b) { put32(b, 24, 0); }, false},
        {"any block align", [](auto& b) { put16(b, 32, 999); }, false},
        {"erased flash", [](auto& b) { std::fill(b.begin(), b.end(), 0xFF); }, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = Wav{}.bytes();
        c.change(b);
        const boot::Header h = boot::readHeader(b);
        const auto printed = boot::refusal(h);
        EXPECT_EQ(printed.has_value(), c.refused) << c.what;
        if (c.refused) {
            EXPECT_EQ(printed->rfind("WAV file format error\n", 0), 0u) << c.what;
            EXPECT_EQ(boot::playedBytes(h, boot::kReadBytes).length, 0u) << c.what;
            EXPECT_EQ(boot::heardSeconds(h, 1u << 20), 0.0) << c.what;
        } else {
            EXPECT_GT(boot::playedBytes(h, boot::kReadBytes).length, 0u) << c.what;
        }
    }
}

TEST(BootLoader, PrintsTheHeadersFieldsAfterTheError) {
    Wav w;
    w.format = 3;
    w.bits = 32;
    w.rate = 44100;
    w.dataSize = 612000;
    EXPECT_EQ(boot::refusal(w.header()).value_or(""),
              "WAV file format error\n"
              "format tag: 3\n"
              "channels: 2\n"
              "sample rate: 44100\n"
              "bytes per second: 352800\n"
              "block align: 8\n"
              "bits per sample: 32\n"
              "data size: 612000\n");
}

// The bytes played always start at 44, stop 0x800 before the data's end, wrap on a
// short data size to the end of what was read, and are whole stereo frames.
TEST(BootLoader, PlaysFromByte44UpToTheUnheardTailOrOnToTheEndOfWhatWasRead) {
    struct Case {
        uint32_t dataSize;
        size_t bytesRead;
        size_t length;
    };
    const std::vector<Case> cases = {
        {40000, boot::kReadBytes, 40000 - 2048},
        {0x3C000, boot::kReadBytes, 0x3C000 - 2048},
        {2048 + 4, boot::kReadBytes, 4},
        {2048 + 3, boot::kReadBytes, 0},                  // less than one frame
        {2048, boot::kReadBytes, 0},                      // exactly the tail: nothing
        {40001, boot::kReadBytes, 37952},                 // a part-frame is not heard
        {2047, boot::kReadBytes, boot::kReadBytes - 44},  // wraps: plays on to the end
        {0, boot::kReadBytes, boot::kReadBytes - 44},
        {1000, 5000, 4956},
        {1000, 5003, 4956},
        {40000, 10000, 9956},  // a partition shorter than the data
        {40000, 44, 0},
        {40000, 10, 0},
    };
    for (const Case& c : cases) {
        Wav w;
        w.dataSize = c.dataSize;
        const boot::Played p = boot::playedBytes(w.header(), c.bytesRead);
        EXPECT_EQ(p.offset, 44u) << c.dataSize << " of " << c.bytesRead;
        EXPECT_EQ(p.length, c.length) << c.dataSize << " of " << c.bytesRead;
    }
}

TEST(BootLoader, PowerOnPlaysAcceptedSoundAndPrintsRefusals) {
    std::vector<uint8_t> partition = Wav{}.bytes();
    partition.resize(393216, 0xFF);
    const boot::PowerOn played = boot::powerOn(partition);
    EXPECT_EQ(played.printed, "");
    EXPECT_EQ(played.played.length, 40000u - 2048);

    // Only the first 0x40000 bytes are read: a wrapped count stops there.
    put32(partition, 40, 100);
    EXPECT_EQ(boot::powerOn(partition).played.length, boot::kReadBytes - 44);

    std::fill(partition.begin(), partition.end(), 0xFF);
    const boot::PowerOn erased = boot::powerOn(partition);
    EXPECT_EQ(erased.printed.rfind("WAV file format error\n", 0), 0u);
    EXPECT_EQ(erased.played.length, 0u);
}

// What the user is told, one sentence per fault; a boot-ready file has none.
TEST(BootLoader, NamesEveryReasonAFileDoesNotPlayAsMeant) {
    struct Case {
        const char* what;
        std::function<void(Wav&)> change;
        std::vector<std::string> problems;
    };
    const std::vector<Case> cases = {
        {"boot-ready", [](Wav&) {}, {}},
        {"largest boot-ready", [](Wav& w) { w.dataSize = 0x3C000; }, {}},
        {"44.1 kHz",
         [](Wav& w) { w.rate = 44100; },
         {"44,100 Hz: the console plays it at half speed"}},
        {"11 kHz",
         [](Wav& w) { w.rate = 11025; },
         {"11,025 Hz: the console plays it at double speed"}},
        {"48 kHz",
         [](Wav& w) { w.rate = 48000; },
         {"48,000 Hz: the console plays it at 0.46 times its speed"}},
        {"mono", [](Wav& w) { w.channels = 1; }, {"mono: plays at double speed"}},
        {"8-bit", [](Wav& w) { w.bits = 8; }, {"8-bit: plays as noise"}},
        {"too long",
         [](Wav& w) { w.dataSize = 612000; },
         {"data 612,000 bytes: the console refuses more than 245,760"}},
        {"ADPCM", [](Wav& w) { w.format = 2; }, {"format 2 is not PCM: the console refuses it"}},
        {"short",
         [](Wav& w) { w.dataSize = 1000; },
         {"data 1,000 bytes: under 2,048, the console plays on past its end"}},
        {"only the tail",
         [](Wav& w) { w.dataSize = 2048; },
         {"data 2,048 bytes: the console leaves the last 2,048 unheard, so nothing plays"}},
        {"mono 44.1 kHz 8-bit",
         [](Wav& w) { w.channels = 1, w.rate = 44100, w.bits = 8; },
         {"44,100 Hz: the console plays it at half speed", "mono: plays at double speed",
          "8-bit: plays as noise"}},
    };
    for (const Case& c : cases) {
        Wav w;
        c.change(w);
        EXPECT_EQ(boot::problems(w.header(), w.fileBytes()), c.problems) << c.what;
    }
    Wav cut;
    EXPECT_TRUE(has(boot::problems(cut.header(), 44 + 30000),
                    "the file ends 10,000 bytes before its data does: the console plays what "
                    "the partition held there before"));
}

// A file whose sound is not at byte 44 (a longer fmt chunk, a chunk before the
// data) is read with the same fixed header: its sound is said not to start there.
TEST(BootLoader, DataIsAlwaysTakenAtByte44WhateverChunksTheFileHas) {
    std::vector<uint8_t> withList = Wav{}.bytes();
    putId(withList, 36, "LIST");
    put32(withList, 40, 26);
    std::vector<uint8_t> longFmt = Wav{}.bytes();
    put32(longFmt, 16, 18);
    for (const auto& bytes : {withList, longFmt}) {
        const boot::Header h = boot::readHeader(bytes);
        EXPECT_TRUE(has(boot::problems(h, 100000),
                        "the sound does not start at byte 44: the console plays whatever is "
                        "there as sound, for as long as bytes 40 to 43 say"));
        EXPECT_EQ(boot::playedBytes(h, boot::kReadBytes).offset, 44u);
    }
    // Bytes 40 to 43 of the LIST chunk are taken as the data size: under 0x800, it wraps.
    EXPECT_EQ(boot::playedBytes(boot::readHeader(withList), boot::kReadBytes).length,
              boot::kReadBytes - 44);
    // Taken as a data size above the most the loader takes, they are refused as what
    // they are, not as a data chunk the file does not have there.
    put32(withList, 40, 0x746E6576);
    EXPECT_EQ(boot::refusals(boot::readHeader(withList)),
              std::vector<std::string>{"bytes 40 to 43 give a data size of 1,953,391,990: the "
                                       "console refuses more than 245,760"});
    EXPECT_TRUE(boot::refusals(boot::readHeader(Wav{}.bytes())).empty());
}

TEST(BootLoader, HeardSecondsCountOnlyTheFilesOwnPlayedBytes) {
    Wav w;  // 40,000 bytes: 37,952 heard
    EXPECT_DOUBLE_EQ(boot::heardSeconds(w.header(), w.fileBytes()), 37952.0 / 88200);
    w.dataSize = 0x3C000;  // the longest: 2.76 s
    EXPECT_NEAR(boot::heardSeconds(w.header(), w.fileBytes()), 2.763, 0.001);
    w.dataSize = 1000;  // wraps: the file's own 1,000 bytes, then what follows it
    EXPECT_DOUBLE_EQ(boot::heardSeconds(w.header(), w.fileBytes()), 1000.0 / 88200);
    w.dataSize = 40000;  // a file cut short: what follows is not its sound
    EXPECT_DOUBLE_EQ(boot::heardSeconds(w.header(), 44 + 8000), 8000.0 / 88200);
    w.channels = 1;  // mono plays at double speed: the same bytes, in half the time
    EXPECT_DOUBLE_EQ(boot::heardSeconds(w.header(), w.fileBytes()), 37952.0 / 88200);
}

TEST(BootLoader, AcceptedSoundNeedsTheRiffAndWaveIds) {
    std::vector<uint8_t> b = Wav{}.bytes();
    EXPECT_TRUE(boot::holdsAcceptedSound(boot::readHeader(b)));
    b[8] = 'w';
    EXPECT_FALSE(boot::holdsAcceptedSound(boot::readHeader(b)));
    b = Wav{}.bytes();
    b[0] = 'X';
    EXPECT_FALSE(boot::holdsAcceptedSound(boot::readHeader(b)));
    Wav adpcm;
    adpcm.format = 2;
    EXPECT_FALSE(boot::holdsAcceptedSound(adpcm.header()));
}

TEST(BootLoader, GroupsThousands) {
    EXPECT_EQ(boot::groupedNumber(0), "0");
    EXPECT_EQ(boot::groupedNumber(999), "999");
    EXPECT_EQ(boot::groupedNumber(1000), "1,000");
    EXPECT_EQ(boot::groupedNumber(245760), "245,760");
    EXPECT_EQ(boot::groupedNumber(4294967295u), "4,294,967,295");
}

}  // namespace
