#include "runtime/files/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/fd_io.h"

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

}  // namespace

FileReplacement::FileReplacement(const char* name, Flush flush)
    : target_(saveTarget(name)), flush_(flush) {
    if (*name == '\0') return;
    struct stat st;
    const bool replacing = ::stat(target_.c_str(), &st) == 0;
    if (replacing && (!S_ISREG(st.st_mode) || ::access(target_.c_str(), W_OK) != 0)) return;
    // The new file takes the permissions of the one it replaces.
    const mode_t mode = replacing ? st.st_mode & 07777 : createdFileMode();
    std::string temporary =
        folderOf(target_) + "/." + lastComponent(target_).substr(0, 200) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    temporary_ = temporary;
    fd_ = fd;
    if (::fchmod(fd_, mode) != 0) failed_ = true;
}

FileReplacement::~FileReplacement() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool FileReplacement::write(const void* data, size_t size) {
    if (fd_ < 0 || failed_) return false;
    if (!fdio::writeAll(fd_, data, size)) failed_ = true;
    return !failed_;
}

bool FileReplacement::writeAt(std::uint64_t offset, const void* data, size_t size) {
    if (fd_ < 0 || failed_) return false;
    if (!fdio::writeAllAt(fd_, data, size, offset)) failed_ = true;
    return !failed_;
}

bool FileReplacement::truncate(std::uint64_t size) {
    if (fd_ < 0 || failed_) return false;
    const auto end = static_cast<off_t>(size);
    if (::ftruncate(fd_, end) != 0 || ::lseek(fd_, end, SEEK_SET) != end) failed_ = true;
    return !failed_;
}

bool FileReplacement::finishWriting() {
    if (fd_ < 0) return false;
    bool ok = !failed_ && (flush_ == Flush::Skip || ::fsync(fd_) == 0);
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
    return ok;
}

bool FileReplacement::commit() {
    if (!finishWriting() || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        failed_ = true;
        return false;
    }
    temporary_.clear();
    return true;
}

bool FileReplacement::commitIfAbsent() {
    if (!finishWriting()) return false;
    // A hard link takes the name only when it is free; the temporary name then goes
    // with the destructor.
    if (::link(temporary_.c_str(), target_.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    struct stat st;
    if (::lstat(target_.c_str(), &st) == 0 || errno != ENOENT) return false;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
    temporary_.clear();
    return true;
}

}  // namespace korvane::files
