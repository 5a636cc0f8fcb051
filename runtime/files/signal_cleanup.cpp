#include "runtime/files/signal_cleanup.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace korvane::files {

namespace {

// A handler may not allocate, so the paths live in fixed buffers. Each has a
// flag that is clear while the buffer is rewritten: a signal arriving then
// leaves that path alone rather than read half of it.
struct NotedPath {
    char text[PATH_MAX] = {};
    volatile sig_atomic_t valid = 0;

    void set(const char* path) {
        valid = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        const size_t n = std::strlen(path);
        if (n == 0 || n >= sizeof text) return;
        std::memcpy(text, path, n + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        valid = 1;
    }
};

NotedPath notedFolder;
NotedPath notedFile;
NotedPath notedUnfinished;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Runs with its own action reset to the default one (SA_RESETHAND): once the
// files are gone, the same signal, raised again, ends the process as it would
// have without us.
void removeAndGoOn(int signal) {
    if (notedFile.valid != 0) ::unlink(notedFile.text);
    if (notedFolder.valid != 0) ::rmdir(notedFolder.text);
    if (notedUnfinished.valid != 0) ::unlink(notedUnfinished.text);
    ::raise(signal);
}

void installHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signal : kEndingSignals) {
        struct sigaction now {};
        // A program that set its own action, or ignores the signal, keeps it.
        if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
        struct sigaction cleanup {};
        cleanup.sa_handler = removeAndGoOn;
        cleanup.sa_flags = SA_RESETHAND;
        sigemptyset(&cleanup.sa_mask);
        ::sigaction(signal, &cleanup, nullptr);
    }
}

// Does nothing: caught rather than ignored, so that a program the shell starts
// gets the default action back.
void goOnPastSizeLimit(int) {}

}  // namespace

void failWritesPastSizeLimit() {
    struct sigaction now {};
    if (::sigaction(SIGXFSZ, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
    struct sigaction caught {};
    caught.sa_handler = goOnPastSizeLimit;
    caught.sa_flags = SA_RESTART;
    sigemptyset(&caught.sa_mask);
    ::sigaction(SIGXFSZ, &caught, nullptr);
}

void noteExtractionFolder(const char* folder) {
    notedFolder.set(folder);
    if (notedFolder.valid != 0) installHandlers();
}

void noteExtractedFile(const char* path) {
    notedFile.set(path);
}

void noteUnfinishedFile(const char* path) {
    notedUnfinished.set(path);
    if (notedUnfinished.valid != 0) installHandlers();
}

}  // namespace korvane::files
