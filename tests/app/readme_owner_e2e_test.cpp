// The README's commands for a console owner, run as written in the build tree they
// name: from the first make run to the sound the power-on plays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/e2e_support.h"

namespace wakejingle::e2e {
namespace {

namespace fs = std::filesystem;

std::string readText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The commands of the first sh block after the owner's heading, without their comments.
std::vector<std::string> ownerCommands(const std::string& readme) {
    std::vector<std::string> commands;
    const size_t owner = readme.find("**You own a console");
    if (owner == std::string::npos) return commands;
    const size_t open = readme.find("```sh\n", owner);
    const size_t close = readme.find("```", open + 6);
    if (open == std::string::npos || close == std::string::npos) return commands;
    std::istringstream block(readme.substr(open + 6, close - open - 6));
    for (std::string line; std::getline(block, line);) {
        const size_t comment = line.find(" #");
        if (comment != std::string::npos) line.erase(comment);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) commands.push_back(line);
    }
    return commands;
}

// Buttons for the second make run: down to the entry, X, close the message, leave.
std::string installScript(size_t index) {
    const size_t moved = 20 + index + 1;
    return "20 DOWN\n" + std::to_string(moved) + " -\n" + std::to_string(moved + 2) + " X\n" +
           std::to_string(moved + 3) + " -\n" + std::to_string(moved + 10) + " B\n" +
           std::to_string(moved + 11) + " -\n" + std::to_string(moved + 13) + " A\n" +
           std::to_string(moved + 14) + " -\n";
}

TEST(ReadmeOwnerPath, TheCommandsRunAsWrittenFromTheCardToThePowerOn) {
    if (!README_BUILD_TREE) GTEST_SKIP() << "runs only in the tree the README names, build/";
    if (::access("/usr/bin/sox", X_OK) != 0) GTEST_SKIP() << "needs sox to make an Ogg file";
    const std::string source = KORVANE_SOURCE_DIR;
    const std::vector<std::string> commands = ownerCommands(readText(source + "/README.md"));
    ASSERT_GE(commands.size(), 5u);
    const std::string card = source + "/build/sd";
    const std::string made = card + "/song_boot.wav";
    if (fs::exists(made)) GTEST_SKIP() << made << " is there already: left alone";

    const std::string base = korvane::testing::makeTempFolder("readme-owner");
    const std::string sounds = base + "/home/sounds";
    fs::create_directories(sounds);
    ASSERT_EQ(korvane::testing::runProcess(WAVGEN, {"--rate", "44100", "--seconds", "1.5", "--tune",
                                                    "melody", sounds + "/voice.wav"})
                  .exitStatus,
              0);
    ASSERT_EQ(
        korvane::testing::runProcess("/usr/bin/sox", {sounds + "/voice.wav", sounds + "/song.ogg"})
            .exitStatus,
        0);
    const std::string quit = base + "/quit.txt";
    std::ofstream(quit) << "20 A\n21 -\n";
    const std::string install = base + "/install.txt";

    korvane::testing::ProcessOptions options;
    options.workingDirectory = source;
    options.timeoutSeconds = 900;  // a make run may have a build to do first
    options.setEnv = {{"HOME", base + "/home"},    {"SDL_VIDEODRIVER", "dummy"},
                      {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", base + "/audio.raw"},
                      {"SDL_DISKAUDIODELAY", "0"}, {"GP2X_ROOT", base + "/gp2x"}};
    // Not a part of an outer make's job server.
    options.unsetEnv = {"MAKEFLAGS", "MFLAGS", "MAKELEVEL", "DISPLAY"};
    int runs = 0;
    std::string bootOutput, bootWords;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        std::string line = command;
        if (command == "make run") {
            if (runs++ == 0) {
                options.setEnv["GP2X_INPUT"] = quit;
            } else {
                const size_t index = listingOf(card).indexOf("song_boot.wav");
                std::ofstream(install) << installScript(index);
                options.setEnv["GP2X_INPUT"] = install;
            }
        }
        if (command == "make boot") line += " 2>" + base + "/boot-words.txt";
        const auto result = korvane::testing::runProcess("/bin/sh", {"-c", line}, options);
        // check's status is 1 when a file will not play as meant, as voice.wav will not.
        const bool checking = command.find("jinglefit check") != std::string::npos;
        EXPECT_TRUE(result.exitStatus == 0 || (checking && result.exitStatus == 1))
            << result.output;
        if (checking) {
            EXPECT_NE(result.output.find("voice.wav"), std::string::npos) << result.output;
        }
        if (command == "make boot") {
            bootOutput = result.output;
            bootWords = readText(base + "/boot-words.txt");
        }
    }
    EXPECT_EQ(runs, 2);

    // song_boot.wav is on the partition, and the power-on played it with nothing on its
    // standard output: the loader prints nothing for a sound it plays.
    const std::vector<uint8_t> song = readFile(made);
    const std::vector<uint8_t> partition = readFile(base + "/gp2x/dev/mtdblock/2.img");
    ASSERT_GT(song.size(), 44u + 2048u);
    EXPECT_TRUE(partition.size() >= song.size() &&
                std::equal(song.begin(), song.end(), partition.begin()));
    EXPECT_EQ(bootOutput, "");
    EXPECT_NE(bootWords.find("power-on: bytes 44 to"), std::string::npos) << bootWords;
    const std::vector<uint8_t> heard = readFile(base + "/audio.raw");
    const auto start = std::find_if(heard.begin(), heard.end(), [](uint8_t b) { return b != 0; });
    const size_t played = (song.size() - 44 - 2048) & ~size_t{3};
    const auto firstSound =
        std::find_if(song.begin() + 44, song.end(), [](uint8_t b) { return b; });
    const auto skipped = firstSound - (song.begin() + 44);
    ASSERT_GE(heard.end() - start, static_cast<std::ptrdiff_t>(played) - skipped);
    EXPECT_TRUE(
        std::equal(firstSound, song.begin() + 44 + static_cast<std::ptrdiff_t>(played), start))
        << "the recording holds every played sample";

    fs::remove(made);
    korvane::testing::removeTree(base);
}

}  // namespace
}  // namespace wakejingle::e2e
