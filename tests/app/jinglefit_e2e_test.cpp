// A user's whole way to a start-up sound: jinglefit makes a 48,000 Hz mono melody
// boot-ready, Wakejingle installs it with X, and at the virtual console's power-on the
// boot loader plays exactly its sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vconsole/boot_loader.h"
#include "tests/app/e2e_support.h"

namespace wakejingle::e2e {
namespace {

namespace boot = korvane::vconsole::boot;

TEST(MadeStartupSound, AJinglefitFileInstalledWithXIsWhatThePowerOnPlays) {
    Card card;
    const std::string source = card.base + "/melody.wav";  // beside the card, not on it
    auto r = korvane::testing::runProcess(
        WAVGEN, {"--rate", "48000", "--seconds", "4", "--tune", "melody", source});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    r = korvane::testing::runProcess(JINGLEFIT, {"make", source, card.path("startup.wav")});
    ASSERT_EQ(r.exitStatus, 0) << r.output;

    r = run(card, installOnlyFileScript(card));
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_TRUE(
        showsCentredText(readPng(card.shot("message")), "FA_bianco", 108, "WAV file copied-0"));

    const std::string recording = card.base + "/boot.raw";
    korvane::testing::ProcessOptions options;
    options.setEnv = {{"GP2X_ROOT", card.device},
                      {"SDL_AUDIODRIVER", "disk"},
                      {"SDL_DISKAUDIOFILE", recording},
                      {"SDL_DISKAUDIODELAY", "1"}};
    r = korvane::testing::runProcess(GP2X_POWERON, {}, options);
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(r.output.find("WAV file format error"), std::string::npos) << r.output;

    // The sound heard is the made file's sound, all of it: the 4 s melody cut to the
    // 2.76 s the loader plays, every byte in place, then silence.
    const std::vector<uint8_t> made = readFile(card.path("startup.wav"));
    const boot::Played played = boot::playedBytes(boot::readHeader(made), made.size());
    ASSERT_EQ(played.length, boot::kMaxDataBytes - boot::kUnheardTailBytes);
    const auto sound = made.begin() + static_cast<long>(played.offset);
    const auto soundEnd = sound + static_cast<long>(played.length);
    const std::vector<uint8_t> heard = readFile(recording);
    const auto loud = [](uint8_t b) { return b != 0; };
    // The melody starts from silence: align on the first sound of each.
    const long lead = std::find_if(sound, soundEnd, loud) - sound;
    const long firstHeard = std::find_if(heard.begin(), heard.end(), loud) - heard.begin();
    ASSERT_GE(firstHeard, lead) << "nothing was heard";
    const auto start = heard.begin() + (firstHeard - lead);
    ASSERT_GE(heard.end() - start, soundEnd - sound) << "the sound was cut short";
    EXPECT_TRUE(std::equal(sound, soundEnd, start));
    EXPECT_TRUE(
        std::all_of(start + (soundEnd - sound), heard.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace wakejingle::e2e
