// The virtual console's start-up sound partition.
//
// The console's /dev/mtdblock/2 is a block device of 393,216 bytes: a writer's bytes
// land from offset 0, the bytes after the written length stay as they were, and a
// write past the end fails. The virtual console keeps the partition's content in a
// fixed-size image file, GP2X_ROOT/dev/mtdblock/2.img, and puts a FIFO where the
// device would be. A thread drains each writer's session into the image.
//
// How a write past the end fails: before a writer connects, the FIFO is sized to a
// power-of-two number of pages and filled with padding, so that exactly the
// partition's length is left for the writer. The thread reads nothing while the
// writer is connected. A writer that fits ends and closes; the thread then drops the
// padding and copies the rest into the image. A writer with more bytes than fit
// blocks on the full FIFO; the thread copies what is there (without taking it out of
// the FIFO), closes its end, and the writer's pending write fails, so it ends with
// a non-zero status. The only judgement call is a FIFO that is exactly full while its
// writer stays connected: a writer with exactly the partition's length closes within
// moments, so one that stays silent for kStallMs has more to write.
//
// A block device reports a write past its end as an error (no space left), and dd
// ends with status 1. A pipe whose reader has gone raises SIGPIPE instead, which
// would kill dd; so from the moment a writer claims the partition until its session
// ends, SIGPIPE is ignored, the writer's shell and dd inherit that, and dd sees its
// failed write as an error and ends with status 1 as on the console.
//
// When the image cannot be written (a read-only device folder, the image replaced by
// something else) the partition stores nothing, and no writer may believe otherwise:
// each session then fills the FIFO completely, so a writer's first byte blocks, and
// closes it after kStallMs, failing the write. An image removed while the program
// runs is made again, erased, before the session's bytes are stored. A writer's claim
// checks the image again, so a session prepared before the image changed is made
// again to match; only an image that breaks while a writer writes goes unnoticed
// by that writer (reported on standard error).
#include "platform/seam/flash_partition.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd_io.h"
#include "platform/seam/paths.h"

namespace korvane::seam {

namespace {

constexpr long kPartitionBytes = kStartupSoundPartitionBytes;
constexpr int kPollMs = 100;
constexpr int kStallMs = 2500;
constexpr unsigned char kErasedByte = 0xFF;

// A session is ready once the FIFO is padded; a writer must not connect before that,
// or its first bytes would come before the padding. Each session serves one writer:
// a caller claims the ready session, and the next caller waits for the next one.
std::mutex stateMutex;
std::condition_variable stateChanged;
uint64_t generation = 0;         // sessions made ready so far
uint64_t claimedGeneration = 0;  // the session last handed to a writer
bool sessionReady = false;
bool sessionPristine = false;  // nothing has reached the ready session yet
bool drainStopped = false;
bool sessionStoring = false;    // the ready session stores its bytes (else it rejects them)
bool restartRequested = false;  // a writer wants a session that matches the image

// SIGPIPE's disposition before a writer claimed the partition.
struct sigaction sigpipeBefore {};
bool sigpipeIgnored = false;

void ignoreSigpipeForWriter() {
    if (sigpipeIgnored) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigpipeIgnored = ::sigaction(SIGPIPE, &ignore, &sigpipeBefore) == 0;
}

void restoreSigpipe() {
    if (!sigpipeIgnored) return;
    ::sigaction(SIGPIPE, &sigpipeBefore, nullptr);
    sigpipeIgnored = false;
}

void sessionMadeReady(bool storing) {
    const std::lock_guard<std::mutex> lock(stateMutex);
    ++generation;
    sessionReady = true;
    sessionPristine = true;
    sessionStoring = storing;
    stateChanged.notify_all();
}

// True when a writer asked for a fresh session and nothing has reached this one.
bool restartWanted() {
    const std::lock_guard<std::mutex> lock(stateMutex);
    return restartRequested && sessionPristine;
}

void sessionTouched() {
    const std::lock_guard<std::mutex> lock(stateMutex);
    sessionPristine = false;
}

void sessionEnded() {
    const std::lock_guard<std::mutex> lock(stateMutex);
    sessionReady = false;
    if (claimedGeneration == generation) restoreSigpipe();
    stateChanged.notify_all();
}

void report(const std::string& what) {
    std::fprintf(stderr, "flash partition: %s: %s\n", what.c_str(), std::strerror(errno));
}

long pageSize() {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? page : 4096;
}

// The FIFO capacity that leaves exactly the partition's length after whole pages
// of padding: the next power-of-two number of pages above the partition.
long wantedCapacity() {
    const long page = pageSize();
    long pages = 1;
    while (pages * page <= kPartitionBytes) pages *= 2;
    return pages * page;
}

// Up to size bytes a pipe holds now; gives the count read.
size_t readAvailable(int fd, unsigned char* data, size_t size) {
    return static_cast<size_t>(std::max<std::int64_t>(0, fdio::readUpTo(fd, data, size)));
}

// The image, open for writing: created erased when missing, brought back to the
// partition's length when it has another one. Gives -1 when it cannot be written;
// that is reported once until it can be written again.
int openImage(const std::string& image) {
    static std::atomic<bool> failureReported = false;
    int fd = ::open(image.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat st {};
    bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && st.st_size != kPartitionBytes) {
        const std::vector<unsigned char> erased(kPartitionBytes, kErasedByte);
        ok = ::ftruncate(fd, 0) == 0 && fdio::writeAllAt(fd, erased.data(), erased.size(), 0);
    }
    if (!ok) {
        if (!failureReported) report("cannot write " + image + "; nothing can be installed");
        failureReported = true;
        if (fd >= 0) ::close(fd);
        return -1;
    }
    failureReported = false;
    return fd;
}

bool imageWritable(const std::string& image) {
    const int fd = openImage(image);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

bool prepareFifo(const std::string& fifo) {
    struct stat st {};
    if (::lstat(fifo.c_str(), &st) == 0) {
        if (S_ISFIFO(st.st_mode)) return true;
        ::unlink(fifo.c_str());
    }
    if (::mkfifo(fifo.c_str(), 0666) != 0 && errno != EEXIST) {
        report("cannot make " + fifo);
        return false;
    }
    return true;
}

int pending(int fd) {
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Held while a session's bytes go into the image, so a reader sees it before or after.
std::mutex imageMutex;

// Copies the session's bytes, those after the padding, into the image from offset 0.
void storeSession(const std::string& image, const std::vector<unsigned char>& fifoBytes,
                  long padding) {
    if (fifoBytes.size() <= static_cast<size_t>(padding)) return;
    const unsigned char* data = fifoBytes.data() + padding;
    size_t size = fifoBytes.size() - static_cast<size_t>(padding);
    if (size > static_cast<size_t>(kPartitionBytes)) size = static_cast<size_t>(kPartitionBytes);
    const std::lock_guard<std::mutex> lock(imageMutex);
    const int fd = openImage(image);
    if (fd < 0) return;
    if (!fdio::writeAllAt(fd, data, size, 0)) report("cannot write " + image);
    ::close(fd);
}

// Takes a copy of what the FIFO holds without taking it out, so the blocked
// writer stays blocked until the FIFO is closed.
std::vector<unsigned char> peekAll(int fifoFd, long capacity) {
    std::vector<unsigned char> copy;
    int p[2];
    if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0) return copy;
    ::fcntl(p[1], F_SETPIPE_SZ, static_cast<int>(capacity));
    const ssize_t n = ::tee(fifoFd, p[1], static_cast<size_t>(capacity), SPLICE_F_NONBLOCK);
    if (n > 0) {
        copy.resize(static_cast<size_t>(n));
        copy.resize(readAvailable(p[0], copy.data(), copy.size()));
    }
    ::close(p[0]);
    ::close(p[1]);
    return copy;
}

// One writer's session, from the moment the FIFO is padded until it is closed.
// Returns false when the FIFO cannot be used at all.
bool runSession(const std::string& fifo, const std::string& image) {
    // A reader first, so the padding writer's open does not wait.
    const int first = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (first < 0) {
        report("cannot open " + fifo);
        return false;
    }
    if (pending(first) != 0) {
        // The writer of a session that ended in an overflow has not gone yet; with
        // no reader its pending write fails, and it leaves.
        ::close(first);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return true;
    }
    // With nowhere to store, the padding fills the FIFO: no byte gets in.
    const bool storing = imageWritable(image);
    const long capacity =
        ::fcntl(first, F_SETPIPE_SZ, static_cast<int>(storing ? wantedCapacity() : pageSize()));
    const long padding = storing ? capacity - kPartitionBytes : capacity;
    if (capacity < 0 || padding <= 0 || padding % pageSize() != 0) {
        report("cannot size " + fifo);
        ::close(first);
        return false;
    }
    const int padder = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const std::vector<unsigned char> zeros(static_cast<size_t>(padding), 0);
    const bool padded = padder >= 0 && ::write(padder, zeros.data(), zeros.size()) == padding;
    if (padder >= 0) ::close(padder);
    // A reader opened after the padding writer left reports a hang-up only once a
    // new writer has come and gone.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ::close(first);
    if (!padded || fd < 0) {
        report("cannot prepare " + fifo);
        if (fd >= 0) ::close(fd);
        return false;
    }

    sessionMadeReady(storing);
    int lastPending = pending(fd);
    auto lastChange = std::chrono::steady_clock::now();
    for (;;) {
        pollfd p{fd, 0, 0};
        const int r = ::poll(&p, 1, kPollMs);
        if (r < 0 && errno != EINTR) break;
        const int now = pending(fd);
        if ((p.revents & POLLHUP) != 0) {
            // The writer has ended: everything it wrote fits.
            sessionEnded();
            std::vector<unsigned char> all(static_cast<size_t>(now > 0 ? now : 0));
            all.resize(readAvailable(fd, all.data(), all.size()));
            if (storing) storeSession(image, all, padding);
            break;
        }
        if (now == lastPending && restartWanted()) break;
        if (now != lastPending) {
            sessionTouched();
            lastPending = now;
            lastChange = std::chrono::steady_clock::now();
            continue;
        }
        const auto still = std::chrono::steady_clock::now() - lastChange;
        const bool nearlyFull = now > capacity - pageSize();
        if (nearlyFull && still > std::chrono::milliseconds(kStallMs)) {
            // The writer waits to write past the end: what fits is kept, and
            // closing the FIFO fails its write.
            if (storing) storeSession(image, peekAll(fd, capacity), padding);
            ::close(fd);
            sessionEnded();
            // Give the writer time to see its write fail before a new reader appears.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return true;
        }
    }
    sessionEnded();
    ::close(fd);
    return true;
}

void drain(std::string fifo, std::string image) {
    while (runSession(fifo, image)) {
    }
    const std::lock_guard<std::mutex> lock(stateMutex);
    drainStopped = true;
    stateChanged.notify_all();
}

std::string imagePath() {
    return hostPath(kStartupSoundPartition) + ".img";
}

}  // namespace

long startupSoundPartitionBytes() {
    return kPartitionBytes;
}

std::string startupSoundPartition() {
    static std::once_flag started;
    static std::string path;
    std::call_once(started, [] {
        path = hostPath(kStartupSoundPartition);
        const std::string folder = path.substr(0, path.rfind('/'));
        ::mkdir(folder.c_str(), 0755);
        const std::string image = imagePath();
        if (prepareFifo(path)) {
            std::thread(drain, path, image).detach();
        } else {
            drainStopped = true;
        }
    });
    std::unique_lock<std::mutex> lock(stateMutex);
    const auto nextSession = [] { return generation != claimedGeneration || drainStopped; };
    if (claimedGeneration != 0) {
        // The last writer's session closes as soon as that writer has gone. One that
        // never reached the partition (its input could not be read) leaves the
        // session untouched, and the next writer takes it over.
        stateChanged.wait_for(lock, std::chrono::milliseconds(300), nextSession);
        if (!nextSession() && !sessionPristine)
            stateChanged.wait_for(lock, std::chrono::seconds(5), nextSession);
    }
    stateChanged.wait_for(lock, std::chrono::seconds(5),
                          [] { return sessionReady || drainStopped; });
    // The image may have become writable, or stopped being so, since the session
    // was prepared: an untouched session is then made again to match.
    if (sessionReady && sessionPristine && imageWritable(imagePath()) != sessionStoring) {
        restartRequested = true;
        const uint64_t stale = generation;
        stateChanged.wait_for(lock, std::chrono::seconds(5), [stale] {
            return (sessionReady && generation != stale) || drainStopped;
        });
        restartRequested = false;
    }
    claimedGeneration = generation;
    if (sessionReady) ignoreSigpipeForWriter();
    return path;
}

bool readStartupSoundPartition(std::vector<std::uint8_t>& bytes, std::size_t maxBytes) {
    bytes.clear();
    const std::lock_guard<std::mutex> lock(imageMutex);
    const std::size_t partition = static_cast<std::size_t>(kPartitionBytes);
    // Opened without waiting: an image replaced by a pipe would otherwise block the
    // read until some writer came; its type is checked before anything is read.
    const int fd = ::open(imagePath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // Nothing was ever installed: the flash is erased.
        bytes.assign(std::min(maxBytes, partition), kErasedByte);
        return true;
    }
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        report("cannot read " + imagePath());
        if (fd >= 0) ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "flash partition: %s is not a regular file\n", imagePath().c_str());
        ::close(fd);
        return false;
    }
    std::vector<std::uint8_t> content(std::min(maxBytes, partition));
    const size_t got = readAvailable(fd, content.data(), content.size());
    ::close(fd);
    content.resize(got);
    bytes.swap(content);
    return true;
}

}  // namespace korvane::seam
