/*
 * Converts numbers and records between newlib's values and the console kernel's. Errnos, open
 * flags, fcntl commands and signals share one scheme: a constant table pairs the two values, and a
 * linear search reads it from whichever side is known. A value without a row is handled
 * differently by each group: errnos pass through unchanged, open flags lose the bit, commands and
 * signals give -1. The wait status builds on the signal table, while the directory and stat
 * records are copied field by field. Nothing here keeps state or calls the kernel.
 */
#include "platform/linux24/translate.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>

#include <climits>
#include <cstddef>
#include <cstring>

namespace linux24 {
namespace {

template <typename T>
struct Pair {
    T kernel;
    T libc;
};

// Errno values 1-34 are the same on both sides; above that they part.
constexpr Pair<int> kErrnos[] = {
    {35, EDEADLK},          {36, ENAMETOOLONG},    {37, ENOLCK},        {38, ENOSYS},
    {39, ENOTEMPTY},        {40, ELOOP},           {42, ENOMSG},        {43, EIDRM},
    {60, ENOSTR},           {61, ENODATA},         {62, ETIME},         {63, ENOSR},
    {64, ENONET},           {65, ENOPKG},          {66, EREMOTE},       {67, ENOLINK},
    {71, EPROTO},           {74, EBADMSG},         {75, EOVERFLOW},     {76, ENOTUNIQ},
    {77, EBADFD},           {84, EILSEQ},          {87, EUSERS},        {88, ENOTSOCK},
    {89, EDESTADDRREQ},     {90, EMSGSIZE},        {91, EPROTOTYPE},    {92, ENOPROTOOPT},
    {93, EPROTONOSUPPORT},  {94, ESOCKTNOSUPPORT}, {95, EOPNOTSUPP},    {96, EPFNOSUPPORT},
    {97, EAFNOSUPPORT},     {98, EADDRINUSE},      {99, EADDRNOTAVAIL}, {100, ENETDOWN},
    {101, ENETUNREACH},     {102, ENETRESET},      {103, ECONNABORTED}, {104, ECONNRESET},
    {105, ENOBUFS},         {106, EISCONN},        {107, ENOTCONN},     {108, ESHUTDOWN},
    {109, ETOOMANYREFS},    {110, ETIMEDOUT},      {111, ECONNREFUSED}, {112, EHOSTDOWN},
    {113, EHOSTUNREACH},    {114, EALREADY},       {115, EINPROGRESS},  {116, ESTALE},
    {122, EDQUOT},          {123, ENOMEDIUM},      {125, ECANCELED},    {130, EOWNERDEAD},
    {131, ENOTRECOVERABLE},
};
// Zero and negative numbers also fall under this bound, so they come back unchanged without a
// search.
constexpr int kSharedErrnos = 34;

// open(2) flags of the kernel (octal, as its headers write them; ARM's own values for
// O_DIRECTORY and O_NOFOLLOW).
constexpr Pair<unsigned> kOpenFlags[] = {
    {00000100, O_CREAT}, {00000200, O_EXCL},      {00000400, O_NOCTTY},
    {00001000, O_TRUNC}, {00002000, O_APPEND},    {00004000, O_NONBLOCK},
    {00010000, O_SYNC},  {00040000, O_DIRECTORY}, {00100000, O_NOFOLLOW},
};

constexpr Pair<int> kFcntlCommands[] = {
    // Record locks are left out: their struct flock differs too, and nothing here uses them.
    {0, F_DUPFD}, {1, F_GETFD},  {2, F_SETFD},  {3, F_GETFL},
    {4, F_SETFL}, {8, F_SETOWN}, {9, F_GETOWN},
};

// Kernel signals 16 and 30 have no row, so looking them up gives -1.
constexpr Pair<int> kSignals[] = {
    {1, SIGHUP},     {2, SIGINT},   {3, SIGQUIT},   {4, SIGILL},   {5, SIGTRAP},  {6, SIGABRT},
    {7, SIGBUS},     {8, SIGFPE},   {9, SIGKILL},   {10, SIGUSR1}, {11, SIGSEGV}, {12, SIGUSR2},
    {13, SIGPIPE},   {14, SIGALRM}, {15, SIGTERM},  {17, SIGCHLD}, {18, SIGCONT}, {19, SIGSTOP},
    {20, SIGTSTP},   {21, SIGTTIN}, {22, SIGTTOU},  {23, SIGURG},  {24, SIGXCPU}, {25, SIGXFSZ},
    {26, SIGVTALRM}, {27, SIGPROF}, {28, SIGWINCH}, {29, SIGIO},   {31, SIGSYS},
};

}  // namespace

// The ranges overlap, so a number must be translated exactly once: kernel 38 becomes ENOSYS, which
// is 88 in newlib, while 88 on the kernel's side is ENOTSOCK.
int errno_from_kernel(int kernel_errno) {
    if (kernel_errno <= kSharedErrnos) return kernel_errno;
    for (const auto& e : kErrnos)
        if (e.kernel == kernel_errno) return e.libc;
    return kernel_errno;
}

int errno_to_kernel(int libc_errno) {
    if (libc_errno <= kSharedErrnos) return libc_errno;
    for (const auto& e : kErrnos)
        if (e.libc == libc_errno) return e.kernel;
    return libc_errno;
}

// The access mode is a two-bit number rather than separate flags and is equal on both sides, so it
// is copied whole. O_WRONLY | O_CREAT | O_TRUNC gives octal 1 | 100 | 1000 = 1101. Bits without a
// row vanish silently, so open_flags_unsupported has to be asked separately.
unsigned open_flags_to_kernel(int libc_flags) {
    unsigned kernel = static_cast<unsigned>(libc_flags & O_ACCMODE);
    for (const auto& f : kOpenFlags)
        if (libc_flags & static_cast<int>(f.libc)) kernel |= f.kernel;
    return kernel;
}

int open_flags_from_kernel(unsigned kernel_flags) {
    int libc = static_cast<int>(kernel_flags & 3u);
    for (const auto& f : kOpenFlags)
        if (kernel_flags & f.kernel) libc |= static_cast<int>(f.libc);
    return libc;
}

// Zero means that every flag is understood. O_CLOEXEC and O_BINARY pass here but have no row, so
// open_flags_to_kernel drops them.
int open_flags_unsupported(int libc_flags) {
    // O_BINARY (fopen's "b" in this newlib) means nothing on Linux; O_CLOEXEC is set after.
    int known = O_ACCMODE | O_CLOEXEC | O_BINARY;
    for (const auto& f : kOpenFlags) known |= static_cast<int>(f.libc);
    return libc_flags & ~known;
}

// F_DUPFD is 0 for the kernel, so 0 is a valid result and only a negative one means failure.
int fcntl_command_to_kernel(int libc_command) {
    for (const auto& c : kFcntlCommands)
        if (c.libc == libc_command) return c.kernel;
    return -1;
}

// Signal 0, which kill uses as a mere probe, has no row and gives -1 as well.
int signal_to_kernel(int libc_signal) {
    for (const auto& s : kSignals)
        if (s.libc == libc_signal) return s.kernel;
    return -1;
}

int signal_from_kernel(int kernel_signal) {
    for (const auto& s : kSignals)
        if (s.kernel == kernel_signal) return s.libc;
    return -1;
}

int wait_status_from_kernel(int status) {
    int low = status & 0x7f;
    if (low == 0 || low == 0x7f) return status;  // exited, or stopped
    // Only the low seven bits are replaced, so the core dump flag 0x80 survives: 0x87 (SIGBUS,
    // kernel 7) becomes 0x8a, as newlib's SIGBUS is 10. An unlisted signal keeps its kernel
    // number, since zero there would read as a normal exit.
    int libc = signal_from_kernel(low);
    return (status & ~0x7f) | (libc > 0 ? libc : low);
}

void dirent_from_kernel(const KernelDirent64& in, struct dirent* out) {
    out->d_ino = static_cast<ino_t>(in.ino);
    out->d_off = static_cast<long>(in.off);
    // This is the size of the library's struct; stepping through the kernel's buffer needs
    // in.reclen instead.
    out->d_reclen = sizeof *out;
    out->d_type = in.type;
    // The name starts at byte 19, so a 24-byte record has room for 5 bytes, padding included. The
    // search stops at that room or one short of d_name's size, which leaves space for the
    // terminator.
    size_t room = in.reclen - offsetof(KernelDirent64, name);
    size_t length = strnlen(in.name, room < sizeof out->d_name ? room : sizeof out->d_name - 1);
    std::memcpy(out->d_name, in.name, length);
    out->d_name[length] = '\0';
}

bool stat_from_kernel(const KernelStat64& in, struct stat* out) {
    // Checked before anything is written, so a refused file leaves out untouched. With a 32-bit
    // long, 2147483647 bytes still fit and one more does not.
    if (in.size > LONG_MAX) return false;
    *out = {};
    out->st_dev = static_cast<dev_t>(in.dev);
    out->st_ino = static_cast<ino_t>(in.ino);
    out->st_mode = static_cast<mode_t>(in.mode);
    out->st_nlink = static_cast<nlink_t>(in.nlink);
    out->st_uid = static_cast<uid_t>(in.uid);
    out->st_gid = static_cast<gid_t>(in.gid);
    out->st_rdev = static_cast<dev_t>(in.rdev);
    out->st_size = static_cast<off_t>(in.size);
    out->st_atim = {static_cast<time_t>(in.atime), static_cast<long>(in.atime_nsec)};
    out->st_mtim = {static_cast<time_t>(in.mtime), static_cast<long>(in.mtime_nsec)};
    out->st_ctim = {static_cast<time_t>(in.ctime), static_cast<long>(in.ctime_nsec)};
    out->st_blksize = static_cast<blksize_t>(in.blksize);
    out->st_blocks = static_cast<blkcnt_t>(in.blocks);
    return true;
}

}  // namespace linux24
