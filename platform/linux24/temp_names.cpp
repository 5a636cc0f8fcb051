// Temporary names: mkstemp, mkdtemp and their kin. newlib's mkdtemp only fails here (its
// build has no mkdir) and comes in one piece with the others, so the whole family is
// ours: the trailing Xs are filled from the clock, the process and a counter until the
// file or folder is made new.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>

namespace {

constexpr int kTries = 1000;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Fills the six Xs before the suffix and calls make until it succeeds or fails other than
// with EEXIST; false (errno set) when no name would do.
bool make_unique(char* pattern, int suffix, const std::function<bool(const char*)>& make) {
    size_t length = strlen(pattern);
    if (suffix < 0 || length < static_cast<size_t>(suffix) + 6 ||
        strncmp(pattern + length - suffix - 6, "XXXXXX", 6) != 0) {
        errno = EINVAL;
        return false;
    }
    char* xs = pattern + length - suffix - 6;
    static unsigned long counter = 0;
    struct timeval now;
    gettimeofday(&now, nullptr);
    unsigned long seed = static_cast<unsigned long>(now.tv_usec) * 2654435761u ^
                         static_cast<unsigned long>(getpid()) << 16 ^ now.tv_sec;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        unsigned long v = seed + ++counter * 7919u;
        for (int i = 0; i < 6; ++i) {
            xs[i] = kLetters[v % 62];
            v /= 62;
        }
        if (make(pattern)) return true;
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

int make_file(char* pattern, int suffix, int flags) {
    int fd = -1;
    bool made = make_unique(pattern, suffix, [&](const char* name) {
        fd = open(name, O_RDWR | O_CREAT | O_EXCL | (flags & ~O_ACCMODE), 0600);
        return fd >= 0;
    });
    return made ? fd : -1;
}

}  // namespace

extern "C" {

char* mkdtemp(char* pattern) {
    return make_unique(pattern, 0, [](const char* name) { return mkdir(name, 0700) == 0; })
               ? pattern
               : nullptr;
}

// mktemp only names: it makes nothing, so a name nobody has now is enough.
static char* name_only(char* pattern) {
    bool named = make_unique(pattern, 0, [](const char* name) {
        struct stat st;
        if (lstat(name, &st) == 0) {
            errno = EEXIST;
            return false;
        }
        return errno == ENOENT;
    });
    if (!named) pattern[0] = '\0';
    return pattern;
}
char* mktemp(char* pattern) {
    return name_only(pattern);
}

int mkstemp(char* pattern) {
    return make_file(pattern, 0, 0);
}
int mkstemps(char* pattern, int suffix) {
    return make_file(pattern, suffix, 0);
}
int mkostemp(char* pattern, int flags) {
    return make_file(pattern, 0, flags);
}
int mkostemps(char* pattern, int suffix, int flags) {
    return make_file(pattern, suffix, flags);
}

char* _mkdtemp_r(struct _reent*, char* pattern) {
    return mkdtemp(pattern);
}
char* _mktemp_r(struct _reent*, char* pattern) {
    return name_only(pattern);
}
int _mkstemp_r(struct _reent*, char* pattern) {
    return mkstemp(pattern);
}
int _mkstemps_r(struct _reent*, char* pattern, int suffix) {
    return mkstemps(pattern, suffix);
}
int _mkostemp_r(struct _reent*, char* pattern, int flags) {
    return mkostemp(pattern, flags);
}
int _mkostemps_r(struct _reent*, char* pattern, int suffix, int flags) {
    return mkostemps(pattern, suffix, flags);
}

}  // extern "C"
