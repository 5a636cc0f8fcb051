// opendir/readdir on getdents64: the kernel's records are copied into a struct dirent of
// the C library's shape, one at a time.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstddef>

#include "platform/linux24/kernel_call.h"
#include "platform/linux24/translate.h"

using namespace linux24;

// Lists a folder by fetching kernel records a bufferful at a time. readdir walks position towards
// filled and asks the kernel for more once they meet. The one entry is reused, so each readdir
// overwrites what the last one returned for that folder.
struct linux24_dir {
    int fd;
    long filled = 0;
    long position = 0;
    struct dirent entry;
    alignas(8) char buffer[4096];
};

extern "C" {

DIR* fdopendir(int fd) {
    struct stat st;
    if (fstat(fd, &st) < 0) return nullptr;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return nullptr;
    }
    auto* dir = static_cast<linux24_dir*>(malloc(sizeof(linux24_dir)));
    if (!dir) return nullptr;
    // malloc runs no member initialisers, so fd, filled and position must be set by hand.
    dir->fd = fd;
    dir->filled = dir->position = 0;
    return dir;
}

DIR* opendir(const char* path) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = fdopendir(fd);
    // fdopendir leaves the descriptor open when it fails, so it is closed here.
    if (!dir) close(fd);
    return dir;
}

struct dirent* readdir(DIR* dir) {
    if (dir->position >= dir->filled) {
        long n = kernel_call<kGetdents64>(dir->fd, reinterpret_cast<long>(dir->buffer),
                                          sizeof dir->buffer);
        if (to_result(n) <= 0) return nullptr;  // the end keeps errno; a failure sets it
        dir->filled = n;
        dir->position = 0;
    }
    const auto* k = reinterpret_cast<const KernelDirent64*>(dir->buffer + dir->position);
    dir->position += k->reclen;
    dirent_from_kernel(*k, &dir->entry);
    return &dir->entry;
}

void rewinddir(DIR* dir) {
    lseek(dir->fd, 0, SEEK_SET);
    // Emptying the buffer makes the next readdir fetch from the start instead of returning
    // leftover records.
    dir->filled = dir->position = 0;
}

int dirfd(DIR* dir) {
    return dir->fd;
}

int closedir(DIR* dir) {
    int r = close(dir->fd);
    free(dir);
    return r;
}

}  // extern "C"
