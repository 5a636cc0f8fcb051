// Reading and writing small files in one piece.
#include "runtime/files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "runtime/files/resources.h"

namespace korvane::files {

namespace {

// The folder part of path ("." when it has none) and its last component.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a save of name really replaces: symbolic links are followed (a
// relative link from the folder it stands in) to the name they lead to.
std::string saveTarget(const char* name) {
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        char link[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n <= 0 || static_cast<size_t>(n) == sizeof link) break;
        std::string to(link, static_cast<size_t>(n));
        path = to[0] == '/' || path.find('/') == std::string::npos ? to : folderOf(path) + "/" + to;
    }
    return path;
}

// The permissions a newly created file would get.
mode_t createdFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Writes text to a new file beside target and renames it over target.
bool replaceFile(const std::string& target, const std::string& text) {
    // A file its owner made read-only stays as it is, as an open for writing
    // would leave it; so does anything that is not a regular file (a device
    // must never be replaced by a file).
    struct stat st;
    const bool replacing = ::stat(target.c_str(), &st) == 0;
    if (replacing && (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0)) return false;
    // The new file takes the permissions of the one it replaces.
    const mode_t mode = replacing ? st.st_mode & 07777 : createdFileMode();
    std::string temporary =
        folderOf(target) + "/." + lastComponent(target).substr(0, 200) + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace

bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool readWholeFile(const char* path, std::string& data) {
    FILE* f = fopen_case(path, "rb");
    if (f == nullptr) return false;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
    std::fclose(f);
    return true;
}

bool writeWholeFile(const char* name, const std::string& text) {
    if (*name != '\0' && replaceFile(saveTarget(name), text)) return true;
    std::printf("can't write to file: %s\n", name);
    return false;
}

long readFileStart(const char* path, unsigned char* buffer, size_t count) {
    int fd = open_regular_case(path);
    if (fd < 0) return -1;
    size_t got = 0;
    while (got < count) {
        ssize_t n = ::read(fd, buffer + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return static_cast<long>(got);
}

}  // namespace korvane::files
