// The *at calls, which 2.4 lacks: a path relative to an open folder is reached through
// the folder's link in /proc/self/fd, which the kernel follows to the folder itself (so
// a renamed folder is still the one meant). Absolute paths and AT_FDCWD need no link.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace {

// Writes the path that reaches `path` from folder `dirfd` into `out`; false with errno
// set when there is none.
bool resolve(int dirfd, const char* path, char (&out)[PATH_MAX]) {
    if (path == nullptr) {
        errno = EFAULT;
        return false;
    }
    int n;
    if (path[0] == '/' || dirfd == AT_FDCWD) {
        n = snprintf(out, sizeof out, "%s", path);
    } else if (dirfd < 0) {
        errno = EBADF;
        return false;
    } else if (path[0] == '\0') {
        errno = ENOENT;
        return false;
    } else {
        n = snprintf(out, sizeof out, "/proc/self/fd/%d/%s", dirfd, path);
    }
    if (n < 0 || n >= static_cast<int>(sizeof out)) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

int faccessat(int dirfd, const char* path, int mode, int flags) {
    char full[PATH_MAX];
    if (flags & ~(AT_EACCESS | AT_SYMLINK_NOFOLLOW)) {
        errno = EINVAL;
        return -1;
    }
    // A program here runs with its real ids: the effective check is the same one.
    return resolve(dirfd, path, full) ? access(full, mode) : -1;
}

int fstatat(int dirfd, const char* path, struct stat* out, int flags) {
    char full[PATH_MAX];
    if (flags & ~AT_SYMLINK_NOFOLLOW) {
        errno = EINVAL;
        return -1;
    }
    if (!resolve(dirfd, path, full)) return -1;
    return (flags & AT_SYMLINK_NOFOLLOW) ? lstat(full, out) : stat(full, out);
}

int unlinkat(int dirfd, const char* path, int flags) {
    char full[PATH_MAX];
    if (flags & ~AT_REMOVEDIR) {
        errno = EINVAL;
        return -1;
    }
    if (!resolve(dirfd, path, full)) return -1;
    return (flags & AT_REMOVEDIR) ? rmdir(full) : unlink(full);
}

}  // extern "C"
