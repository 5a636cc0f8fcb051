// Helpers of the files tests: temporary folders, whole files, hand-made containers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvane::filestest {

using Bytes = std::vector<unsigned char>;

// A fresh folder under the temporary folder, by its canonical path (so it
// compares equal to what getcwd reports there); removed by testing::removeTree.
std::string makeFolder();

void writeFile(const std::string& path, const std::string& content);
void writeFile(const std::string& path, const Bytes& content);
std::string readFile(const std::string& path);
// The file's bytes; none when it cannot be read.
Bytes readBytes(const std::string& path);
bool exists(const std::string& path);

// An LZO1X stream of literals only (n <= 238 bytes): how the simplest encoder
// writes content; lets a test lay out exact positions and sizes by hand.
Bytes literalStream(const std::string& content);
Bytes bytesOf(const std::string& text);

void put32(Bytes& out, int32_t value);

// A directory entry of a hand-made container.
struct RawEntry {
    std::string name;
    int32_t position;
    int32_t size;
};
// Appends the directory (entries, then the end mark) and the trailer with D.
void putDirectoryAndTrailer(Bytes& out, const std::vector<RawEntry>& entries, int32_t d,
                            const char* magic = "sbX");

// A full disk without root: while it lives, no file of this process grows past
// bytes (writes beyond fail with EFBIG instead of raising SIGXFSZ).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    unsigned long previous_;
    void (*previousHandler_)(int);
};

// Runs save (which saves over and over and never returns) in a child process,
// kills the child at a moment of chance, then calls check; rounds times.
void killWhileSaving(const std::function<void()>& save, const std::function<void()>& check,
                     int rounds);

// Runs stdout capture around f and returns what it printed.
template <class F>
std::string captured(F&& f);

}  // namespace korvane::filestest

#include <gtest/gtest.h>

namespace korvane::filestest {

// A test with a fresh folder of its own, removed with everything in it afterwards.
class FolderTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    std::string folder_;
};

// A FolderTest whose folder is the current directory while the test runs.
class InFolderTest : public FolderTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string previous_;
};

}  // namespace korvane::filestest

template <class F>
std::string korvane::filestest::captured(F&& f) {
    ::testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}
