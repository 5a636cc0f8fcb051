// Fatal channel failures end the real process through the end path; what the
// end path leaves on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/files/files_test_support.h"
#include "tests/support/run_process.h"
#include "tools/sbxpack/sbx_writer.h"

namespace korvane {
namespace {

class FilesProcess : public filestest::FolderTest {
  protected:
    void SetUp() override {
        FolderTest::SetUp();
        program_ = path("probe.gpe");
        testing::installProgram(FILES_PROBE, program_);
    }
    // device: the virtual console's folder, the test's own unless given.
    testing::ProcessResult run(const std::string& action, const std::string& device = "") {
        return testing::runProcess(program_, {action}, options(device));
    }
    testing::ProcessOptions options(const std::string& device = "") const {
        testing::ProcessOptions options;
        options.setEnv = testing::headlessEnv(device.empty() ? folder_ : device);
        options.setEnv["_"] = program_;
        options.workingDirectory = folder_;
        return options;
    }

    // data.sbx with one entry, font.bmp, for extractplay.
    void writeInkContainer() {
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(
            sbx::buildContainer({{"font.bmp", filestest::bytesOf("ink")}}, false, 0, bytes));
        filestest::writeFile(path("data.sbx"), bytes);
    }

    // A script that changes the A button every other tick: a recording line each.
    static std::string changingButtons() {
        std::string script = "0 -\n";
        for (int tick = 2; tick < 80; tick += 2)
            script += std::to_string(tick) + (tick % 4 != 0 ? " A\n" : " -\n");
        return script;
    }

    std::string program_;
};

// The end path was taken: "shutdown", then "exit" with status 0, and the
// application went no further.
void expectEndPath(const testing::ProcessResult& r) {
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_NE(r.output.find("application started\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("not stopped"), std::string::npos) << r.output;
    size_t shutdown = r.output.find("shutdown\n");
    ASSERT_NE(shutdown, std::string::npos) << r.output;
    EXPECT_GT(shutdown, r.output.find("application started\n"));
    EXPECT_NE(r.output.find("\nexit\n", shutdown), std::string::npos) << r.output;
}

TEST_F(FilesProcess, FatalChannelFailuresEndTheProgram) {
    struct Case {
        const char* action;
        const char* reached;  // a line printed before the fatal command, or nullptr
    } cases[] = {
        {"channel8", "channel 7 opened\n"},
        {"negative", nullptr},
        {"empty", nullptr},
        {"emptywrite", nullptr},
        {"short", "two bytes read\n"},
        {"linepastend", "read cd, end 1\n"},
        {"writeonread", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        testing::ProcessResult r = run(c.action);
        expectEndPath(r);
        if (c.reached != nullptr) {
            EXPECT_NE(r.output.find(c.reached), std::string::npos) << r.output;
        }
    }
}

TEST_F(FilesProcess, EndPathClosesChannelsAndSavesSettingsAndDataFiles) {
    testing::ProcessResult r = run("leftopen");
    EXPECT_NE(r.output.find("open.bin holds 4 bytes after shut-down\n"), std::string::npos)
        << r.output;
    EXPECT_EQ(filestest::readFile(folder_ + "/open.bin"), "kept");
    EXPECT_EQ(filestest::readFile(folder_ + "/game.ini"), "[New]\r\nk=v\r\n");
    EXPECT_EQ(filestest::readFile(folder_ + "/score.dat"), "\r\n\r\n\r\n\r\n\r\ntop\r\n");
}

// Bytes a channel still buffers when the disk is full: the close that fails to
// write them ends the program like any failed channel write; at shut-down,
// where the program already ends, the lost file is named.
TEST_F(FilesProcess, ChannelBytesThatDoNotReachTheDiskAreNotLostSilently) {
    testing::ProcessResult closed = run("fullclose");
    expectEndPath(closed);
    EXPECT_NE(closed.output.find("written\n"), std::string::npos) << closed.output;

    testing::ProcessResult ended = run("fullexit");
    size_t shutdown = ended.output.find("shutdown\n");
    ASSERT_NE(shutdown, std::string::npos) << ended.output;
    EXPECT_NE(ended.output.find("can't write to file: full.bin\n", shutdown), std::string::npos)
        << ended.output;
}

// Two programs extract entries of the same name from two containers at once;
// each reads its own container's bytes every time.
TEST_F(FilesProcess, ProgramsExtractingAtOnceReadTheirOwnEntries) {
    const std::string container[2] = {path("a.sbx"), path("b.sbx")};
    const char letter[2] = {'a', 'b'};
    for (int k = 0; k < 2; ++k) {
        // The same length and the same kind of bytes: the same position and size
        // in both containers, and so the same extraction name.
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(sbx::buildContainer(
            {{"same.txt", filestest::bytesOf(std::string(3000, letter[k]))}}, false, 0, bytes));
        filestest::writeFile(container[k], bytes);
    }
    testing::ProcessResult result[2];
    {
        std::thread other([&] {
            result[1] = run("extract " + container[1] + " same.txt b 1000", path("other"));
        });
        result[0] = run("extract " + container[0] + " same.txt a 1000");
        other.join();
    }
    for (const testing::ProcessResult& r : result) {
        EXPECT_NE(r.output.find("wrong 0 of 1000\n"), std::string::npos)
            << r.output.substr(r.output.rfind("wrong"));
    }
}

// Ctrl-C, a closed terminal, kill, or an exit() that skips shut-down: the
// extracted file and its folder go with the process, which still ends the way
// it was asked to.
TEST_F(FilesProcess, AnEndWithoutShutDownLeavesNoExtractionFolder) {
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(sbx::buildContainer({{"font.bmp", filestest::bytesOf("ink")}}, false, 0, bytes));
    filestest::writeFile(path("data.sbx"), bytes);
    struct Case {
        std::string end;
        int signal;
        int exitStatus;
    };
    for (const Case& c :
         {Case{std::to_string(SIGINT), SIGINT, -1}, Case{std::to_string(SIGTERM), SIGTERM, -1},
          Case{std::to_string(SIGHUP), SIGHUP, -1}, Case{"exit", 0, 3}}) {
        testing::ProcessResult r = run("extractthen " + path("data.sbx") + " font.bmp " + c.end);
        EXPECT_EQ(r.signal, c.signal) << c.end << "\n" << r.output;
        EXPECT_EQ(r.exitStatus, c.exitStatus) << c.end;
        const size_t at = r.output.find("extracted to /tmp/korvane-");
        ASSERT_NE(at, std::string::npos) << r.output;
        const std::string extracted = r.output.substr(at + 13, r.output.find('\n', at) - at - 13);
        const std::string folder = extracted.substr(0, extracted.rfind('/'));
        EXPECT_FALSE(std::filesystem::exists(extracted)) << c.end << ": " << extracted;
        EXPECT_FALSE(std::filesystem::exists(folder)) << c.end << ": " << folder;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

// Under a file size limit (ulimit -f) an extraction past it fails as on a full
// disk: the program is told and goes on, and its folder goes at shut-down.
TEST_F(FilesProcess, AFileSizeLimitFailsTheWriteAndEndsNothing) {
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(sbx::buildContainer({{"big.bin", filestest::bytesOf(std::string(200000, 'b'))}},
                                    false, 0, bytes));
    filestest::writeFile(path("data.sbx"), bytes);
    // The limit and the signal's default action pass on to the program.
    rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    limited.rlim_cur = 65536;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    testing::ProcessResult r = run("extractthen " + path("data.sbx") + " big.bin");
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    const size_t at = r.output.find("can't write to file: /tmp/korvane-");
    ASSERT_NE(at, std::string::npos) << r.output;
    const std::string extracted = r.output.substr(at + 21, r.output.find('\n', at) - at - 21);
    const std::string folder = extracted.substr(0, extracted.rfind('/'));
    EXPECT_NE(r.output.find("not stopped\n"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(FilesProcess, ShellRunsBesideTheRuntime) {
    testing::ProcessResult r = run("shell");
    EXPECT_NE(r.output.find("from the shell\nstatus 0\n"), std::string::npos) << r.output;
}

// The extraction folder a run named in its output ("extracted to FOLDER/ENTRY").
std::string extractionFolderOf(const testing::ProcessResult& r) {
    const size_t at = r.output.find("extracted to /tmp/korvane-");
    if (at == std::string::npos) return std::string();
    const std::string extracted = r.output.substr(at + 13, r.output.find('\n', at) - at - 13);
    return extracted.substr(0, extracted.rfind('/'));
}

// A recording that cannot be written is said, and the run ends with status 2 through
// the end path (its extraction folder goes), whether the file takes nothing (/dev/full),
// fills up as the game goes (a size limit, as a full disk), or takes no quit line.
TEST_F(FilesProcess, ARecordingThatCannotBeWrittenEndsTheRunWithAFailure) {
    writeInkContainer();
    struct Case {
        const char* name;
        std::string recording;
        std::string script;
        rlim_t sizeLimit;      // RLIM_INFINITY: none
        bool reachesProgram;   // the program started before the failure
        bool programFinished;  // the program's own work was done (only the quit line failed)
    };
    const Case cases[] = {
        {"/dev/full", "/dev/full", "0 -\n", RLIM_INFINITY, false, false},
        {"full as the game goes", path("full.rec"), changingButtons(), 64, true, false},
        {"full at the quit line", path("quit.rec"), "0 -\n", 16, true, true},
    };
    for (const Case& c : cases) {
        filestest::writeFile(path("script.txt"), c.script);
        testing::ProcessOptions o = options();
        o.setEnv["GP2X_RECORD"] = c.recording;
        o.setEnv["GP2X_INPUT"] = path("script.txt");
        rlimit old;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit limited = old;
        limited.rlim_cur = c.sizeLimit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        const testing::ProcessResult r =
            testing::runProcess(program_, {"extractplay " + path("data.sbx") + " font.bmp"}, o);
        ::setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(r.signal, 0) << c.name << "\n" << r.output;
        EXPECT_EQ(r.exitStatus, 2) << c.name << "\n" << r.output;
        EXPECT_NE(r.output.find("GP2X_RECORD: cannot write " + c.recording), std::string::npos)
            << c.name << "\n"
            << r.output;
        EXPECT_EQ(r.output.find("Init OK") != std::string::npos, c.reachesProgram) << c.name;
        EXPECT_EQ(r.output.find("not stopped") != std::string::npos, c.programFinished)
            << c.name << "\n"
            << r.output;
        if (c.reachesProgram) {
            const std::string folder = extractionFolderOf(r);
            ASSERT_FALSE(folder.empty()) << c.name << "\n" << r.output;
            EXPECT_FALSE(std::filesystem::exists(folder)) << c.name << ": " << folder;
            EXPECT_LE(std::filesystem::file_size(c.recording), c.sizeLimit) << c.name;
        }
    }
}

// A recording into a pipe whose reader leaves: the recording ends with a word, the
// program goes on to its own end (no SIGPIPE) and its extraction folder goes with it.
TEST_F(FilesProcess, ARecordingsReaderLeavingEndsTheRecordingNotTheProgram) {
    writeInkContainer();
    filestest::writeFile(path("script.txt"), changingButtons());
    const std::string fifo = path("live.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader takes the first lines and leaves.
    std::string firstLines;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        char buffer[16];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) firstLines.assign(buffer, static_cast<size_t>(n));
        ::close(fd);
    });
    testing::ProcessOptions o = options();
    o.setEnv["GP2X_RECORD"] = fifo;
    o.setEnv["GP2X_INPUT"] = path("script.txt");
    const testing::ProcessResult r =
        testing::runProcess(program_, {"extractplay " + path("data.sbx") + " font.bmp"}, o);
    reader.join();
    EXPECT_EQ(firstLines.rfind("0 -\n", 0), 0u) << firstLines;
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_NE(r.output.find("GP2X_RECORD: the reader of " + fifo + " left"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("not stopped"), std::string::npos) << r.output;
    const std::string folder = extractionFolderOf(r);
    ASSERT_FALSE(folder.empty()) << r.output;
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

}  // namespace
}  // namespace korvane
