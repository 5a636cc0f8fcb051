// The channel formats, CHANREADLINE and the whole-file commands.
#include "runtime/files/channels.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/files/files_test_support.h"

namespace korvane {
namespace {

using filestest::captured;

class Channels : public filestest::FolderTest {
  protected:
    void TearDown() override {
        closeAllChannels();
        FolderTest::TearDown();
    }
};

TEST_F(Channels, ReadsWavHeaderFieldsUnsigned) {
    filestest::writeFile(path("a.wav"), std::string("RIFF\x01\x00\xff\xff\xff\xff\xff", 11));
    ASSERT_EQ(OPENCHANNEL(1, path("a.wav").c_str(), 1), 1.0);
    double v = -1;
    CHANREADU32(1, v);
    EXPECT_EQ(v, 1179011410.0);
    CHANREADU16(1, v);
    EXPECT_EQ(v, 1.0);
    CHANREADU32(1, v);
    EXPECT_EQ(v, 4294967295.0);
    EXPECT_EQ(CHANNELEND(1), 0.0);
    CHANREADU8(1, v);
    EXPECT_EQ(v, 255.0);
    EXPECT_EQ(CHANNELEND(1), 1.0);
}

TEST_F(Channels, WriteFormats) {
    struct Case {
        void (*write)(double, double);
        double value;
        std::string bytes;
    } cases[] = {
        {CHANWRITEU32, 70000, std::string("\x70\x11\x01\x00", 4)},
        {CHANWRITEU32, -5, std::string(4, '\0')},
        {CHANWRITEU32, 4294967295.0, "\xff\xff\xff\xff"},
        {CHANWRITEU32, 1e12, "\xff\xff\xff\xff"},
        {CHANWRITEU8, 300, "\x2c"},
        {CHANWRITEU8, 255.9, "\xff"},
        {CHANWRITEU16, 65537, std::string("\x01\x00", 2)},
        {CHANWRITEF64, 1.0, std::string("\x00\x00\xf0\x3f\x00\x00\x00\x00", 8)},
        {CHANWRITEF64, -2.5, std::string("\x00\x00\x04\xc0\x00\x00\x00\x00", 8)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(OPENCHANNEL(7, path("out.bin").c_str(), 0), 1.0);
        EXPECT_EQ(CHANNELEND(7), 1.0);  // a write channel is always at its end
        c.write(7, c.value);
        CLOSECHANNEL(7);
        EXPECT_EQ(filestest::readFile(path("out.bin")), c.bytes) << c.value;
    }
}

TEST_F(Channels, DoublesAndTextsRoundTrip) {
    ASSERT_EQ(OPENCHANNEL(0, path("rt.bin").c_str(), 0), 1.0);
    CHANWRITEF64(0, 1.0);
    CHANWRITEF64(0, 3.141592653589793);
    CHANWRITETEXT(0, "");
    CHANWRITETEXT(0, "ab");
    CHANWRITELINE(0, "line");
    CHANWRITELINE(0, "-12.5");
    CLOSECHANNEL(0);
    EXPECT_EQ(filestest::readFile(path("rt.bin")).substr(16), "abline\r\n-12.5\r\n");

    ASSERT_EQ(OPENCHANNEL(0, path("rt.bin").c_str(), 1), 1.0);
    double v = 0;
    CHANREADF64(0, v);
    EXPECT_EQ(v, 1.0);
    CHANREADF64(0, v);
    EXPECT_EQ(v, 3.141592653589793);
    RString t;
    CHANREADBYTES(0, t, 2);
    EXPECT_STREQ(t.c_text(), "ab");
    CHANREADBYTES(0, t, 0);  // reads nothing
    EXPECT_STREQ(t.c_text(), "");
    CHANREADLINE(0, t);
    EXPECT_STREQ(t.c_text(), "line");
    CHANREADNUMBER(0, v);
    EXPECT_EQ(v, -12.5);
    EXPECT_EQ(CHANNELEND(0), 1.0);
}

TEST_F(Channels, ReadLinePieces) {
    std::string longLine(1500, 'x');
    for (size_t i = 0; i < longLine.size(); ++i) longLine[i] = static_cast<char>('a' + i % 26);
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    } cases[] = {
        {"ab\r\ncd", {"ab", "cd"}},
        {"ab\n\ncd\n", {"ab", "", "cd"}},
        {"a\rb\r\n", {"a\rb"}},
        {longLine + "\n", {longLine.substr(0, 1024), longLine.substr(1024)}},
        {std::string(1024, 'k') + "\r\nz", {std::string(1024, 'k'), "", "z"}},
        {std::string(64, 'e'), {std::string(64, 'e')}},  // ends exactly at a piece
        {std::string(128, 'f') + "\n", {std::string(128, 'f')}},
        {std::string("n\0ul\nnext\n", 10), {"n", "next"}},  // a zero byte ends the text
    };
    for (const Case& c : cases) {
        filestest::writeFile(path("lines.txt"), c.content);
        ASSERT_EQ(OPENCHANNEL(2, path("lines.txt").c_str(), 1), 1.0);
        for (const std::string& expected : c.lines) {
            EXPECT_EQ(CHANNELEND(2), 0.0);
            RString t;
            CHANREADLINE(2, t);
            EXPECT_EQ(std::string(t.c_text(), static_cast<size_t>(t.length())), expected)
                << c.content.substr(0, 20);
        }
        EXPECT_EQ(CHANNELEND(2), 1.0) << c.content.substr(0, 20);
    }
}

TEST_F(Channels, LinesMixWithTypedReads) {
    filestest::writeFile(path("mix.txt"), "hello\r\nWORLD");
    ASSERT_EQ(OPENCHANNEL(3, path("mix.txt").c_str(), 1), 1.0);
    RString t;
    CHANREADLINE(3, t);
    double b = 0;
    CHANREADU8(3, b);  // the rest of the piece is left for later reads
    EXPECT_EQ(b, 'W');
    CHANREADBYTES(3, t, 4);
    EXPECT_STREQ(t.c_text(), "ORLD");
    EXPECT_EQ(CHANNELEND(3), 1.0);
}

// Reads that straddle the channel's 4 KB read-ahead: a long whose bytes lie on
// both sides, a byte run longer than the read-ahead, lines across its end.
TEST_F(Channels, ReadsAcrossTheReadAhead) {
    std::string data(12000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(1 + i % 251);
    filestest::writeFile(path("big.bin"), data);
    ASSERT_EQ(OPENCHANNEL(5, path("big.bin").c_str(), 1), 1.0);
    double v = 0;
    for (int i = 0; i < 4094; ++i) CHANREADU8(5, v);
    EXPECT_EQ(v, static_cast<unsigned char>(data[4093]));
    CHANREADU32(5, v);  // bytes 4094..4097
    EXPECT_EQ(v, static_cast<unsigned char>(data[4094]) |
                     static_cast<unsigned char>(data[4095]) << 8 |
                     static_cast<unsigned char>(data[4096]) << 16 |
                     static_cast<unsigned char>(data[4097]) << 24);
    RString t;
    CHANREADBYTES(5, t, 7000);  // bytes 4098..11097
    EXPECT_EQ(std::string(t.c_text(), static_cast<size_t>(t.length())), data.substr(4098, 7000));
    CHANREADU16(5, v);
    EXPECT_EQ(v, static_cast<unsigned char>(data[11098]) | static_cast<unsigned char>(data[11099])
                                                               << 8);
    CHANREADBYTES(5, t, 900);
    EXPECT_EQ(CHANNELEND(5), 1.0);

    std::string text;
    std::vector<std::string> lines;
    for (int i = 0; text.size() < 9000; ++i) {
        lines.push_back(std::string(97 + i % 13, static_cast<char>('a' + i % 26)));
        text += lines.back() + (i % 2 ? "\r\n" : "\n");
    }
    filestest::writeFile(path("lines.txt"), text + "#");
    ASSERT_EQ(OPENCHANNEL(6, path("lines.txt").c_str(), 1), 1.0);
    for (const std::string& expected : lines) {
        CHANREADLINE(6, t);
        ASSERT_EQ(std::string(t.c_text(), static_cast<size_t>(t.length())), expected);
    }
    CHANREADU8(6, v);
    EXPECT_EQ(v, '#');
    EXPECT_EQ(CHANNELEND(6), 1.0);
}

// A pipe that no one writes to is measured and found without waiting for a
// writer; a channel opens on it without waiting too, and finds it empty.
TEST_F(Channels, WholeFileCommandsDoNotWaitOnAPipe) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
    ::alarm(20);  // a wait would end the test here
    EXPECT_EQ(FILESIZE(path("pipe").c_str()), 0.0);
    EXPECT_EQ(FILEEXISTS(path("pipe").c_str()), 1.0);
    EXPECT_EQ(OPENCHANNEL(3, path("pipe").c_str(), 1), 1.0);
    EXPECT_EQ(CHANNELEND(3), 1.0);
    CLOSECHANNEL(3);
    ::alarm(0);
}

// A channel on a pipe gives a line as soon as the writer has written it, without
// waiting for a whole read-ahead block or for the writer to close.
TEST_F(Channels, APipeGivesALineWhileItsWriterStillHoldsItOpen) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0644), 0);
    std::promise<void> written, read;
    bool wrote = false, readBeforeClose = false;
    std::thread writer([&] {
        const int fd = ::open(path("pipe").c_str(), O_WRONLY | O_CLOEXEC);  // waits for the reader
        wrote = fd >= 0 && ::write(fd, "hello\n", 6) == 6;
        written.set_value();
        readBeforeClose =
            read.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (fd >= 0) ::close(fd);
    });
    EXPECT_EQ(OPENCHANNEL(3, path("pipe").c_str(), 1), 1.0);
    written.get_future().wait();
    RString line;
    if (wrote) CHANREADLINE(3, line);
    read.set_value();
    writer.join();
    CLOSECHANNEL(3);
    ASSERT_TRUE(wrote);
    EXPECT_STREQ(line.c_text(), "hello");
    EXPECT_TRUE(readBeforeClose) << "the read waited for the writer to close";
}

TEST_F(Channels, OpenFailuresAndReopening) {
    filestest::writeFile(path("x.bin"), "12345");
    std::string out = captured([&] {
        EXPECT_EQ(OPENCHANNEL(4, path("missing.bin").c_str(), 1), 0.0);
        EXPECT_EQ(OPENCHANNEL(4, path("no/such/dir/f").c_str(), 0), 0.0);
    });
    EXPECT_NE(out.find("fopen_case - bailing out\n"), std::string::npos) << out;
    EXPECT_NE(out.find("can't write to file: " + path("no/such/dir/f") + "\n"), std::string::npos)
        << out;
    ASSERT_EQ(OPENCHANNEL(4, path("X.BIN").c_str(), 1), 1.0);  // found regardless of case
    double v;
    CHANREADU8(4, v);
    ASSERT_EQ(OPENCHANNEL(4, path("x.bin").c_str(), 1), 1.0);  // reopening starts over
    CHANREADU8(4, v);
    EXPECT_EQ(v, '1');
    EXPECT_EQ(CHANNELEND(-1), 0.0);
    EXPECT_EQ(CHANNELEND(8), 0.0);
}

TEST_F(Channels, WholeFileCommands) {
    std::string data(10000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 % 256);
    filestest::writeFile(path("src.bin"), data);
    EXPECT_EQ(FILEEXISTS(path("src.bin").c_str()), 1.0);
    EXPECT_EQ(FILESIZE(path("SRC.BIN").c_str()), 10000.0);
    captured([&] {
        EXPECT_EQ(FILEEXISTS(path("none").c_str()), 0.0);
        EXPECT_EQ(FILESIZE(path("none").c_str()), 0.0);
    });
    DUPLICATEFILE(path("src.bin").c_str(), path("copy.bin").c_str());
    EXPECT_EQ(filestest::readFile(path("copy.bin")), data);
    captured([&] { DUPLICATEFILE(path("none").c_str(), path("copy2.bin").c_str()); });
    EXPECT_FALSE(filestest::exists(path("copy2.bin")));

    EXPECT_EQ(REMOVEFILE(path("copy.bin").c_str()), 0.0);
    EXPECT_FALSE(filestest::exists(path("copy.bin")));
    EXPECT_EQ(REMOVEFILE(path("copy.bin").c_str()), -1.0);
    ::mkdir(path("dir").c_str(), 0755);
    filestest::writeFile(path("dir/f"), "");
    EXPECT_EQ(REMOVEFILE(path("dir").c_str()), -1.0);  // not empty
    EXPECT_EQ(REMOVEFILE(path("dir/f").c_str()), 0.0);
    EXPECT_EQ(REMOVEFILE(path("dir").c_str()), 0.0);
}

// The card's file system holds files of up to 4 GiB: one past 2 GiB is measured and
// read on the console's 32-bit machine too, found under its own name or another case.
TEST_F(Channels, FilesPastTwoGiBAreMeasuredAndRead) {
    const uintmax_t size = (uintmax_t{3} << 30) + 5;
    filestest::writeFile(path("big.wav"), "RIFF");
    std::filesystem::resize_file(path("big.wav"), size);  // sparse: takes no room
    for (const char* name : {"big.wav", "BIG.WAV"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FILESIZE(path(name).c_str()), static_cast<double>(size));
        ASSERT_EQ(OPENCHANNEL(1, path(name).c_str(), 1), 1.0);
        double v = 0;
        CHANREADU8(1, v);
        EXPECT_EQ(v, 'R');
        EXPECT_EQ(CHANNELEND(1), 0.0);
        CLOSECHANNEL(1);
    }
}

// A copy of a file past 2 GiB, more than a long holds on the console's 32-bit
// machine, is made whole: it goes into a pipe whose reader counts it and keeps its
// ends, so the sparse source's gigabytes take no room on the disk. A copy of it
// that cannot be finished (the disk fills up) is removed, as any failed copy is.
TEST_F(Channels, DuplicatesFilesPastTwoGiBWhole) {
    const off_t size = (off_t{2} << 30) + 4100;  // the last block is not a whole one
    filestest::writeFile(path("big.bin"), "HEAD");
    std::filesystem::resize_file(path("big.bin"), static_cast<uintmax_t>(size));  // sparse
    {
        const int fd = ::open(path("big.bin").c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, "TAIL", 4, size - 4), 4);
        ::close(fd);
    }

    ASSERT_EQ(::mkfifo(path("copy").c_str(), 0644), 0);
    off_t copied = 0;
    std::string head, tail;
    std::thread reader([&] {
        const int fd = ::open(path("copy").c_str(), O_RDONLY);
        std::vector<char> buffer(1 << 16);
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0; copied += n) {
            const size_t got = static_cast<size_t>(n), ends = std::min<size_t>(got, 4);
            if (copied == 0) head.assign(buffer.data(), ends);
            tail.append(buffer.data() + got - ends, ends);
            tail.erase(0, tail.size() - std::min<size_t>(tail.size(), 4));
        }
        ::close(fd);
    });
    DUPLICATEFILE(path("big.bin").c_str(), path("copy").c_str());
    // A copy that never opened its destination leaves the reader waiting for a writer.
    const int unblock = ::open(path("copy").c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) ::close(unblock);
    reader.join();
    EXPECT_EQ(copied, size);
    EXPECT_EQ(head, "HEAD");
    EXPECT_EQ(tail, "TAIL");

    {
        filestest::FileSizeLimit full(1 << 20);
        DUPLICATEFILE(path("big.bin").c_str(), path("full.bin").c_str());
    }
    EXPECT_FALSE(filestest::exists(path("full.bin")));
}

// A folder opens for reading but holds no bytes to read: it measures 0, so a
// channel on it is at its end at once instead of promising bytes that every
// read would fail to deliver.
TEST_F(Channels, FolderMeasuresNothing) {
    ::mkdir(path("folder").c_str(), 0755);
    EXPECT_EQ(FILESIZE(path("folder").c_str()), 0.0);
    ASSERT_EQ(OPENCHANNEL(2, path("folder").c_str(), 1), 1.0);
    EXPECT_EQ(CHANNELEND(2), 1.0);
    CLOSECHANNEL(2);
}

// A copy onto the file itself, under its own name, through the case search or
// through a link, leaves the only copy as it is.
TEST_F(Channels, DuplicateOntoItselfKeepsTheFile) {
    const std::string data(10000, 's');
    filestest::writeFile(path("hero.sav"), data);
    ASSERT_EQ(::symlink("hero.sav", path("link.sav").c_str()), 0);
    struct Case {
        std::string source, destination;
    } cases[] = {
        {path("hero.sav"), path("hero.sav")},
        {path("HERO.SAV"), path("hero.sav")},
        {path("link.sav"), path("hero.sav")},
        {path("hero.sav"), path("link.sav")},
    };
    for (const Case& c : cases) {
        captured([&] { DUPLICATEFILE(c.source.c_str(), c.destination.c_str()); });
        EXPECT_EQ(filestest::readFile(path("hero.sav")), data)
            << c.source << " onto " << c.destination;
    }
}

TEST_F(Channels, DuplicateFailingMidwayRemovesTheDestination) {
    // /dev/full takes the open but refuses every byte.
    if (!filestest::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    filestest::writeFile(path("src.bin"), std::string(10000, 'x'));
    ASSERT_EQ(::symlink("/dev/full", path("full").c_str()), 0);
    DUPLICATEFILE(path("src.bin").c_str(), path("full").c_str());
    EXPECT_FALSE(filestest::exists(path("full")));
}

}  // namespace
}  // namespace korvane
