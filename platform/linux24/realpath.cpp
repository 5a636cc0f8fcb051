// realpath: the path walked a component at a time with lstat and readlink (the 2.4
// kernel has no /proc/self/fd path to ask).
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// The path is resolved by moving components from pending, the text still to walk, to out, the part
// already free of links. A link is not appended to out: its target is put in front of what remains
// in pending and the walk starts again on that text. While walking, an empty out stands for the
// root, and it becomes "/" only at the end.
constexpr int kMaxLinks = 40;

bool fail(int error) {
    errno = error;
    return false;
}

// Resolves path into out (absolute, no ".", "..", links or repeated slashes).
bool resolve(const char* path, std::string& out) {
    if (!*path) return fail(ENOENT);
    std::string pending = path;
    if (pending[0] == '/') {
        out = "";
    } else {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return false;
        out = strcmp(cwd, "/") == 0 ? "" : cwd;
    }
    int links = 0;
    size_t at = 0;
    while (at < pending.size()) {
        size_t end = pending.find('/', at);
        if (end == std::string::npos) end = pending.size();
        std::string part = pending.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // The last component goes: "/a/b" becomes "/a", "/a" becomes empty, and empty stays
            // empty, so ".." at the root stays there. As out holds no links, this is the real
            // parent.
            out.erase(out.rfind('/') == std::string::npos ? 0 : out.rfind('/'));
            continue;
        }
        std::string next = out + "/" + part;
        if (next.size() >= PATH_MAX) return fail(ENAMETOOLONG);
        struct stat st;
        if (lstat(next.c_str(), &st) < 0) return false;
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) return fail(ELOOP);
            char target[PATH_MAX];
            ssize_t n = readlink(next.c_str(), target, sizeof target - 1);
            if (n < 0) return false;
            target[n] = '\0';
            // After the last component at is one past the end, where substr would throw.
            std::string rest = at < pending.size() ? pending.substr(at) : "";
            pending = std::string(target) + "/" + rest;
            at = 0;
            // A relative target continues from out, which is still the folder holding the link.
            if (target[0] == '/') out = "";
            continue;
        }
        // Needed because ".." is handled without asking the kernel: "file/.." would otherwise
        // pass.
        if (!S_ISDIR(st.st_mode) && at < pending.size() &&
            pending.find_first_not_of('/', at) != std::string::npos)
            return fail(ENOTDIR);
        out = next;
    }
    if (out.empty()) out = "/";
    return true;
}

}  // namespace

extern "C" char* realpath(const char* path, char* resolved) {
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    std::string result;
    if (!resolve(path, result)) return nullptr;
    if (!resolved) return strdup(result.c_str());
    memcpy(resolved, result.c_str(), result.size() + 1);
    return resolved;
}
