// The real Wakejingle, run headless on the virtual console with scripted buttons:
// what it shows, plays and installs.
#include <dirent.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/e2e_support.h"
#include "tests/app/wav_bytes.h"

namespace wakejingle::e2e {
namespace {

namespace fs = std::filesystem;

// Builds an input script. Ticks count presented frames, so a button line held for
// one tick is seen by exactly one key scan of the main loop.
class Script {
  public:
    // The main screen is up well before this tick.
    explicit Script(uint64_t start = 20) : tick_(start) {}
    Script& press(const std::string& button) { return hold(button, 1); }
    // Held for `scans` key scans: the first sees it pressed, the others held.
    Script& hold(const std::string& button, uint64_t scans) {
        line(tick_, button);
        line(tick_ + scans, "-");
        tick_ += scans + 2;
        return *this;
    }
    Script& snap(const std::string& path) {
        line(tick_, "snap " + path);
        tick_ += 2;
        return *this;
    }
    Script& wait(uint64_t ticks) {
        tick_ += ticks;
        return *this;
    }
    // Leaves with A; the credits are shown at the next tick.
    Script& quit(const std::string& creditsShot = "") {
        press("A");
        // The pass that sees A presents its frame, then the credits present theirs.
        if (!creditsShot.empty()) line(tick_ - 1, "snap " + creditsShot);
        return *this;
    }
    const std::string& text() const { return text_; }

  private:
    void line(uint64_t tick, const std::string& action) {
        text_ += std::to_string(tick) + " " + action + "\n";
    }
    uint64_t tick_;
    std::string text_;
};

std::string counter(size_t selected, size_t count) {
    std::string s = std::to_string(selected);
    return std::string(s.size() < 3 ? 3 - s.size() : 0, ' ') + s + "/" + std::to_string(count - 1);
}

// The path line as drawn: brackets round the path, shortened above 45 characters.
std::string pathLine(std::string path) {
    if (path.back() != '/') path += '/';
    if (path.size() > 45) path = path.substr(0, 20) + ".." + path.substr(path.size() - 20);
    return "[" + path + "]";
}

// The bar's row: the one whose right end has the selection colour.
int barRow(const Picture& shot) {
    constexpr uint16_t kBar = (150 >> 3) << 11;
    for (int row = 0; row < 19; ++row) {
        if (shot.rgb565(305, 18 + 10 * row + 4) == kBar) return row;
    }
    return -1;
}

std::string rowName(const Listing& l, size_t i) {
    return l.entries[i].substr(0, 20);
}
std::string rowFont(const Listing& l, size_t i) {
    return i < l.dirCount ? "FA_bianco" : "FA_verde";
}

void expectCleanExit(const korvane::testing::ProcessResult& r) {
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_NE(r.output.find("shutdown\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("exit\n"), std::string::npos) << r.output;
}

// Holds the stick down until the selection reaches entry `index` from entry 0.
Script& selectEntry(Script& s, size_t index) {
    if (index > 0) s.hold("DOWN", index + 1);
    return s;
}

TEST(Wakejingle, FirstScreenMatchesTheReferenceAndACreditsEndTheRun) {
    // The card lies in memory (tmpfs), which lists "." and ".." first and then the
    // program folder, the only other folder: the listing has one order everywhere.
    // The path is longer than 45 characters, and its random part falls in the
    // middle that the path line leaves out, so the screen is the same every run.
    struct statfs fsInfo {};
    if (::statfs("/dev/shm", &fsInfo) != 0 || fsInfo.f_type != TMPFS_MAGIC) {
        GTEST_SKIP() << "needs /dev/shm on tmpfs for a listing in a known order";
    }
    Card card("the-reference-card", "/dev/shm/wakejingle-e2e-XXXXXX");
    card.wav("jingle.wav", {"--rate", "22050", "--seconds", "0.5"});
    Script s;
    s.snap(card.shot("first")).quit(card.shot("credits"));
    const auto result = run(card, s.text());
    expectCleanExit(result);

    const Picture shot = readPng(card.shot("first"));
    ASSERT_TRUE(shot.valid()) << result.output;
    if (std::getenv("WAKEJINGLE_UPDATE_REFERENCE") != nullptr) {
        // Deliberate changes of the screen: write the new reference, then review it.
        fs::copy_file(card.shot("first"), WAKEJINGLE_REFERENCE_SCREEN,
                      fs::copy_options::overwrite_existing);
    }
    const Picture reference = readPng(WAKEJINGLE_REFERENCE_SCREEN);
    ASSERT_TRUE(reference.valid());
    ASSERT_EQ(shot.width, reference.width);
    ASSERT_EQ(shot.height, reference.height);
    int differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (shot.rgb565(x, y) != reference.rgb565(x, y)) {
                if (differing++ == 0) firstX = x, firstY = y;
            }
        }
    }
    // The shot is kept by the card until the test ends; on a failure, look at both.
    EXPECT_EQ(differing, 0) << "first difference at (" << firstX << ", " << firstY
                            << "); the shot is " << card.shot("first");
    // The parts of the reference that matter, read back as text.
    EXPECT_TRUE(
        showsText(shot, "FA_bianco", 12, 0, "[/dev/shm/wakejingle-../the-reference-card/]"));
    EXPECT_TRUE(showsText(shot, "FA_verde", 10, 48, "jingle.wav"));
    EXPECT_TRUE(showsText(shot, "FA_verde", 136, 48, "  21"));
    EXPECT_TRUE(showsText(shot, "FA_giallo", 216, 224, "  0/3"));
    EXPECT_TRUE(showsText(shot, "FA_giallo", 262, 224, "vol[ 50]"));

    // The banner's first two lines, then the credits' fixed lines (the author,
    // address and thanks lines at y 30, 40 and 60 are ours to choose).
    EXPECT_NE(result.output.find("  Wakejingle  \n-------------------\n"), std::string::npos)
        << result.output;
    const Picture credits = readPng(card.shot("credits"));
    const struct {
        int y;
        const char* line;
    } creditLines[] = {
        {0, " Wakejingle v.1.01"},        {10, "------------------------"},
        {20, "Idea and programming by "}, {50, "------------------------"},
        {70, "------------------------"}, {80, "   Wrote with Korvane!  "},
    };
    for (const auto& c : creditLines)
        EXPECT_TRUE(showsText(credits, "FA_giallo", 0, c.y, c.line)) << c.line;
}

TEST(Wakejingle, AStickTapSeenByOneScanMovesNothingAndAHeldStickMoves) {
    Card card;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) card.wav(name, {"--seconds", "0.1"});
    Script s;
    s.snap(card.shot("before")).press("DOWN").snap(card.shot("tap"));
    s.hold("DOWN", 4).snap(card.shot("held"));  // pressed, then held for three scans
    s.hold("UP", 2).snap(card.shot("up"));
    s.quit();
    expectCleanExit(run(card, s.text()));

    const Picture before = readPng(card.shot("before"));
    const Picture tap = readPng(card.shot("tap"));
    ASSERT_TRUE(before.valid() && tap.valid());
    EXPECT_EQ(before.rgba, tap.rgba);
    EXPECT_TRUE(showsText(tap, "FA_giallo", 216, 224, "  0/5"));
    const Picture held = readPng(card.shot("held"));
    EXPECT_TRUE(showsText(held, "FA_giallo", 216, 224, "  3/5"));
    EXPECT_EQ(barRow(held), 3);
    EXPECT_TRUE(showsText(readPng(card.shot("up")), "FA_giallo", 216, 224, "  2/5"));
}

TEST(Wakejingle, StickWrapsAroundBothEnds) {
    Card card;
    card.wav("only.wav", {"--seconds", "0.1"});
    Script s;
    s.hold("UP", 2).snap(card.shot("last")).hold("DOWN", 2).snap(card.shot("first")).quit();
    expectCleanExit(run(card, s.text()));
    EXPECT_TRUE(showsText(readPng(card.shot("last")), "FA_giallo", 216, 224, "  3/3"));
    EXPECT_TRUE(showsText(readPng(card.shot("first")), "FA_giallo", 216, 224, "  0/3"));
}

TEST(Wakejingle, ShoulderButtonsWithFortyEntries) {
    Card card;
    for (int i = 0; i < 37; ++i)
        card.wav("tune" + std::to_string(100 + i) + ".wav", {"--seconds", "0.02"});
    const Listing l = listingOf(card.root);
    ASSERT_EQ(l.entries.size(), 40u);
    Script s;
    s.press("R").press("R").hold("UP", 7).snap(card.shot("at30"));  // 18, 36, then six rows up
    s.press("L").snap(card.shot("at12"));
    s.press("R").press("R").snap(card.shot("at39"));  // 12 + 18 = 30; 30 is not below 21, so 39
    s.quit();
    expectCleanExit(run(card, s.text()));

    const Picture at30 = readPng(card.shot("at30"));
    EXPECT_TRUE(showsText(at30, "FA_giallo", 216, 224, " 30/39"));
    EXPECT_EQ(barRow(at30), 18);
    EXPECT_TRUE(showsText(at30, rowFont(l, 12), 10, 18, rowName(l, 12)));
    EXPECT_TRUE(showsText(at30, rowFont(l, 30), 10, 198, rowName(l, 30)));
    EXPECT_TRUE(showsText(at30, "FA_giallo", 10, 224, l.entries[30]));

    const Picture at12 = readPng(card.shot("at12"));
    EXPECT_TRUE(showsText(at12, "FA_giallo", 216, 224, " 12/39"));
    EXPECT_EQ(barRow(at12), 12);
    EXPECT_TRUE(showsText(at12, rowFont(l, 0), 10, 18, rowName(l, 0)));
    EXPECT_TRUE(showsText(at12, rowFont(l, 18), 10, 198, rowName(l, 18)));

    const Picture at39 = readPng(card.shot("at39"));
    EXPECT_TRUE(showsText(at39, "FA_giallo", 216, 224, " 39/39"));
    EXPECT_TRUE(showsText(at39, rowFont(l, 39), 10, 198, rowName(l, 39)));
}

// A name of 25 characters: its first 20 in the list, all 25 in the status line. The
// file is too short for a header, so nothing else is drawn in its row.
TEST(Wakejingle, ALongNameIsCutInTheListAndWholeInTheStatusLine) {
    Card card;
    const std::string name = "abcdefghijklmnopqrstu.wav";
    ASSERT_EQ(name.size(), 25u);
    card.wav(name, {"--bytes", "40"});
    Script s;
    selectEntry(s, 3).snap(card.shot("long")).quit();
    expectCleanExit(run(card, s.text()));

    const Picture shot = readPng(card.shot("long"));
    const int y = 18 + 10 * 3;
    EXPECT_TRUE(showsText(shot, "FA_verde", 10, y, name.substr(0, 20)));
    EXPECT_TRUE(showsText(shot, "FA_verde", 130, y, "     "));  // characters 21 to 25
    EXPECT_TRUE(showsText(shot, "FA_giallo", 10, 224, name));
}

TEST(Wakejingle, BEntersAFolderAndDotListsItAgain) {
    Card card;
    card.folder("music");
    card.wav("music/one.wav", {"--seconds", "0.1"});
    card.wav("music/two.wav", {"--seconds", "0.1"});
    card.wav("top.wav", {"--seconds", "0.1"});
    const Listing top = listingOf(card.root);
    const Listing music = listingOf(card.path("music"));
    Script s;
    selectEntry(s, top.indexOf("music")).press("B").snap(card.shot("music"));
    selectEntry(s, music.indexOf(".")).press("B").snap(card.shot("dot"));
    selectEntry(s, music.indexOf("..")).press("B").snap(card.shot("back"));
    s.quit();
    expectCleanExit(run(card, s.text()));

    const std::string musicPath = fs::canonical(card.path("music")).string();
    const Picture inMusic = readPng(card.shot("music"));
    EXPECT_TRUE(showsText(inMusic, "FA_bianco", 12, 0, pathLine(musicPath)));
    EXPECT_TRUE(showsText(inMusic, "FA_giallo", 216, 224, "  0/3"));
    EXPECT_TRUE(showsText(inMusic, "FA_verde", 10,
                          18 + 10 * static_cast<int>(music.indexOf("one.wav")), "one.wav"));
    const Picture dot = readPng(card.shot("dot"));
    EXPECT_TRUE(showsText(dot, "FA_bianco", 12, 0, pathLine(musicPath)));
    EXPECT_TRUE(showsText(dot, "FA_giallo", 216, 224, "  0/3"));
    const Picture back = readPng(card.shot("back"));
    EXPECT_TRUE(showsText(back, "FA_bianco", 12, 0, pathLine(fs::canonical(card.root).string())));
    EXPECT_TRUE(
        showsText(back, "FA_giallo", 216, 224, "  0/" + std::to_string(top.entries.size() - 1)));
}

TEST(Wakejingle, BOnAFilePlaysItsSamples) {
    Card card;
    card.wav("tone.wav",
             {"--rate", "44100", "--channels", "2", "--seconds", "0.4", "--tune", "chime"});
    Script s;
    selectEntry(s, 3).press("B").wait(90).quit();
    expectCleanExit(run(card, s.text()));

    // The file's 16-bit samples after its 44-byte header; the mixer plays them at
    // the default volume, half of full: each sample times 64 / 128.
    const std::vector<uint8_t> file = readFile(card.path("tone.wav"));
    const std::vector<uint8_t> out = readFile(card.audio());
    ASSERT_GT(file.size(), 44u);
    auto sample = [](const std::vector<uint8_t>& b, size_t i) {
        return static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    };
    std::vector<int> expected;
    for (size_t i = 0; 44 + 2 * i + 1 < file.size(); ++i) {
        const int16_t v = static_cast<int16_t>(file[44 + 2 * i] | (file[44 + 2 * i + 1] << 8));
        expected.push_back(v * 64 / 128);
    }
    const size_t firstSound = static_cast<size_t>(
        std::find_if(expected.begin(), expected.end(), [](int v) { return v != 0; }) -
        expected.begin());
    ASSERT_LT(firstSound, expected.size());
    size_t start = 0;
    const size_t outSamples = out.size() / 2;
    while (start < outSamples && sample(out, start) == 0) ++start;
    ASSERT_LT(start, outSamples) << "the audio output holds only silence";
    ASSERT_GE(outSamples - start, expected.size() - firstSound) << "the sound was cut short";
    int mismatches = 0;
    for (size_t i = firstSound; i < expected.size(); ++i) {
        if (std::abs(sample(out, start + i - firstSound) - expected[i]) > 1) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
}

// B while the sound still plays replaces it in its slot: the old one stops where the
// new one starts, and from there the output is the new one alone.
TEST(Wakejingle, BAgainWhileTheSoundPlaysStartsItOverAlone) {
    Card card;
    // Long enough to be still playing three frames later, though the test's audio
    // output runs faster than real time.
    card.wav("long.wav",
             {"--rate", "44100", "--channels", "2", "--seconds", "30", "--tune", "rise"});
    Script s;
    selectEntry(s, 3).press("B").press("B").wait(90).quit();
    expectCleanExit(run(card, s.text()));

    // The samples from the first sound on; the file's at the default volume, half of full.
    auto fromFirstSound = [](const std::vector<uint8_t>& b, size_t from, int scale) {
        std::vector<int> v;
        for (size_t i = from; i + 1 < b.size(); i += 2)
            v.push_back(static_cast<int16_t>(b[i] | (b[i + 1] << 8)) * scale / 128);
        v.erase(v.begin(), std::find_if(v.begin(), v.end(), [](int x) { return x != 0; }));
        return v;
    };
    const std::vector<int> out = fromFirstSound(readFile(card.audio()), 0, 128);
    const std::vector<int> sound = fromFirstSound(readFile(card.path("long.wav")), 44, 64);
    ASSERT_GT(sound.size(), 4096u);
    auto matchesAt = [&](size_t at, size_t count) {
        if (at + count > out.size()) return false;
        for (size_t i = 0; i < count; ++i)
            if (std::abs(out[at + i] - sound[i]) > 1) return false;
        return true;
    };
    ASSERT_TRUE(matchesAt(0, 4096)) << "the first play was not heard";
    size_t again = 1;
    while (again < sound.size() && !matchesAt(again, 4096)) ++again;
    ASSERT_LT(again, sound.size()) << "the sound did not start over while it played";
    // The run may end before the second play does; what was heard of it is it alone,
    // and once it has ended, nothing is.
    const size_t heardAgain = std::min(sound.size(), out.size() - again);
    EXPECT_GE(heardAgain, 44100u) << "half a second of the second play at least";
    EXPECT_TRUE(matchesAt(again, heardAgain)) << "the second play was not heard alone";
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(again + heardAgain), out.end(),
                            [](int v) { return v == 0; }))
        << "the first play went on after the second";
}

// The compressed demo format is one the sound library decodes: the jingle is heard,
// within the format's small quantisation error of the same jingle as PCM.
TEST(Wakejingle, AnImaAdpcmFilePlaysAsItsJingle) {
    Card card;
    const std::vector<std::string> jingle = {"--rate",    "44100", "--channels", "2",
                                             "--seconds", "0.4",   "--tune",     "chime"};
    std::vector<std::string> adpcm = jingle;
    adpcm.insert(adpcm.end(), {"--tag", "17"});
    card.wav("tone.wav", adpcm);
    card.folder("reference");
    card.wav("reference/pcm.wav", jingle);
    const Listing listing = listingOf(card.root);
    Script s;
    selectEntry(s, listing.indexOf("tone.wav")).press("B").wait(90).quit();
    expectCleanExit(run(card, s.text()));

    auto samplesOf = [](const std::vector<uint8_t>& b, size_t from) {
        std::vector<int> v;
        for (size_t i = from; i + 1 < b.size(); i += 2)
            v.push_back(static_cast<int16_t>(b[i] | (b[i + 1] << 8)));
        return v;
    };
    const std::vector<int> out = samplesOf(readFile(card.audio()), 0);
    std::vector<int> expected = samplesOf(readFile(card.path("reference/pcm.wav")), 44);
    for (int& v : expected) v = v * 64 / 128;  // the default volume, half of full
    const auto firstSound = [](const std::vector<int>& v) {
        return static_cast<size_t>(std::find_if(v.begin(), v.end(), [](int x) { return x != 0; }) -
                                   v.begin());
    };
    const size_t start = firstSound(out), first = firstSound(expected);
    ASSERT_LT(first, expected.size());
    ASSERT_LT(start, out.size()) << "the audio output holds only silence";
    ASSERT_GE(out.size() - start, expected.size() - first) << "the sound was cut short";
    long error = 0, peak = 0;
    for (size_t i = first; i < expected.size(); ++i) {
        error += std::abs(out[start + i - first] - expected[i]);
        peak = std::max<long>(peak, std::abs(expected[i]));
    }
    const long meanError = error / static_cast<long>(expected.size() - first);
    EXPECT_LT(meanError, peak / 50) << "mean error " << meanError << " against a peak of " << peak;
}

// The demo card's 8000 Hz jingle plays for its own 1.2 seconds at its own pitch:
// its four notes (523 to 1047 Hz, 0.3 s each) make about 1808 sign changes.
// Doubling alone took it to 32000 Hz, played as 44100: 0.87 s, 5.5 semitones high.
TEST(Wakejingle, AnEightKilohertzJinglePlaysForItsLengthAtItsPitch) {
    Card card;
    card.wav("boot_rise_8k.wav",
             {"--rate", "8000", "--bits", "8", "--seconds", "1.2", "--tune", "rise"});
    Script s;
    selectEntry(s, listingOf(card.root).indexOf("boot_rise_8k.wav")).press("B").wait(150).quit();
    expectCleanExit(run(card, s.text()));

    const std::vector<uint8_t> out = readFile(card.audio());
    std::vector<int> left;
    for (size_t i = 0; i + 3 < out.size(); i += 4)
        left.push_back(static_cast<int16_t>(out[i] | (out[i + 1] << 8)));
    const auto loud = [](int v) { return v != 0; };
    const auto first = std::find_if(left.begin(), left.end(), loud);
    ASSERT_NE(first, left.end()) << "the audio output holds only silence";
    const auto last = std::find_if(left.rbegin(), left.rend(), loud).base();
    int crossings = 0, previous = 0;
    for (auto it = first; it != last; ++it) {
        if ((*it > 0 && previous < 0) || (*it < 0 && previous > 0)) ++crossings;
        if (*it != 0) previous = *it;
    }
    const double seconds = static_cast<double>(last - first) / 44100;
    EXPECT_NEAR(seconds, 1.2, 0.01);
    EXPECT_NEAR(crossings, 1808, 20);
}

TEST(Wakejingle, VolumeHeldUpReaches100AndDownReaches0) {
    Card card;
    Script s;
    s.hold("VOLUP", 60).snap(card.shot("up")).hold("VOLDOWN", 110).snap(card.shot("down")).quit();
    expectCleanExit(run(card, s.text()));
    EXPECT_TRUE(showsText(readPng(card.shot("up")), "FA_giallo", 262, 224, "vol[100]"));
    EXPECT_TRUE(showsText(readPng(card.shot("down")), "FA_giallo", 262, 224, "vol[  0]"));
}

// Both volume buttons together are the runtime's quit combination, which the
// program switches off: held together they raise and lower the volume in each pass.
TEST(Wakejingle, BothVolumeButtonsHeldKeepTheVolumeAndTheProgramRunning) {
    Card card;
    Script s;
    s.hold("VOLUP+VOLDOWN", 30).snap(card.shot("both")).quit(card.shot("credits"));
    const auto result = run(card, s.text());
    expectCleanExit(result);
    const Picture both = readPng(card.shot("both"));
    ASSERT_TRUE(both.valid()) << "the program ended while both were held\n" << result.output;
    EXPECT_TRUE(showsText(both, "FA_giallo", 262, 224, "vol[ 50]"));
    EXPECT_TRUE(showsText(readPng(card.shot("credits")), "FA_giallo", 0, 0, " Wakejingle v.1.01"));
}

TEST(Wakejingle, XInstallsTheFileOnTheStartupSoundPartition) {
    Card card;
    card.wav("pick.wav", {"--rate", "22050", "--seconds", "1.0", "--tune", "fall"});
    Script s;
    selectEntry(s, 3)
        .press("X")
        .wait(5)
        .snap(card.shot("message"))
        .press("B")
        .snap(card.shot("after"))
        .quit();
    expectCleanExit(run(card, s.text()));

    const Picture message = readPng(card.shot("message"));
    EXPECT_TRUE(showsText(message, "FA_bianco", 72, 96, "Execute"));
    EXPECT_TRUE(showsCentredText(message, "FA_bianco", 108, "WAV file copied-0"));
    EXPECT_TRUE(showsCentredText(message, "FA_bianco", 124, "Press B to continue"));
    EXPECT_TRUE(showsText(readPng(card.shot("after")), "FA_giallo", 10, 224, "pick.wav"));

    const std::vector<uint8_t> file = readFile(card.path("pick.wav"));
    const std::vector<uint8_t> image = readFile(card.flashImage());
    ASSERT_EQ(image.size(), 393216u);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), image.begin()));
    EXPECT_EQ(image[file.size()], 0xFF);  // the rest of the partition is untouched
}

TEST(Wakejingle, AFileLargerThanThePartitionIsRefusedAndOneOfItsSizeInstalls) {
    constexpr size_t kPartition = 393216;
    Card card;
    card.wav("huge.wav", {"--rate", "44100", "--bytes", std::to_string(kPartition + 1)});
    card.wav("full.wav", {"--rate", "22050", "--bytes", std::to_string(kPartition)});
    // A partition holding an earlier sound, which the refused file must not touch.
    std::vector<uint8_t> before(kPartition);
    for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
    fs::create_directories(card.device + "/dev/mtdblock");
    std::ofstream(card.flashImage(), std::ios::binary)
        .write(reinterpret_cast<const char*>(before.data()),
               static_cast<std::streamsize>(before.size()));
    const Listing listing = listingOf(card.root);
    std::string said;
    const auto install = [&](const std::string& name) {
        Script s;
        selectEntry(s, listing.indexOf(name))
            .press("X")
            .wait(5)
            .snap(card.shot(name))
            .press("B")
            .quit();
        const auto result = run(card, s.text());
        expectCleanExit(result);
        said = result.output;
        return readPng(card.shot(name));
    };

    // Refused before dd: the status a failed copy gives, the partition as it was, and
    // the terminal says so.
    const Picture refused = install("huge.wav");
    EXPECT_TRUE(showsText(refused, "FA_bianco", 72, 96, "Execute"));
    EXPECT_TRUE(showsCentredText(refused, "FA_bianco", 108, "WAV file copied-256"));
    EXPECT_EQ(readFile(card.flashImage()), before);
    EXPECT_NE(said.find("huge.wav: not installed: its 393,217 bytes do not fit the start-up "
                        "sound partition's 393,216; the partition is unchanged\n"),
              std::string::npos)
        << said;

    // A file of exactly the partition's length fills it.
    EXPECT_TRUE(showsCentredText(install("full.wav"), "FA_bianco", 108, "WAV file copied-0"));
    const std::vector<uint8_t> full = readFile(card.path("full.wav"));
    ASSERT_EQ(full.size(), kPartition);
    EXPECT_EQ(readFile(card.flashImage()), full);
}

// The screen shows "copied-0" for any file that was copied; the terminal says whether
// the console's boot loader plays it as meant, and if not, why and what to do.
TEST(Wakejingle, AnInstallSaysOnTheTerminalWhetherThePowerOnPlaysItAsMeant) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> lines;
    } cases[] = {
        {"ready.wav",
         {"--rate", "22050", "--channels", "2", "--seconds", "0.5"},
         {"ready.wav: installed; the console plays it as meant at power-on, 0.48 s\n"}},
        {"mono44.wav",
         {"--rate", "44100", "--channels", "1", "--seconds", "0.5"},
         {"mono44.wav: installed, but the console will not play it as meant at power-on:\n"
          "  - 44,100 Hz: the console plays it at half speed\n"
          "  - mono: plays at double speed\n",
          "  jinglefit make turns a sound into one the console plays as meant "
          "(docs/boot-sound.md)\n"}},
        {"adpcm.wav",
         {"--tag", "17", "--seconds", "0.5"},
         {"adpcm.wav: installed, but the console will not play it as meant at power-on:\n"
          "  - format 17 is not PCM: the console refuses it\n",
          "  nothing will sound\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Card card;
        card.wav(c.name, c.options);
        const auto result = run(card, installOnlyFileScript(card));
        expectCleanExit(result);
        EXPECT_TRUE(
            showsCentredText(readPng(card.shot("message")), "FA_bianco", 108, "WAV file copied-0"));
        for (const std::string& line : c.lines)
            EXPECT_NE(result.output.find(line), std::string::npos) << result.output;
    }
}

TEST(Wakejingle, AnyFileNameIsCopiedAsThatOneFileAndNothingElseRuns) {
    const std::string nasty =
        "-x $(touch pwned1) `touch pwned2`; touch pwned3 'q' \"d\" & $HOME.wav";
    Card card;
    card.wav(nasty, {"--rate", "8000", "--bits", "8", "--seconds", "0.3"});
    Script s;
    selectEntry(s, 3).press("X").wait(5).snap(card.shot("message")).press("B").quit();
    expectCleanExit(run(card, s.text()));

    EXPECT_TRUE(
        showsCentredText(readPng(card.shot("message")), "FA_bianco", 108, "WAV file copied-0"));
    const std::vector<uint8_t> file = readFile(card.path(nasty));
    const std::vector<uint8_t> image = readFile(card.flashImage());
    ASSERT_GT(file.size(), 44u);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), image.begin()));
    for (const auto& entry : fs::recursive_directory_iterator(card.base)) {
        EXPECT_EQ(entry.path().filename().string().rfind("pwned", 0), std::string::npos)
            << entry.path();
    }
}

TEST(Wakejingle, HelpScreenShowsTheKeysAndBClosesIt) {
    Card card;
    Script s;
    s.snap(card.shot("main"))
        .press("Y")
        .wait(3)
        .snap(card.shot("help"))
        .press("B")
        .snap(card.shot("closed"));
    s.quit();
    expectCleanExit(run(card, s.text()));

    const Picture help = readPng(card.shot("help"));
    EXPECT_TRUE(showsText(help, "FA_bianco", 30, 8, "Keys Info"));
    EXPECT_TRUE(
        showsText(help, "FA_bianco", 31, 30, "GP2X startup sound.Listens,view and finally"));
    // Every fixed line, word for word: the about lines centred (y 20 … 70, the
    // address at y 60 is ours to choose), the key lines at x 38 (y 80 … 170).
    const struct {
        int y;
        const char* line;
    } centred[] = {
        {20, "Wakejingle allows to easily change the"},
        {30, "GP2X startup sound.Listens,view and finally"},
        {40, "selects your preferred wav sound."},
        {50, "For Questions please email me at:"},
        {70, "-------------------------------------------"},
        {204, "Press B to continue"},
    };
    for (const auto& c : centred)
        EXPECT_TRUE(showsCentredText(help, "FA_bianco", c.y, c.line)) << c.line;
    const char* keyLines[] = {
        "        Joy Up: Cursor up 1 row",
        "      Joy Down: Cursor down 1 row",
        " Left Shoulder: Cursor up 18 rows",
        "Right Shoulder: Cursor down 18 rows",
        "      A button: Exit to GP2X menu",
        "      B button: Play .WAV or change dir",
        "      X button: Copy .WAV in startup dir",
        "     Volume Up: Volume Up",
        "   Volume Down: Volume down",
        "      Y button: This help :-)",
    };
    for (int k = 0; k < 10; ++k)
        EXPECT_TRUE(showsText(help, "FA_bianco", 38, 80 + 10 * k, keyLines[k])) << keyLines[k];
    EXPECT_EQ(readPng(card.shot("closed")).rgba, readPng(card.shot("main")).rgba);
}

// Y pressed with B held: B already down counts as the confirming press, so the help
// closes as soon as B is released, with no second press. (B first enters ".", which
// lists the same folder again.)
TEST(Wakejingle, HelpOpenedWithBHeldClosesWhenBIsReleased) {
    Card card;
    // Written out: the snapshot of the help falls inside the hold, while the help
    // waits on the buttons.
    std::string script;
    for (const std::string& line :
         {"20 snap " + card.shot("main"), std::string("22 B+Y"), "28 snap " + card.shot("help"),
          std::string("32 -"), "36 snap " + card.shot("released"), std::string("38 A"),
          std::string("39 -")})
        script += line + "\n";
    expectCleanExit(run(card, script));
    EXPECT_TRUE(showsText(readPng(card.shot("help")), "FA_bianco", 30, 8, "Keys Info"));
    const Picture released = readPng(card.shot("released"));
    ASSERT_TRUE(released.valid());
    EXPECT_EQ(released.rgba, readPng(card.shot("main")).rgba);
}

// B on a file whose header the sound library would divide by zero with (IMA ADPCM,
// block align 0) plays nothing and the program goes on; the next file plays.
TEST(Wakejingle, BOnAMalformedWavPlaysNothingAndTheProgramGoesOn) {
    Card card;
    card.wav("bad.wav", {"--tag", "17", "--seconds", "0.1"});
    {
        std::fstream bad(card.path("bad.wav"), std::ios::in | std::ios::out | std::ios::binary);
        bad.seekp(32);  // the format chunk's block align
        bad.write("\0\0", 2);
    }
    card.wav("good.wav", {"--seconds", "0.2"});
    const Listing l = listingOf(card.root);
    Script s;
    const size_t bad = l.indexOf("bad.wav"), good = l.indexOf("good.wav");
    selectEntry(s, bad).press("B").wait(30).snap(card.shot("after"));
    s.hold(good > bad ? "DOWN" : "UP", (good > bad ? good - bad : bad - good) + 1);
    s.press("B").wait(60).quit();
    const auto result = run(card, s.text());
    expectCleanExit(result);
    EXPECT_TRUE(readPng(card.shot("after")).valid()) << result.output;
    const std::vector<uint8_t> out = readFile(card.audio());
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](uint8_t b) { return b != 0; }))
        << "the good file was heard";
}

// A file the sound library does not play (24-bit samples at 48 kHz) plays nothing, as
// before, and the terminal says why.
TEST(Wakejingle, BOnAFileTheSoundLibraryRefusesSaysWhyOnTheTerminal) {
    Card card;
    std::vector<uint8_t> deep(44 + 48000 * 6 / 10, 0x11);
    const std::vector<uint8_t> header = [] {
        testing::Wav w;
        w.bits = 24;
        w.rate = 48000;
        w.dataSize = 48000 * 6 / 10;
        return w.header();
    }();
    std::copy(header.begin(), header.end(), deep.begin());
    std::ofstream(card.path("deep.wav"), std::ios::binary)
        .write(reinterpret_cast<const char*>(deep.data()),
               static_cast<std::streamsize>(deep.size()));
    Script s;
    selectEntry(s, 3).press("B").wait(10).quit();
    const auto result = run(card, s.text());
    expectCleanExit(result);
    EXPECT_NE(result.output.find("can't play sound deep.wav: 24-bit samples: only 8- and 16-bit "
                                 "PCM plays\n"),
              std::string::npos)
        << result.output;
    const std::vector<uint8_t> out = readFile(card.audio());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));
}

TEST(Wakejingle, AShortWavFileAndAnUnreadableFolderDoNotEndTheProgram) {
    Card card;
    card.wav("short.wav", {"--bytes", "40"});
    card.folder("locked");
    card.wav("locked/inside.wav", {"--seconds", "0.1"});
    fs::permissions(card.path("locked"),
                    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    std::vector<std::string> wrapper;
    if (::geteuid() == 0) {
        // Root reads any folder; the program runs without that power.
        wrapper = {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"};
        if (::access(wrapper[0].c_str(), X_OK) != 0)
            GTEST_SKIP() << "needs setpriv to run without root's powers";
    }
    const Listing l = listingOf(card.root);
    Script s;
    s.snap(card.shot("start"));
    selectEntry(s, l.indexOf("locked"))
        .press("B")
        .snap(card.shot("refused"))
        .quit(card.shot("credits"));
    const auto result = run(card, s.text(), 120, wrapper);
    expectCleanExit(result);

    const Picture start = readPng(card.shot("start"));
    ASSERT_TRUE(start.valid()) << "the program ended before its first screen\n" << result.output;
    const int shortRow = static_cast<int>(l.indexOf("short.wav"));
    EXPECT_TRUE(showsText(start, "FA_verde", 10, 18 + 10 * shortRow, "short.wav"));
    const Picture refused = readPng(card.shot("refused"));
    ASSERT_TRUE(refused.valid()) << "the program ended when entering the folder\n" << result.output;
    EXPECT_TRUE(
        showsText(refused, "FA_bianco", 12, 0, pathLine(fs::canonical(card.root).string())));
    EXPECT_TRUE(showsText(refused, "FA_giallo", 216, 224, counter(0, l.entries.size())));
    EXPECT_TRUE(showsText(readPng(card.shot("credits")), "FA_giallo", 0, 0, " Wakejingle v.1.01"));
}

}  // namespace
}  // namespace wakejingle::e2e
