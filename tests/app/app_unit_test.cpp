// Wakejingle's routines that need no screen: texts, header columns, list moves,
// volume steps and the install command.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/wakejingle.h"
#include "runtime/files/listing.h"
#include "runtime/program/frame_presentation.h"
#include "tests/support/run_process.h"

namespace wakejingle {
namespace {

std::string text(const RString& t) {
    return std::string(t.c_text(), static_cast<size_t>(t.length()));
}

// Sets up a listing of `count` entries, `dirs` of them directories, with nothing read from disk.
void fakeListing(int dirs, int count, double selected) {
    State& s = state();
    s.entries.dimension(count);
    for (int i = 0; i < count; ++i) s.entries(i) = RString(("entry" + std::to_string(i)).c_str());
    s.dirCount = dirs;
    s.fileCount = count - dirs;
    s.entryCount = count;
    s.selected = selected;
    s.headerInfo.reset(count);
}

// The header table: a new listing's rows start empty, whatever the last one held, and
// anything outside the table reads as the empty text.
TEST(HeaderTable, ResetEmptiesEveryRowAndOutsideReadsEmpty) {
    HeaderTable table;
    EXPECT_STREQ(table.text(0, kSizeField), "");
    table.reset(3);
    std::strcpy(table.room(2, kChannelsField), "12");
    std::strcpy(table.room(0, kSizeField), "1234567890");
    EXPECT_STREQ(table.text(2, kChannelsField), "12");
    EXPECT_STREQ(table.text(0, kSizeField), "1234567890");
    EXPECT_STREQ(table.text(0, kFormatField), "");  // the neighbour keeps its own text
    table.reset(3);
    for (int32_t row = 0; row < 3; ++row) {
        for (int32_t field = 0; field < kHeaderFields; ++field)
            EXPECT_STREQ(table.text(row, field), "") << row << " " << field;
    }
    const struct { int32_t row, field; } outside[] = {{-1, 0}, {3, 0}, {0, -1}, {0, kHeaderFields}};
    for (const auto& o : outside)
        EXPECT_STREQ(table.text(o.row, o.field), "") << o.row << " " << o.field;
    table.reset(-5);
    EXPECT_EQ(table.rows(), 0);
}

TEST(FormatTagName, NamesEveryTagOfTheTable) {
    const struct {
        double tag;
        const char* name;
    } cases[] = {
        {0, "Unknown "},           {1, "PCM unc."},    {2, "MS ADPCM"},      {3, "Unknown"},
        {6, "ITU G711"},           {7, "ITU G711"},    {17, "IMAADPCM"},     {20, "ITU G723"},
        {49, "GSM 6.10"},          {64, "ITU G721"},   {79, "Unknown"},      {80, "  MPEG  "},
        {83, "  MPEG  "},          {85, "  MPEG  "},   {86, "Unknown"},      {65534, "Unknown"},
        {65535, "Experim."},       {80.5, "  MPEG  "}, {84.9, "  MPEG  "},   {85.5, "Unknown"},
        {1.5, "Unknown"},          {-1, "Unknown"},    {65535.5, "Unknown"}, {65536, "Unknown"},
        {4294967297.0, "Unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(formatTagName(c.tag)), c.name) << "tag " << c.tag;
}

TEST(TrimText, DropsSpacesAndTabsAtBothEnds) {
    EXPECT_EQ(text(trimText("  a b\t ")), "a b");
    EXPECT_EQ(text(trimText("\tKeys Info")), "Keys Info");
    EXPECT_EQ(text(trimText(" \t  ")), "");
    EXPECT_EQ(text(trimText("")), "");
    EXPECT_EQ(text(trimText("x")), "x");
    EXPECT_EQ(text(trimText("a\nb ")), "a\nb");  // only spaces and tabs count
}

TEST(PathLine, ShortensPathsAbove45Characters) {
    const std::string p45 = "/" + std::string(43, 'a') + "/";
    EXPECT_EQ(text(pathLineText(p45.c_str())), p45);
    const std::string p46 = "/abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH/";
    ASSERT_EQ(p46.size(), 46u);
    EXPECT_EQ(text(pathLineText(p46.c_str())), "/abcdefghijklmnopqrs..z0123456789ABCDEFGH/");
    EXPECT_EQ(text(pathLineText(p46.c_str())).size(), 42u);
    EXPECT_EQ(text(pathLineText("  /mnt/sd/  ")), "/mnt/sd/");
}

TEST(ShellWord, TheShellGivesBackExactlyTheName) {
    const std::string names[] = {
        "plain.wav",
        "with space.wav",
        "it's.wav",
        "''.wav",
        "$HOME $(echo x) `echo y`.wav",
        "a;b|c&d>e<f.wav",
        "-rf.wav",
        "--help",
        "back\\slash\"dq\".wav",
        "new\nline.wav",
        "*.wav",
    };
    for (const std::string& name : names) {
        const std::string command = "printf '%s' " + text(shellWord(name.c_str()));
        FILE* out = ::popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string got;
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) got.append(buffer, n);
        EXPECT_EQ(::pclose(out), 0) << name;
        EXPECT_EQ(got, name);
    }
}

TEST(InstallCommand, RunsDdWithExactlyTwoQuotedOperands) {
    EXPECT_EQ(text(installCommand("a b.wav", "/dev/mtdblock/2")),
              "dd 'if=a b.wav' 'of=/dev/mtdblock/2'");
    EXPECT_EQ(text(installCommand("-x'.wav", "/p")), "dd 'if=-x'\\''.wav' 'of=/p'");
}

TEST(ListMoves, ShoulderButtonsWithFortyEntries) {
    fakeListing(3, 40, 30);
    double first = 0, count = 0, bar = 0;
    visibleRange(first, count, bar);
    EXPECT_EQ(first, 12);
    EXPECT_EQ(count, 19);
    EXPECT_EQ(bar, 18);
    pageUp();
    EXPECT_EQ(state().selected, 12);
    visibleRange(first, count, bar);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(bar, 12);

    state().selected = 21;
    pageDown();
    EXPECT_EQ(state().selected, 39);
    state().selected = 20;
    pageDown();
    EXPECT_EQ(state().selected, 38);
    state().selected = 18;
    visibleRange(first, count, bar);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(bar, 18);
    state().selected = 19;
    visibleRange(first, count, bar);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(bar, 18);
}

TEST(ListMoves, ShoulderButtonsWithTenEntries) {
    for (double from = 0; from < 10; ++from) {
        fakeListing(2, 10, from);
        pageDown();
        EXPECT_EQ(state().selected, 9) << "R from " << from;
        state().selected = from;
        pageUp();
        EXPECT_EQ(state().selected, 0) << "L from " << from;
    }
    double first = 0, count = 0, bar = 0;
    fakeListing(2, 10, 7);
    visibleRange(first, count, bar);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(bar, 7);
}

TEST(ListMoves, AnEmptyListingMovesNothing) {
    fakeListing(0, 0, 0);
    pageDown();
    pageUp();
    EXPECT_EQ(state().selected, 0);
    EXPECT_FALSE(selectedIsFile());
}

TEST(Volume, StepsReachTheLimitsExactly) {
    State& s = state();
    s.volume = 0.5;
    for (int i = 0; i < 49; ++i) volumeUp();
    EXPECT_LT(s.volume, 1);
    for (int i = 0; i < 10; ++i) volumeUp();
    EXPECT_EQ(s.volume, 1);
    EXPECT_EQ(text(korvane::FORMATNUMBER(3, 0, s.volume * 100)), "100");
    for (int i = 0; i < 120; ++i) volumeDown();
    EXPECT_EQ(s.volume, 0);
    EXPECT_EQ(text(korvane::FORMATNUMBER(3, 0, s.volume * 100)), "  0");
    s.volume = 0.5;
    EXPECT_EQ(text(korvane::FORMATNUMBER(3, 0, s.volume * 100)), " 50");
}

double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The credits and the stick moves only wait for time to pass: they sleep through
// it, so the waiting thread's processor time is a small part of the wait (a loop
// on the clock would use nearly all of it).
TEST(TimeWaits, SleepUntilTheirTimeHasPassed) {
    const struct {
        const char* what;
        void (*wait)();
        double ms;
        double selectedAfter;  // from row 1 of 3
    } cases[] = {
        {"stick down", [] { moveDown(); }, 200, 2},
        {"stick up", [] { moveUp(); }, 200, 0},
        {"credits", [] { showCredits(); }, 2500, 1},
    };
    for (const auto& c : cases) {
        fakeListing(0, 3, 1);
        const double start = korvane::TIMERTOTAL(), cpuStart = threadCpuMs();
        c.wait();
        const double waited = korvane::TIMERTOTAL() - start, cpu = threadCpuMs() - cpuStart;
        EXPECT_GE(waited, c.ms) << c.what;
        EXPECT_LT(cpu, c.ms / 4) << c.what << ": " << cpu << " ms of processor time";
        EXPECT_EQ(state().selected, c.selectedAfter) << c.what;
    }
}

// Header columns, read from files on disk.
class HeaderScan : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = korvane::testing::makeTempFolder("wakejingle-headers");
        ASSERT_FALSE(folder_.empty());
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        korvane::testing::removeTree(folder_);
    }

    static void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    static void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        put16(b, at, v & 0xFFFF);
        put16(b, at + 2, v >> 16);
    }
    // A canonical header with the given fields, then zero samples up to `length` bytes.
    static void writeWav(const std::string& name, size_t length, uint32_t tag, uint32_t channels,
                         uint32_t rate, const char* type = "WAVE") {
        std::vector<uint8_t> b(length, 0);
        std::vector<uint8_t> header(48, 0);
        std::copy_n("RIFF", 4, header.begin());
        put32(header, 4, static_cast<uint32_t>(length - 8));
        std::copy_n(type, 4, header.begin() + 8);
        std::copy_n("fmt ", 4, header.begin() + 12);
        put32(header, 16, 16);
        put16(header, 20, tag);
        put16(header, 22, channels);
        put32(header, 24, rate);
        put32(header, 28, rate * channels * 2);
        put16(header, 32, channels * 2);
        put16(header, 34, 16);
        std::copy_n("data", 4, header.begin() + 36);
        put32(header, 40, static_cast<uint32_t>(length >= 44 ? length - 44 : 0));
        std::copy_n(header.begin(), std::min<size_t>(48, length), b.begin());
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }

    // The five columns of the entry called name after a listing and a scan.
    static std::vector<std::string> columnsOf(const std::string& name) {
        State& s = state();
        for (double i = 0; i < s.entryCount; ++i) {
            if (text(s.entries(i)) != name) continue;
            std::vector<std::string> columns;
            for (int f = 0; f < kHeaderFields; ++f)
                columns.push_back(s.headerInfo.text(static_cast<int32_t>(i), f));
            return columns;
        }
        ADD_FAILURE() << name << " is not listed";
        return {};
    }

    std::string folder_;
    std::filesystem::path previous_;
};

using Columns = std::vector<std::string>;

TEST_F(HeaderScan, ShowsTheFiveFactsOfEachFile) {
    writeWav("stereo.wav", 1000044, 1, 2, 44100);
    writeWav("mpeg.wav", 100, 85, 2, 44100);
    writeWav("zero.wav", 100, 0, 1, 22050);
    writeWav("three.wav", 100, 3, 1, 22050);
    writeWav("mono8k.wav", 2048, 1, 1, 8000);
    writeWav("big.wav", 10240008, 1, 2, 44100);
    writeWav("nul type.wav", 100, 1, 1, 8000, "WA\0E");
    std::filesystem::create_directory("folder.wav");
    refreshList();
    scanHeaders();
    EXPECT_EQ(state().dirCount, 3);
    EXPECT_EQ(state().fileCount, 7);
    EXPECT_EQ(columnsOf("stereo.wav"), (Columns{" 976", "PCM unc.", "44100", "WAVE", " 2"}));
    EXPECT_EQ(columnsOf("mpeg.wav")[1], "  MPEG  ");
    EXPECT_EQ(columnsOf("zero.wav")[1], "Unknown ");
    EXPECT_EQ(columnsOf("three.wav")[1], "Unknown");
    EXPECT_EQ(columnsOf("mono8k.wav"), (Columns{"   1", "PCM unc.", " 8000", "WAVE", " 1"}));
    EXPECT_EQ(columnsOf("big.wav")[0], "10000");
    EXPECT_EQ(columnsOf("nul type.wav")[3], "WAE");
    EXPECT_EQ(columnsOf("folder.wav"), (Columns{"", "", "", "", ""}));
    EXPECT_EQ(columnsOf("."), (Columns{"", "", "", "", ""}));
}

// Folders repeat a few sizes, rates and channel counts in any order; every row
// still shows its own values when they come back after others.
TEST_F(HeaderScan, EachRowShowsItsOwnNumbersAmongRepeatedOnes) {
    const uint32_t rates[] = {8000,  44100, 22050, 8000,  11025, 16000, 48000, 44100,
                              96000, 8000,  32000, 22050, 44100, 12000, 48000, 8000};
    for (int i = 0; i < 16; ++i) {
        writeWav("f" + std::to_string(i) + ".wav", 1024 * static_cast<size_t>(1 + i % 7) + 8, 1,
                 static_cast<uint32_t>(1 + i % 6), rates[i]);
    }
    refreshList();
    scanHeaders();
    for (int i = 0; i < 16; ++i) {
        const std::string rate = std::to_string(rates[i]);
        EXPECT_EQ(columnsOf("f" + std::to_string(i) + ".wav"),
                  (Columns{"   " + std::to_string(1 + i % 7), "PCM unc.",
                           std::string(5 - rate.size(), ' ') + rate, "WAVE",
                           " " + std::to_string(1 + i % 6)}))
            << "file " << i;
    }
}

TEST_F(HeaderScan, FilesTooShortForAHeaderKeepEmptyColumns) {
    writeWav("forty.wav", 40, 1, 2, 44100);
    writeWav("fortyseven.wav", 47, 1, 2, 44100);
    writeWav("fortyeight.wav", 48, 1, 2, 44100);
    writeWav("empty.wav", 0, 1, 2, 44100);
    refreshList();
    scanHeaders();  // a read past a file's end would end the process here
    EXPECT_EQ(columnsOf("forty.wav"), (Columns{"", "", "", "", ""}));
    EXPECT_EQ(columnsOf("fortyseven.wav"), (Columns{"", "", "", "", ""}));
    EXPECT_EQ(columnsOf("empty.wav"), (Columns{"", "", "", "", ""}));
    EXPECT_EQ(columnsOf("fortyeight.wav"), (Columns{"   0", "PCM unc.", "44100", "WAVE", " 2"}));
}

// Listed files that no one can open for reading, root included: a symbolic link
// to nothing and a socket; and a pipe that no one writes to. The scan leaves them
// empty, without waiting, and goes on to the others.
TEST_F(HeaderScan, AnUnreadableFileKeepsEmptyColumns) {
    ASSERT_EQ(::symlink("no-such-target.wav", "dangling.wav"), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket.wav");
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(sock);
    ASSERT_EQ(::mkfifo("pipe.wav", 0644), 0);
    writeWav("readable.wav", 100, 1, 2, 44100);
    for (const char* name : {"dangling.wav", "socket.wav"}) {
        FILE* f = std::fopen(name, "rb");
        EXPECT_EQ(f, nullptr) << name << " opens for reading";
        if (f != nullptr) std::fclose(f);
    }
    refreshList();
    EXPECT_EQ(state().fileCount, 4);  // all are listed as files and reach the scan
    ::alarm(20);                      // a wait for the pipe's writer would end the test here
    scanHeaders();
    ::alarm(0);
    EXPECT_EQ(columnsOf("dangling.wav"), (Columns{"", "", "", "", ""}));
    EXPECT_EQ(columnsOf("socket.wav"), (Columns{"", "", "", "", ""}));
    EXPECT_EQ(columnsOf("pipe.wav"), (Columns{"", "", "", "", ""}));
    EXPECT_EQ(columnsOf("readable.wav"), (Columns{"   0", "PCM unc.", "44100", "WAVE", " 2"}));
}

// A file whose status promises more than it holds (a kernel file: status size
// 4,096, 23 readable bytes) keeps empty columns. The scan runs in a child, so a
// read past the end that ended the program would show as a wrong exit.
TEST_F(HeaderScan, AFileShorterThanItsStatusSizeKeepsEmptyColumns) {
    std::string lying;
    for (const char* candidate :
         {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/profiling",
          "/sys/devices/system/cpu/online", "/sys/kernel/kexec_loaded"}) {
        struct stat st;
        std::ifstream in(candidate, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (::stat(candidate, &st) == 0 && st.st_size >= 48 && in && bytes.size() < 48) {
            lying = candidate;
            break;
        }
    }
    if (lying.empty()) GTEST_SKIP() << "no kernel file that is shorter than its status size";
    ASSERT_EQ(::symlink(lying.c_str(), "kernel.wav"), 0);
    writeWav("readable.wav", 100, 1, 2, 44100);
    refreshList();
    auto scanAndTell = [] {
        scanHeaders();
        bool empty = columnsOf("kernel.wav") == Columns{"", "", "", "", ""};
        bool read = columnsOf("readable.wav")[2] == "44100";
        std::_Exit(empty && read ? 7 : 8);
    };
    EXPECT_EXIT(scanAndTell(), ::testing::ExitedWithCode(7), "");
}

// X on a pipe named like a sound does nothing: dd would wait for its writer for
// ever. (Nothing is installed, so no message window waits for B either.)
TEST_F(HeaderScan, APipeIsNeverInstalled) {
    ASSERT_EQ(::mkfifo("pipe.wav", 0644), 0);
    refreshList();
    State& s = state();
    s.selected = -1;
    for (double i = s.dirCount; i < s.entryCount; ++i) {
        if (text(s.entries(i)) == "pipe.wav") s.selected = i;
    }
    ASSERT_GE(s.selected, s.dirCount);
    s.shellStatus = -12345;
    ::alarm(20);  // a wait for the pipe's writer would end the test here
    installSelected();
    ::alarm(0);
    EXPECT_EQ(s.shellStatus, -12345);  // no command ran
}

}  // namespace
}  // namespace wakejingle

// The runtime links an application main program; these tests run none.
namespace korvane {
void applicationMain() {}
}  // namespace korvane
