// The translations between newlib's numbers and structures and the kernel's, each against
// the kernel's published values.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstddef>
#include <cstring>

#include "platform/linux24/translate.h"

namespace {

using namespace linux24;

// One pair of equivalent numbers, the kernel's first. The tables for errno, fcntl commands and
// signals below share it, so their rows must keep this order.
struct Number {
    int kernel;
    int libc;
};

// The low numbers agree on both sides, the higher ones do not: the kernel's 88 is ENOTSOCK, while
// newlib uses 88 for ENOSYS. Passed on untranslated, such a number would name a different error.
TEST(Linux24Translate, ErrnoBothWays) {
    const Number cases[] = {
        {2, ENOENT},        {13, EACCES},      {17, EEXIST},       {21, EISDIR},
        {28, ENOSPC},       {34, ERANGE},      {36, ENAMETOOLONG}, {38, ENOSYS},
        {39, ENOTEMPTY},    {40, ELOOP},       {75, EOVERFLOW},    {88, ENOTSOCK},
        {98, EADDRINUSE},   {104, ECONNRESET}, {110, ETIMEDOUT},   {111, ECONNREFUSED},
        {115, EINPROGRESS}, {11, EAGAIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errno_from_kernel(c.kernel), c.libc) << "kernel errno " << c.kernel;
        EXPECT_EQ(errno_to_kernel(c.libc), c.kernel) << "libc errno " << c.libc;
    }
}

// Each row must survive both directions, so a flag that is merely dropped on the way to the kernel
// fails on the way back. The kernel's values are in octal: 01 | 0100 | 01000 is write-only, create
// and truncate.
TEST(Linux24Translate, OpenFlagsToKernelAndBack) {
    struct {
        int libc;
        unsigned kernel;
    } const cases[] = {
        {O_RDONLY, 0},
        {O_WRONLY | O_CREAT | O_TRUNC, 01 | 0100 | 01000},
        {O_WRONLY | O_CREAT | O_APPEND, 01 | 0100 | 02000},
        {O_RDWR | O_CREAT | O_EXCL, 02 | 0100 | 0200},
        {O_RDONLY | O_NONBLOCK | O_NOCTTY, 04000 | 0400},
        {O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 040000 | 0100000},
        {O_WRONLY | O_SYNC, 01 | 010000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(open_flags_to_kernel(c.libc), c.kernel) << std::hex << c.libc;
        EXPECT_EQ(open_flags_from_kernel(c.kernel), c.libc) << std::oct << c.kernel;
        // 0 means that every flag given is either translated or knowingly ignored.
        EXPECT_EQ(open_flags_unsupported(c.libc), 0);
    }
    // O_CLOEXEC has no open flag on 2.4 (the descriptor flag is set after the open).
    EXPECT_EQ(open_flags_to_kernel(O_RDONLY | O_CLOEXEC), 0u);
    // Any nonzero answer marks a flag that the layer cannot honour, so a caller can refuse the
    // open instead of losing the flag silently.
    EXPECT_NE(open_flags_unsupported(O_RDONLY | O_EXEC), 0);
    // fopen's "b" becomes O_BINARY here, which Linux has no use for: taken and dropped.
    EXPECT_EQ(open_flags_unsupported(O_RDONLY | O_BINARY), 0);
    EXPECT_EQ(open_flags_to_kernel(O_WRONLY | O_BINARY), 1u);
}

TEST(Linux24Translate, FcntlCommands) {
    // The -1 rows are commands for which the function offers no kernel number. A caller has to
    // check for it before making the call.
    const Number cases[] = {{0, F_DUPFD},  {1, F_GETFD},  {2, F_SETFD},  {3, F_GETFL}, {4, F_SETFL},
                            {8, F_SETOWN}, {9, F_GETOWN}, {-1, F_SETLK}, {-1, F_GETLK}};
    for (const auto& c : cases) EXPECT_EQ(fcntl_command_to_kernel(c.libc), c.kernel) << c.libc;
}

// Numbers overlap with different meanings: the kernel's 10 is SIGUSR1, but newlib's 10 is SIGBUS.
// Both directions are checked because signals are sent by one and reported by the other.
TEST(Linux24Translate, SignalsBothWays) {
    const Number cases[] = {
        {1, SIGHUP},   {2, SIGINT},   {6, SIGABRT},  {7, SIGBUS},   {9, SIGKILL},  {10, SIGUSR1},
        {11, SIGSEGV}, {12, SIGUSR2}, {13, SIGPIPE}, {14, SIGALRM}, {15, SIGTERM}, {17, SIGCHLD},
        {18, SIGCONT}, {19, SIGSTOP}, {20, SIGTSTP}, {23, SIGURG},  {29, SIGIO},   {31, SIGSYS},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signal_to_kernel(c.libc), c.kernel) << "libc signal " << c.libc;
        EXPECT_EQ(signal_from_kernel(c.kernel), c.libc) << "kernel signal " << c.kernel;
    }
    // pthread_kill relies on this negative answer to return EINVAL instead of sending some other
    // signal.
    EXPECT_EQ(signal_to_kernel(SIGEMT), -1);  // the kernel has none
}

// The low 7 bits hold the signal that killed the process, 0x80 marks a core dump, and the exit
// code sits in the next byte. An exit with 3 is 3 << 8 = 768, with no signal bits to translate.
TEST(Linux24Translate, WaitStatus) {
    struct {
        int kernel, libc;
    } const cases[] = {
        {3 << 8, 3 << 8},                      // exited with 3
        {10, SIGUSR1},                         // killed by the kernel's SIGUSR1
        {17 | 0x80, SIGCHLD | 0x80},           // killed by SIGCHLD, core dumped
        {(19 << 8) | 0x7f, (19 << 8) | 0x7f},  // stopped
    };
    for (const auto& c : cases) EXPECT_EQ(wait_status_from_kernel(c.kernel), c.libc) << c.kernel;
    // Reads the translated status through newlib's own macros, the way a program would.
    EXPECT_TRUE(WIFSIGNALED(wait_status_from_kernel(10)));
    EXPECT_EQ(WTERMSIG(wait_status_from_kernel(10)), SIGUSR1);
}

// The old ABI's stat64: filled byte by byte at the kernel's offsets.
TEST(Linux24Translate, Stat64AtTheOldAbiOffsets) {
    // 44 is not a multiple of 8: the old ABI aligns 64-bit fields to 4 bytes only. With natural
    // alignment size would move to 48 and shift the fields after it.
    EXPECT_EQ(offsetof(KernelStat64, size), 44u);
    EXPECT_EQ(offsetof(KernelStat64, blksize), 52u);
    EXPECT_EQ(offsetof(KernelStat64, atime), 64u);
    EXPECT_EQ(offsetof(KernelStat64, mtime), 72u);
    EXPECT_EQ(offsetof(KernelStat64, ino), 88u);

    // 96 bytes are the whole record: the last field, ino, starts at 88 and takes 8.
    unsigned char raw[96] = {};
    // memcpy rather than a pointer store, because a 64-bit value at offset 44 is not aligned for
    // one.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(raw + at, &v, 4); };
    auto put64 = [&](size_t at, uint64_t v) { std::memcpy(raw + at, &v, 8); };
    put64(0, 0x0301);       // dev
    put32(16, 0100644);     // mode
    put32(20, 2);           // nlink
    put32(24, 500);         // uid
    put64(44, 123456789);   // size
    put32(52, 4096);        // blksize
    put64(56, 241);         // blocks
    put32(72, 1700000000);  // mtime
    put32(76, 999);         // mtime_nsec
    put64(88, 77);          // ino
    KernelStat64 kernel;
    std::memcpy(&kernel, raw, sizeof raw);
    struct stat st;
    ASSERT_TRUE(stat_from_kernel(kernel, &st));
    EXPECT_EQ(st.st_dev, 0x0301);
    EXPECT_EQ(st.st_mode, 0100644u);
    EXPECT_EQ(st.st_nlink, 2);
    EXPECT_EQ(st.st_uid, 500);
    EXPECT_EQ(st.st_size, 123456789);
    EXPECT_EQ(st.st_blksize, 4096);
    EXPECT_EQ(st.st_blocks, 241);
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 999);
    EXPECT_EQ(st.st_ino, 77u);

    // 0x80000000 is 2147483648, one more than a signed 32-bit off_t can hold. Nothing else in the
    // record changes, so the refusal below comes from the size alone.
    put64(44, 0x80000000ULL);  // past newlib's 32-bit off_t
    std::memcpy(&kernel, raw, sizeof raw);
    EXPECT_FALSE(stat_from_kernel(kernel, &st));
}

TEST(Linux24Translate, Dirent64Record) {
    // Aligned to 8 because the bytes are read below through a KernelDirent64 pointer, whose first
    // fields are 64 bits wide.
    alignas(8) unsigned char raw[64] = {};
    uint64_t ino = 4242;
    int64_t off = 99;
    // The fixed part takes 8 + 8 + 2 + 1 = 19 bytes and the name with its terminator 6. The sum,
    // 25, is rounded up to the next multiple of 8.
    uint16_t reclen = 32;
    std::memcpy(raw, &ino, 8);
    std::memcpy(raw + 8, &off, 8);
    std::memcpy(raw + 16, &reclen, 2);
    raw[18] = DT_DIR;
    // The name starts right after the type byte, without padding. The count of 6 includes the
    // terminating zero.
    std::memcpy(raw + 19, "music", 6);
    struct dirent out;
    dirent_from_kernel(*reinterpret_cast<const KernelDirent64*>(raw), &out);
    EXPECT_EQ(out.d_ino, 4242u);
    EXPECT_EQ(out.d_off, 99);
    EXPECT_EQ(out.d_type, DT_DIR);
    EXPECT_STREQ(out.d_name, "music");
}

}  // namespace
