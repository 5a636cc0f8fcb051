// jinglefit's tests' common ground: a folder of the test's own to run jinglefit in,
// sound files written with the sound file library, and what the boot loader plays of
// the files jinglefit makes.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "platform/vconsole/boot_loader.h"
#include "tests/files/files_test_support.h"
#include "tests/support/run_process.h"

namespace jinglefit_test {

namespace boot = korvane::vconsole::boot;
namespace fs = std::filesystem;
using korvane::testing::ProcessResult;
using Bytes = std::vector<unsigned char>;

constexpr size_t kMostHeardFrames = (boot::kMaxDataBytes - boot::kUnheardTailBytes) / 4;

class Jinglefit : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = korvane::testing::makeTempFolder("jinglefit");
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { korvane::testing::removeTree(folder_); }

    ProcessResult jinglefit(const std::vector<std::string>& arguments) const {
        korvane::testing::ProcessOptions options;
        options.workingDirectory = folder_;
        return korvane::testing::runProcess(JINGLEFIT, arguments, options);
    }
    // Runs a shell command line in the folder, with "$JINGLEFIT" naming the program.
    ProcessResult shell(const std::string& line) const {
        korvane::testing::ProcessOptions options;
        options.workingDirectory = folder_;
        options.setEnv = {{"JINGLEFIT", JINGLEFIT}};
        return korvane::testing::runProcess("/bin/sh", {"-c", line}, options);
    }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    std::set<std::string> filesInFolder() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string folder_;
};

// --- Sound files made with the sound file library, for make --------------------------

struct Source {
    int format;  // libsndfile major format | subtype
    int rate;
    int channels;
    double seconds;
    std::string suffix;
};

// A sine of 440 Hz on the left (and on a mono file's only channel), 660 Hz on the right.
constexpr double kLeftHz = 440, kRightHz = 660;

inline bool writeSines(const std::string& file, const Source& s, double amplitude = 0.5) {
    SF_INFO info{};
    info.samplerate = s.rate;
    info.channels = s.channels;
    info.format = s.format;
    if (!sf_format_check(&info)) return false;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return false;
    const auto frames = static_cast<size_t>(std::lround(s.seconds * s.rate));
    std::vector<float> samples;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / s.rate;
        samples.push_back(
            static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * kLeftHz * t)));
        if (s.channels == 2)
            samples.push_back(
                static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * kRightHz * t)));
    }
    const bool ok = sf_writef_float(f, samples.data(), static_cast<sf_count_t>(frames)) ==
                    static_cast<sf_count_t>(frames);
    return sf_close(f) == 0 && ok;
}

// What the boot loader plays of a file: the played bytes as left and right samples.
struct Heard {
    std::vector<int> left, right;
    bool tailSilent = false;  // the bytes after the played ones, to the file's end, are zero
    size_t fileBytes = 0;
};

inline Heard heardOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Heard h;
    h.fileBytes = bytes.size();
    const boot::Header header = boot::readHeader(bytes);
    const boot::Played played =
        boot::playedBytes(header, std::min<size_t>(bytes.size(), boot::kReadBytes));
    for (size_t i = played.offset; i + 3 < played.offset + played.length; i += 4) {
        h.left.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
        h.right.push_back(static_cast<int16_t>(bytes[i + 2] | bytes[i + 3] << 8));
    }
    const size_t end = played.offset + played.length;
    h.tailSilent =
        end <= bytes.size() && std::all_of(bytes.begin() + static_cast<long>(end), bytes.end(),
                                           [](unsigned char b) { return b == 0; });
    return h;
}

// A sine's frequency from its sign changes between two frames of the play rate.
inline double frequency(const std::vector<int>& v, size_t from, size_t to) {
    int crossings = 0, previous = 0;
    for (size_t i = from; i < to; ++i) {
        if ((v[i] > 0 && previous < 0) || (v[i] < 0 && previous > 0)) ++crossings;
        if (v[i] != 0) previous = v[i];
    }
    return crossings / 2.0 / (static_cast<double>(to - from) / boot::kPlayRate);
}

// The level of a stretch as its root mean square; a sine of amplitude A gives A / sqrt(2).
inline double rms(const std::vector<int>& v, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

inline int peak(const std::vector<int>& v, size_t from, size_t to) {
    int p = 0;
    for (size_t i = from; i < to; ++i) p = std::max(p, std::abs(v[i]));
    return p;
}

// The block check printed for one file: its first line and the indented lines after it.
inline std::string verdictOf(const std::string& output, const std::string& name) {
    const size_t start = output.find(name + ": ");
    if (start == std::string::npos) return "";
    size_t end = output.find('\n', start);
    while (end != std::string::npos && output.compare(end + 1, 2, "  ") == 0)
        end = output.find('\n', end + 1);
    return output.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

}  // namespace jinglefit_test
