// LISTFILES, CHANGEDIR, CURRENTDIR and the wildcard matcher.
#include "runtime/files/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

namespace korvane {

namespace {

constexpr size_t kMaxListed = 65535;

}  // namespace

bool wildcardMatch(const char* pattern, const char* name) {
    const char* p = pattern;
    const char* n = name;
    const char* starPattern = nullptr;  // pattern position after the last "*"
    const char* starName = nullptr;     // name position where that "*" began to match
    while (*n != '\0') {
        if (*p == '*') {
            while (*p == '*') ++p;
            if (*p == '\0') return true;
            starPattern = p;
            starName = n;
            continue;
        }
        bool same;
        if (*p == '?') {
            same = *n != '.';
        } else {
            same = *p != '\0' && std::tolower(static_cast<unsigned char>(*p)) ==
                                     std::tolower(static_cast<unsigned char>(*n));
        }
        if (same) {
            ++p;
            ++n;
            continue;
        }
        if (starPattern == nullptr) return false;
        p = starPattern;
        n = ++starName;
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

double CHANGEDIR(const RString& path) {
    return ::chdir(path.c_text()) == 0 ? 1.0 : 0.0;
}

RString CURRENTDIR() {
    // Long paths are reported whole: the buffer grows until the path fits.
    std::string text;
    std::vector<char> buffer(260);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            text = buffer.data();
            break;
        }
        if (errno != ERANGE || buffer.size() >= (1u << 20)) break;
        buffer.resize(buffer.size() * 2);
    }
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    if (text.empty() || text.back() != '/') text += '/';
    return RString(text.c_str());
}

double LISTFILES(const RString& pattern, TextArray& names) {
    DIR* dir = ::opendir(".");
    if (dir == nullptr) {
        names.dimension(0);
        return 0;
    }
    std::vector<std::string> directories;
    std::vector<std::string> files;
    directories.reserve(512);
    files.reserve(512);
    const char* pat = pattern.c_text();
    int dfd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        // The entry type the listing gives spares a status call where it already
        // tells the answer: a plain file or directory is what its status would say.
        bool isDirectory;
        if (e->d_type == DT_DIR) {
            isDirectory = true;
        } else if (e->d_type == DT_REG || e->d_type == DT_FIFO || e->d_type == DT_SOCK ||
                   e->d_type == DT_CHR || e->d_type == DT_BLK) {
            isDirectory = false;
        } else {
            struct stat st;
            isDirectory = ::fstatat(dfd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        // The result packs both counts as files + 65536 x folders, so each list
        // stops at 65,535 names rather than carry files over into the folder count.
        if (isDirectory) {
            if (directories.size() < kMaxListed) directories.emplace_back(e->d_name);
        } else if (files.size() < kMaxListed && wildcardMatch(pat, e->d_name)) {
            files.emplace_back(e->d_name);
        }
    }
    ::closedir(dir);
    size_t d = directories.size();
    size_t f = files.size();
    names.dimension(static_cast<double>(d + f));
    for (size_t i = 0; i < d; ++i) names.element(static_cast<int32_t>(i)) = directories[i].c_str();
    for (size_t i = 0; i < f; ++i) names.element(static_cast<int32_t>(d + i)) = files[i].c_str();
    return static_cast<double>(f) + 65536.0 * static_cast<double>(d);
}

}  // namespace korvane
