/*
 * Gives the files tests scratch folders, whole-file reads and writes, hand-built container bytes,
 * a cap on file size and a loop that kills a saving process. InFolderTest builds on FolderTest:
 * set-up makes the folder and then enters it, and tear-down goes the other way round. put32 and
 * putDirectoryAndTrailer append to the caller's buffer, so its size before a call is the position
 * of what the call adds.
 */
#include "tests/files/files_test_support.h"

#include "runtime/program/spine.h"
#include "tests/support/run_process.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvane::filestest {

std::string makeFolder() {
    std::string made = testing::makeTempFolder("files");
    if (made.empty()) std::abort();
    return std::filesystem::canonical(made).string();
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    previous_ = limit.rlim_cur;
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without privileges.
    limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::abort();
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = previous_;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The handler comes back after the limit, so the low limit is never in force with the signal's
    // earlier action.
    std::signal(SIGXFSZ, previousHandler_);
}

void killWhileSaving(const std::function<void()>& save, const std::function<void()>& check,
                     int rounds) {
    std::srand(static_cast<unsigned>(::getpid()));
    for (int round = 0; round < rounds; ++round) {
        // Output still buffered at the fork would be copied into the child and could be printed
        // twice.
        std::fflush(nullptr);
        pid_t child = ::fork();
        if (child < 0) std::abort();
        if (child == 0) {
            // Quiet: the child's messages would only repeat.
            std::freopen("/dev/null", "w", stdout);
            save();
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(2000 + std::rand() % 20000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // The child has been reaped by now, so it can no longer change the files that check looks
        // at.
        check();
    }
}

void FolderTest::SetUp() {
    folder_ = makeFolder();
}

void FolderTest::TearDown() {
    testing::removeTree(folder_);
}

void InFolderTest::SetUp() {
    FolderTest::SetUp();
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    previous_ = here;
    ASSERT_EQ(::chdir(folder_.c_str()), 0);
}

void InFolderTest::TearDown() {
    EXPECT_EQ(::chdir(previous_.c_str()), 0);
    FolderTest::TearDown();
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void writeFile(const std::string& path, const Bytes& content) {
    writeFile(path, std::string(content.begin(), content.end()));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

Bytes literalStream(const std::string& content) {
    Bytes out;
    if (!content.empty()) {
        // A first byte above 17 announces a run of that many less 17 literals: 22 bytes of content
        // give 39, and 238 give 255, the most one byte holds.
        out.push_back(static_cast<unsigned char>(17 + content.size()));
        out.insert(out.end(), content.begin(), content.end());
    }
    out.push_back(0x11);
    out.push_back(0);
    out.push_back(0);
    return out;
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

void put32(Bytes& out, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    // Lowest byte first: 30 becomes 1E 00 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void putDirectoryAndTrailer(Bytes& out, const std::vector<RawEntry>& entries, int32_t d,
                            const char* magic) {
    for (const RawEntry& e : entries) {
        out.push_back(static_cast<unsigned char>(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        put32(out, e.position);
        put32(out, e.size);
    }
    // A name length of zero ends the entries, so an empty stored name cannot be told from the end.
    out.push_back(0);
    out.insert(out.end(), magic, magic + 3);
    put32(out, d);
}

}  // namespace korvane::filestest

// The unit tests link the whole runtime, whose entry names the application's
// main program; they have none of their own.
namespace korvane {
void applicationMain() {}
}  // namespace korvane
