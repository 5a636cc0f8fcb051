// A program on the runtime whose application does what its first argument says,
// so the tests can watch fatal channel failures take the real end path and see
// what the end path leaves on disk.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/files/channels.h"
#include "runtime/files/datafiles.h"
#include "runtime/files/resources.h"
#include "runtime/files/settings.h"
#include "runtime/files/shell.h"
#include "runtime/input/input_commands.h"
#include "runtime/program/frame_presentation.h"
#include "runtime/program/spine.h"
#include "tests/support/command_words.h"

namespace korvane {

namespace {

void say(const char* text) {
    std::puts(text);
    std::fflush(stdout);
}

// Writes text as the file name through channel, then opens it there for reading.
void writeThenOpenForReading(double channel, const char* name, const char* text) {
    OPENCHANNEL(channel, name, 0);
    CHANWRITETEXT(channel, text);
    CLOSECHANNEL(channel);
    OPENCHANNEL(channel, name, 1);
}

// Extracts the entry named by the third word from the container named by the second,
// and prints "extracted to PATH".
void extractAndSayWhere() {
    USERESOURCES(testing::commandWord(COMMANDLINE().c_text(), 2).c_str(), "");
    RString path;
    resolve_resource(testing::commandWord(COMMANDLINE().c_text(), 3).c_str(), path);
    std::printf("extracted to %s\n", path.c_text());
    std::fflush(stdout);
}

}  // namespace

void applicationMain() {
    std::string action = testing::commandWord(COMMANDLINE().c_text(), 1);
    double v = 0;
    RString t;
    say("application started");
    if (action == "channel8") {
        OPENCHANNEL(7, "seven.bin", 0);
        say("channel 7 opened");
        OPENCHANNEL(8, "eight.bin", 0);
    } else if (action == "negative") {
        CHANREADU8(-1, v);
    } else if (action == "empty") {
        CHANREADU8(3, v);
    } else if (action == "emptywrite") {
        CHANWRITETEXT(3, "x");
    } else if (action == "short") {
        writeThenOpenForReading(0, "three.bin", "abc");
        CHANREADU16(0, v);
        say("two bytes read");
        CHANREADU16(0, v);
    } else if (action == "linepastend") {
        writeThenOpenForReading(1, "ab.txt", "ab\r\ncd");
        CHANREADLINE(1, t);
        CHANREADLINE(1, t);
        std::printf("read %s, end %g\n", t.c_text(), CHANNELEND(1));
        std::fflush(stdout);
        CHANREADLINE(1, t);
    } else if (action == "writeonread") {
        writeThenOpenForReading(2, "ab.txt", "");
        CHANWRITEU8(2, 1);
    } else if (action == "leftopen") {
        // Written but never closed; the end path closes the channel, saves the
        // settings and the data file.
        OPENCHANNEL(5, "open.bin", 0);
        CHANWRITETEXT(5, "kept");
        RString settings = "game.ini";
        OPENSETTINGS(settings);
        PUTSETTING("New", "k", "v");
        WRITEDATALINE("score.dat", 5, "top");
        shutdownRuntime();
        struct stat st;
        std::printf("open.bin holds %lld bytes after shut-down\n",
                    ::stat("open.bin", &st) == 0 ? static_cast<long long>(st.st_size) : -1LL);
        std::fflush(stdout);
    } else if (action == "fullclose" || action == "fullexit") {
        // 2,000 bytes sit in the stream's buffer until the close writes them,
        // onto a disk that takes 1,000.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1000;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        OPENCHANNEL(0, "full.bin", 0);
        CHANWRITETEXT(0, std::string(2000, 'w').c_str());
        say("written");
        if (action == "fullclose") CLOSECHANNEL(0);
        if (action == "fullexit") QUITPROGRAM();
    } else if (action == "extract") {
        // Looks the entry up again and again in the container given, and counts
        // the extractions that do not hold the expected text.
        const std::string container = testing::commandWord(COMMANDLINE().c_text(), 2);
        const std::string entry = testing::commandWord(COMMANDLINE().c_text(), 3);
        const std::string expected = testing::commandWord(COMMANDLINE().c_text(), 4);
        const int times = std::atoi(testing::commandWord(COMMANDLINE().c_text(), 5).c_str());
        USERESOURCES(container.c_str(), "");
        int wrong = 0;
        for (int i = 0; i < times; ++i) {
            RString path;
            std::string content;
            if (resolve_resource(entry.c_str(), path)) {
                if (FILE* f = std::fopen(path.c_text(), "rb")) {
                    char buffer[4096];
                    size_t n;
                    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                        content.append(buffer, n);
                    std::fclose(f);
                }
            }
            if (content != std::string(3000, expected[0])) ++wrong;
        }
        std::printf("wrong %d of %d\n", wrong, times);
    } else if (action == "extractthen") {
        // Extracts the entry, says where to, then ends as its last word asks: by
        // a signal's number, by exit() without shut-down, or (no word) as usual.
        extractAndSayWhere();
        const std::string end = testing::commandWord(COMMANDLINE().c_text(), 4);
        if (end == "exit") std::exit(3);
        if (!end.empty()) std::raise(std::atoi(end.c_str()));
    } else if (action == "extractplay") {
        // Extracts the entry, says where to, then plays 90 frames reading the A button.
        extractAndSayWhere();
        for (int frame = 0; frame < 90; ++frame) {
            KEYSTATE(30);
            PRESENTFRAME();
        }
    } else if (action == "shell") {
        RString command = "echo from the shell";
        RUNSHELL(command, 1, v);
        std::printf("status %g\n", v);
    }
    say("not stopped");
}

}  // namespace korvane
