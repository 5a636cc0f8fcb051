// Translations between the C library's (newlib's) numbers and structures and the console
// kernel's: they differ in errno values, open flags, fcntl commands, signal numbers and
// the stat64 and dirent64 layouts the kernel fills in.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>

namespace linux24 {

// The kernel's struct stat64 as the old ARM ABI lays it out: 64-bit members aligned to
// 4 bytes, so st_size starts at byte 44 (an EABI compiler would put it at 48).
struct __attribute__((packed, aligned(4))) KernelStat64 {
    uint64_t dev;
    uint8_t pad0[4];
    uint32_t ino_low;
    uint32_t mode;
    uint32_t nlink;
    uint32_t uid;
    uint32_t gid;
    uint64_t rdev;
    uint8_t pad3[4];
    int64_t size;
    uint32_t blksize;
    uint64_t blocks;
    uint32_t atime, atime_nsec;
    uint32_t mtime, mtime_nsec;
    uint32_t ctime, ctime_nsec;
    uint64_t ino;
};
static_assert(sizeof(KernelStat64) == 96);

// The kernel's dirent64 record as getdents64 writes it (64-bit members at offset 0 and 8
// keep the same place under both ABIs).
struct __attribute__((packed, aligned(4))) KernelDirent64 {
    uint64_t ino;
    int64_t off;
    uint16_t reclen;
    uint8_t type;
    char name[1];
};

int errno_from_kernel(int kernel_errno);
int errno_to_kernel(int libc_errno);

// open(2) flags; nullopt-like -1 never occurs: unknown bits are refused by the caller.
unsigned open_flags_to_kernel(int libc_flags);
int open_flags_from_kernel(unsigned kernel_flags);
// Flag bits of the C library that the kernel has no counterpart for.
int open_flags_unsupported(int libc_flags);

// fcntl commands: the kernel's number, or -1 for a command it lacks.
int fcntl_command_to_kernel(int libc_command);

int signal_to_kernel(int libc_signal);
int signal_from_kernel(int kernel_signal);

// Copies a getdents64 record into the C library's struct dirent (a name longer than
// its field is cut; the kernel's names are at most 255 bytes).
void dirent_from_kernel(const KernelDirent64& in, struct dirent* out);

// A wait status with the kernel's signal number in it made the C library's.
int wait_status_from_kernel(int status);

// Fills the C library's struct stat; false when the size does not fit its 32-bit off_t
// (the caller reports EOVERFLOW, as a C library without large-file calls does).
bool stat_from_kernel(const KernelStat64& in, struct stat* out);

}  // namespace linux24
