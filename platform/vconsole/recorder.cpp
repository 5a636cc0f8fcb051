#include "platform/vconsole/recorder.h"

#include <fcntl.h>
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

struct Recorder {
    int fd = -1;
    uint64_t tick = ~uint64_t{0};  // the tick of the last read (none yet)
    uint32_t held = 0;             // the word this tick holds, as the last button line says
};

Recorder& recorder() {
    static Recorder r;
    return r;
}

void writeButtonLine(uint64_t tick, uint32_t word) {
    const std::string line = std::to_string(tick) + " " + scriptButtonsText(word) + "\n";
    fdio::writeAll(recorder().fd, line.data(), line.size());
}

const bool recordingOpenedAtStart = [] {
    const std::string path = setting("RECORD");
    if (path.empty()) return false;
    // A script being replayed may be the file the new recording replaces.
    loadScriptFromEnvironment();
    Recorder& r = recorder();
    r.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (r.fd < 0) {
        std::fprintf(stderr, "GP2X_RECORD: cannot write %s: %s\n", path.c_str(),
                     std::strerror(errno));
        std::exit(2);
    }
    startTickCounter();
    writeButtonLine(0, 0);  // the recording drives the buttons from the start when replayed
    // The run's seed, so that the replay draws the same random numbers.
    uint32_t seed = 0;
    if (seam::consoleSeed(seed)) {
        const std::string line = "0 seed " + std::to_string(seed) + "\n";
        fdio::writeAll(r.fd, line.data(), line.size());
    }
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
    const std::string line = std::to_string(scriptTick()) + " quit\n";
    fdio::writeAll(r.fd, line.data(), line.size());
    ::close(r.fd);
    r.fd = -1;
}

}  // namespace korvane::vconsole
