// Files and folders: newlib's system-call functions and the POSIX calls it leaves out,
// each one kernel call with its flags and structures translated.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux24/kernel_call.h"
#include "platform/linux24/translate.h"

namespace linux24 {

// Gives programs the C library's file calls on top of raw kernel calls. Most of them pack their
// arguments into longs, make one kernel call and pass its result through to_result, which hands a
// success on unchanged and turns an error into errno and -1: a kernel result of -2 sets errno to
// the translation of 2. Flags, fcntl commands and stat structures are translated on the way in or
// out, and the folder reader and the assembly calls use the same error path.
long to_result(long result) {
    if (!is_error(result)) return result;
    errno = errno_from_kernel(static_cast<int>(-result));
    return -1;
}

namespace {

long fail(int libc_errno) {
    errno = libc_errno;
    return -1;
}

long arg(const void* p) {
    return reinterpret_cast<long>(p);
}

// The kernel call is an argument of this function, so it has already run and filled the structure
// when the body starts; kernel is a reference and therefore shows the filled contents. They are
// looked at only after the result is known to be good. Values that cannot be converted give
// EOVERFLOW.
int stat_result(long result, const KernelStat64& kernel, struct stat* out) {
    if (to_result(result) < 0) return -1;
    if (!stat_from_kernel(kernel, out)) return static_cast<int>(fail(EOVERFLOW));
    return 0;
}

}  // namespace
}  // namespace linux24

using namespace linux24;

extern "C" {

int _open(const char* path, int flags, ...) {
    mode_t mode = 0;
    // Callers pass a mode only along with O_CREAT, so the argument is fetched only then; otherwise
    // the mode is 0.
    if (flags & O_CREAT) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    // This check comes before the kernel call, so a refused open creates no file and leaves no
    // descriptor behind.
    if (open_flags_unsupported(flags)) return static_cast<int>(fail(EINVAL));
    // Files past 2 GiB open too: reads and writes go through; only their size cannot be
    // told through newlib's 32-bit off_t.
    constexpr unsigned kLargeFile = 0400000;
    long fd = to_result(kernel_call<kOpen>(arg(path), open_flags_to_kernel(flags) | kLargeFile,
                                           static_cast<long>(mode)));
    // 2.4 has no O_CLOEXEC: the descriptor gets the flag right after (the gap matters only
    // to a thread that forks meanwhile).
    if (fd >= 0 && (flags & O_CLOEXEC)) kernel_call<kFcntl64>(fd, 2, FD_CLOEXEC);
    return static_cast<int>(fd);
}
// The plain name is a second symbol for the same function, so callers of either name run one body
// and a change to it reaches both.
int open(const char* path, int flags, ...) __attribute__((alias("_open")));

int _close(int fd) {
    return static_cast<int>(to_result(kernel_call<kClose>(fd)));
}
int close(int fd) __attribute__((alias("_close")));

_ssize_t _read(int fd, void* buffer, size_t size) {
    return to_result(kernel_call<kRead>(fd, arg(buffer), static_cast<long>(size)));
}
_ssize_t read(int fd, void* buffer, size_t size) __attribute__((alias("_read")));

_ssize_t _write(int fd, const void* buffer, size_t size) {
    return to_result(kernel_call<kWrite>(fd, arg(buffer), static_cast<long>(size)));
}
_ssize_t write(int fd, const void* buffer, size_t size) __attribute__((alias("_write")));

off_t _lseek(int fd, off_t offset, int whence) {
    // _llseek takes the 64-bit offset in two halves and writes the result to memory.
    long long result = 0;
    // Widening first keeps the sign: an offset of -10 goes out as a high half of -1 and a low half
    // of -10, so seeking backwards works.
    long long wide = offset;
    long r = kernel_call<kLlseek>(fd, static_cast<long>(wide >> 32), static_cast<long>(wide),
                                  arg(&result), whence);
    if (to_result(r) < 0) return -1;
    // The largest position that can be returned is 2147483647; one byte more gives EOVERFLOW
    // instead of a negative number.
    if (result > 0x7fffffffLL) return static_cast<off_t>(fail(EOVERFLOW));
    return static_cast<off_t>(result);
}
off_t lseek(int fd, off_t offset, int whence) __attribute__((alias("_lseek")));

int _fstat(int fd, struct stat* out) {
    KernelStat64 kernel{};
    return stat_result(kernel_call<kFstat64>(fd, arg(&kernel)), kernel, out);
}
int fstat(int fd, struct stat* out) __attribute__((alias("_fstat")));

int _stat(const char* path, struct stat* out) {
    KernelStat64 kernel{};
    return stat_result(kernel_call<kStat64>(arg(path), arg(&kernel)), kernel, out);
}
int stat(const char* path, struct stat* out) __attribute__((alias("_stat")));

int lstat(const char* path, struct stat* out) {
    KernelStat64 kernel{};
    return stat_result(kernel_call<kLstat64>(arg(path), arg(&kernel)), kernel, out);
}

int _isatty(int fd) {
    // TCGETS succeeds only on a terminal.
    unsigned char termios[64];
    // The buffer only gives the kernel somewhere to write the settings; nothing reads them.
    if (kernel_call<kIoctl>(fd, 0x5401, arg(termios)) == 0) return 1;
    errno = ENOTTY;
    return 0;
}
int isatty(int fd) __attribute__((alias("_isatty")));

int _link(const char* from, const char* to) {
    return static_cast<int>(to_result(kernel_call<kLink>(arg(from), arg(to))));
}
int link(const char* from, const char* to) __attribute__((alias("_link")));

int _unlink(const char* path) {
    return static_cast<int>(to_result(kernel_call<kUnlink>(arg(path))));
}
int unlink(const char* path) __attribute__((alias("_unlink")));

int _rename(const char* from, const char* to) {
    return static_cast<int>(to_result(kernel_call<kRename>(arg(from), arg(to))));
}
int rename(const char* from, const char* to) __attribute__((alias("_rename")));

int _mkdir(const char* path, mode_t mode) {
    return static_cast<int>(to_result(kernel_call<kMkdir>(arg(path), static_cast<long>(mode))));
}
int mkdir(const char* path, mode_t mode) __attribute__((alias("_mkdir")));
int rmdir(const char* path) {
    return static_cast<int>(to_result(kernel_call<kRmdir>(arg(path))));
}
int chdir(const char* path) {
    return static_cast<int>(to_result(kernel_call<kChdir>(arg(path))));
}
int chmod(const char* path, mode_t mode) {
    return static_cast<int>(to_result(kernel_call<kChmod>(arg(path), static_cast<long>(mode))));
}
int fchmod(int fd, mode_t mode) {
    return static_cast<int>(to_result(kernel_call<kFchmod>(fd, static_cast<long>(mode))));
}
int access(const char* path, int mode) {
    return static_cast<int>(to_result(kernel_call<kAccess>(arg(path), mode)));
}
mode_t umask(mode_t mask) {
    // umask cannot fail and returns the previous mask, so the result skips the error check.
    return static_cast<mode_t>(kernel_call<kUmask>(static_cast<long>(mask)));
}
int symlink(const char* target, const char* path) {
    return static_cast<int>(to_result(kernel_call<kSymlink>(arg(target), arg(path))));
}
ssize_t readlink(const char* path, char* buffer, size_t size) {
    // The result is the number of bytes placed in the buffer; no terminating zero is added.
    return to_result(kernel_call<kReadlink>(arg(path), arg(buffer), static_cast<long>(size)));
}

char* getcwd(char* buffer, size_t size) {
    // On success the kernel gives a length, not a pointer, so the caller's own buffer is returned.
    if (to_result(kernel_call<kGetcwd>(arg(buffer), static_cast<long>(size))) < 0) return nullptr;
    return buffer;
}

int dup(int fd) {
    return static_cast<int>(to_result(kernel_call<kDup>(fd)));
}
int dup2(int fd, int to) {
    return static_cast<int>(to_result(kernel_call<kDup2>(fd, to)));
}
int pipe(int fds[2]) {
    return static_cast<int>(to_result(kernel_call<kPipe>(arg(fds))));
}
// 2.4 has no pipe2: the flags are set on both ends after the pipe is made.
int pipe2(int fds[2], int flags) {
    // Unknown flags are refused before any pipe exists, so there is nothing to undo.
    if (flags & ~(O_CLOEXEC | O_NONBLOCK)) {
        errno = EINVAL;
        return -1;
    }
    if (pipe(fds) != 0) return -1;
    for (int i = 0; i < 2; ++i) {
        bool ok = true;
        if (flags & O_CLOEXEC) ok = fcntl(fds[i], F_SETFD, FD_CLOEXEC) == 0;
        // The current flags are read and added to, because F_SETFL replaces the whole set.
        if (ok && (flags & O_NONBLOCK))
            ok = fcntl(fds[i], F_SETFL, fcntl(fds[i], F_GETFL) | O_NONBLOCK) == 0;
        // A failure on either end closes both, so the caller never gets half a pipe.
        if (!ok) {
            close(fds[0]);
            close(fds[1]);
            return -1;
        }
    }
    return 0;
}
int fsync(int fd) {
    return static_cast<int>(to_result(kernel_call<kFsync>(fd)));
}
int ftruncate(int fd, off_t length) {
    return static_cast<int>(to_result(kernel_call<kFtruncate>(fd, length)));
}

int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    // The argument is taken as a long, which on this 32-bit target holds a number or a pointer
    // alike.
    long value = va_arg(ap, long);
    va_end(ap);
    return static_cast<int>(to_result(kernel_call<kIoctl>(fd, static_cast<long>(request), value)));
}

int fcntl(int fd, int command, ...) {
    va_list ap;
    va_start(ap, command);
    long value = va_arg(ap, long);
    va_end(ap);
    int kernel_command = fcntl_command_to_kernel(command);
    if (kernel_command < 0) return static_cast<int>(fail(EINVAL));
    // Only F_SETFL carries open flags in its argument; other commands pass theirs on untouched.
    if (command == F_SETFL)
        value = static_cast<long>(open_flags_to_kernel(static_cast<int>(value)));
    long result = to_result(kernel_call<kFcntl64>(fd, kernel_command, value));
    // The flags come back in the library's numbering, so a caller can add one and hand the result
    // to F_SETFL, as pipe2 does. The test for a negative result keeps an error's -1 from being
    // translated as if it were flags.
    if (command == F_GETFL && result >= 0)
        result = open_flags_from_kernel(static_cast<unsigned>(result));
    return static_cast<int>(result);
}
int _fcntl(int fd, int command, ...) __attribute__((alias("fcntl")));

}  // extern "C"

// The error path of the calls written in assembly: r0 holds the kernel's -errno.
extern "C" long linux24_call_failed(long result) {
    // This sets errno and returns -1, which the assembly can hand to its own caller as the result.
    return to_result(result);
}
