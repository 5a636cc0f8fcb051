// A system call of the console's kernel: Linux 2.4 with the old ARM ABI. The call's number
// is part of the instruction (swi 0x900000 + n), its arguments travel in r0-r6 and the
// result comes back in r0, where -4095..-1 is a negated kernel errno.
#pragma once

#include <cstdint>

namespace linux24 {

// The calls this layer makes, numbered as in the 2.4.26 kernel's table (calls.txt).
enum Call : unsigned {
    kExit = 1,
    kFork = 2,
    kRead = 3,
    kWrite = 4,
    kOpen = 5,
    kClose = 6,
    kLink = 9,
    kUnlink = 10,
    kExecve = 11,
    kChdir = 12,
    kChmod = 15,
    kGetpid = 20,
    kAccess = 33,
    kKill = 37,
    kRename = 38,
    kMkdir = 39,
    kRmdir = 40,
    kDup = 41,
    kPipe = 42,
    kTimes = 43,
    kBrk = 45,
    kIoctl = 54,
    kUmask = 60,
    kDup2 = 63,
    kGetppid = 64,
    kGettimeofday = 78,
    kSymlink = 83,
    kReadlink = 85,
    kMunmap = 91,
    kFtruncate = 93,
    kFchmod = 94,
    kSocketcall = 102,
    kWait4 = 114,
    kFsync = 118,
    kClone = 120,
    kUname = 122,
    kMprotect = 125,
    kLlseek = 140,
    kNewselect = 142,
    kSchedYield = 158,
    kNanosleep = 162,
    kPoll = 168,
    kRtSigaction = 174,
    kRtSigprocmask = 175,
    kGetcwd = 183,
    kVfork = 190,
    kMmap2 = 192,
    kStat64 = 195,
    kLstat64 = 196,
    kFstat64 = 197,
    kGetdents64 = 217,
    kFcntl64 = 221,
    kGettid = 224,
    kTkill = 238,
};

// Makes call N; the result is the kernel's: a value, or -errno.
template <unsigned N>
inline long kernel_call(long a = 0, long b = 0, long c = 0, long d = 0, long e = 0, long f = 0) {
    register long r0 asm("r0") = a;
    register long r1 asm("r1") = b;
    register long r2 asm("r2") = c;
    register long r3 asm("r3") = d;
    register long r4 asm("r4") = e;
    register long r5 asm("r5") = f;
    asm volatile("swi %[call]"
                 : "+r"(r0)
                 : [call] "i"(0x900000 + N), "r"(r1), "r"(r2), "r"(r3), "r"(r4), "r"(r5)
                 : "memory");
    return r0;
}

// A kernel result is an error when it lies in -4095..-1.
inline bool is_error(long result) {
    return static_cast<unsigned long>(result) > -4096UL;
}

// Turns a kernel result into the C library's convention: the value, or -1 with errno set
// to the C library's number for the kernel's error.
long to_result(long result);

}  // namespace linux24
