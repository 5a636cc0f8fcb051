#include "platform/vconsole/recorder.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fd_io.h"
#include "platform/seam/run_clock.h"
#include "platform/vconsole/config.h"
#include "platform/vconsole/script.h"

namespace korvane::vconsole {

namespace {

// The status a run ends with when its recording could not be written.
constexpr int kRecordingFailedStatus = 2;

struct Recorder {
    int fd = -1;
    std::string path;
    uint64_t tick = ~uint64_t{0};  // the tick of the last read (none yet)
    uint32_t held = 0;             // the word this tick holds, as the last button line says
    bool failed = false;           // a line could not be written: the run must not end in 0
};

Recorder& recorder() {
    static Recorder r;
    return r;
}

// Writes all of text to fd without the SIGPIPE a pipe whose reader left would raise:
// the signal is held back in this thread for the write, and one the write raised is
// taken off again (one that was already waiting stays). errno says why on failure.
bool writeWithoutSigpipe(int fd, const std::string& text) {
    sigset_t pipeOnly, before, pending;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigpending(&pending);
    const bool waitingBefore = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &before);
    const bool ok = fdio::writeAll(fd, text.data(), text.size());
    const int error = errno;
    if (!ok && error == EPIPE && !waitingBefore) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return ok;
}

void endFile(Recorder& r) {
    if (::close(r.fd) != 0 && errno != EINTR && !r.failed) {
        r.failed = true;
        std::fprintf(stderr, "GP2X_RECORD: cannot write %s: %s\n", r.path.c_str(),
                     std::strerror(errno));
    }
    r.fd = -1;
}

// Writes a line of the recording. A reader that left (a pipe) ends the recording, not
// the run: it is said once and the program goes on. Any other failure (a full disk)
// leaves a recording that would replay another run: it is said, and false returned.
bool writeLine(const std::string& line) {
    Recorder& r = recorder();
    if (writeWithoutSigpipe(r.fd, line)) return true;
    const int error = errno;
    if (error == EPIPE) {
        std::fprintf(stderr,
                     "GP2X_RECORD: the reader of %s left; the recording ends at tick %llu\n",
                     r.path.c_str(), static_cast<unsigned long long>(scriptTick()));
        endFile(r);
        return true;
    }
    std::fprintf(stderr, "GP2X_RECORD: cannot write %s: %s; the recording is incomplete\n",
                 r.path.c_str(), std::strerror(error));
    r.failed = true;
    endFile(r);
    return false;
}

void writeButtonLine(uint64_t tick, uint32_t word) {
    const std::string line = std::to_string(tick) + " " + scriptButtonsText(word) + "\n";
    if (!writeLine(line)) std::exit(kRecordingFailedStatus);  // the end path still runs
}

// Registered before the runtime's own end path, so it runs after it: a recording that
// failed as the program ended (its quit line) turns the exit status into a failure.
void failedRecordingStatusAtExit() {
    if (!recorder().failed) return;
    std::fflush(nullptr);
    std::_Exit(kRecordingFailedStatus);
}

const bool recordingOpenedAtStart = [] {
    const std::string path = setting("RECORD");
    if (path.empty()) return false;
    // A script being replayed may be the file the new recording replaces.
    loadScriptFromEnvironment();
    Recorder& r = recorder();
    r.path = path;
    r.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (r.fd < 0) {
        std::fprintf(stderr, "GP2X_RECORD: cannot write %s: %s\n", path.c_str(),
                     std::strerror(errno));
        std::exit(kRecordingFailedStatus);
    }
    std::atexit(failedRecordingStatusAtExit);
    startTickCounter();
    writeButtonLine(0, 0);  // the recording drives the buttons from the start when replayed
    // The run's seed, so that the replay draws the same random numbers.
    uint32_t seed = 0;
    if (r.fd >= 0 && seam::consoleSeed(seed) && !writeLine("0 seed " + std::to_string(seed) + "\n"))
        std::exit(kRecordingFailedStatus);
    return true;
}();

}  // namespace

bool recording() {
    return recorder().fd >= 0;
}

uint32_t recordButtonRead(uint32_t live) {
    Recorder& r = recorder();
    if (r.fd < 0) return live;
    const uint64_t tick = scriptTick();
    if (tick == r.tick) return r.held;
    r.tick = tick;
    if (live != r.held) {
        writeButtonLine(tick, live);
        r.held = live;
    }
    return live;
}

void finishRecording() {
    Recorder& r = recorder();
    if (r.fd < 0) return;
    // Called as the program ends: a failure is said here and the exit status set at exit.
    if (writeLine(std::to_string(scriptTick()) + " quit\n") && r.fd >= 0) endFile(r);
}

}  // namespace korvane::vconsole
