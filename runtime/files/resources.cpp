// fopen_case, resolve_resource, USERESOURCES and the container records.
#include "runtime/files/resources.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/fd_io.h"
#include "runtime/core/runtime_state.h"
#include "runtime/files/sbx_container.h"
#include "runtime/files/signal_cleanup.h"

namespace korvane {

namespace {

void deleteTemporary(ResourceContainer& r) {
    if (!r.lastTemporaryFile.empty()) {
        ::unlink(r.lastTemporaryFile.c_str());
        r.lastTemporaryFile.clear();
        files::noteExtractedFile("");
    }
}

// The process's own folder for extracted entries, made at the first extraction:
// two programs extracting entries of the same name never meet in it.
std::string extractionFolder;

// Removes the extraction folder with whatever is still in it.
void removeExtractionFolder() {
    if (extractionFolder.empty()) return;
    if (DIR* dir = ::opendir(extractionFolder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                ::unlinkat(::dirfd(dir), e->d_name, 0);
        }
        ::closedir(dir);
    }
    ::rmdir(extractionFolder.c_str());
    extractionFolder.clear();
    files::noteExtractionFolder("");
}

const std::string& ensureExtractionFolder() {
    if (extractionFolder.empty()) {
        char pattern[] = "/tmp/korvane-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) {
            extractionFolder = pattern;
            files::noteExtractionFolder(pattern);
            // An exit that skips shut-down (the window closed, exit() elsewhere)
            // removes it too.
            static const bool removedAtExit = std::atexit(removeExtractionFolder) == 0;
            (void)removedAtExit;
        }
    }
    return extractionFolder;
}

// letter(v): "A" + (v mod 26), v taken as an unsigned 32-bit number.
char letter(uint32_t v) {
    return static_cast<char>('A' + v % 26);
}

// Creates path fresh: the new file is made exclusively, never through a symbolic
// link someone else planted there; an old file of that name is removed first.
// The name is usually free (the last temporary file was deleted), so the
// removal is tried only when the name is taken.
int createFresh(const std::string& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
        ::unlink(path.c_str());
    }
    return -1;
}

// Writes the extracted content straight from the decoder's buffer; false (and
// no file left behind) when it fails.
bool writeTemporary(const std::string& path, const sbx::EntryContent& content) {
    int fd = createFresh(path);
    if (fd < 0) {
        std::printf("can't write to file: %s\n", path.c_str());
        return false;
    }
    bool ok = fdio::writeAll(fd, content.data(), content.size());
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        std::printf("can't write to file: %s\n", path.c_str());
        ::unlink(path.c_str());
    }
    return ok;
}

}  // namespace

ResourceContainer* createResourceContainer() {
    return new ResourceContainer();
}

void destroyResourceContainer(ResourceContainer*& p) {
    if (p == nullptr) return;
    deleteTemporary(*p);
    delete p;
    p = nullptr;
}

void createResourceContainers() {
    RuntimeState& s = runtimeState();
    for (ResourceContainer*& r : s.resources) {
        if (r == nullptr) r = createResourceContainer();
    }
}

void destroyResourceContainers() {
    RuntimeState& s = runtimeState();
    destroyResourceContainer(s.resources[1]);
    destroyResourceContainer(s.resources[0]);
    removeExtractionFolder();
}

namespace {

// The case search after the exact name failed to open: prints the lines that say
// so, then looks in the directory for the first entry whose name matches the last
// component without regard to letter case. True with that entry's path in newPath;
// false after "fopen_case - bailing out".
bool findCaseMatch(const char* path, const char* mode, std::string& newPath) {
    std::printf("fopen(\"%s\", \"rb\") failed. Mode is %s\n", path, mode);

    std::string directory = ".";
    std::string wanted = path;
    const char* slash = std::strrchr(path, '/');
    if (slash != nullptr) {
        std::printf("internal error: relative pathname and non-matching case sensitivity\n");
        directory.assign(path, static_cast<size_t>(slash - path));
        wanted = slash + 1;
    }
    // "/name": the part before the last "/" is empty; the root is meant.
    DIR* dir = ::opendir(directory.empty() ? "/" : directory.c_str());
    if (dir == nullptr) {
        std::printf("cannot read directory %s - watch case sensitivity for directory names!\n",
                    directory.c_str());
        std::printf("fopen_case - bailing out\n");
        return false;
    }
    std::string found;
    bool any = false;
    while (const dirent* e = ::readdir(dir)) {
        if (::strcasecmp(e->d_name, wanted.c_str()) == 0) {
            found = e->d_name;
            any = true;
            break;
        }
    }
    ::closedir(dir);
    if (!any) {
        std::printf("fopen_case - bailing out\n");
        return false;
    }
    newPath = slash == nullptr ? found : directory + "/" + found;
    return true;
}

// Opens path for reading as a loader does: without waiting (a pipe with no writer
// would hold the open for ever) and only when it is a regular file. The descriptor
// keeps O_NONBLOCK, which a regular file ignores. -1 otherwise.
int openRegular(const char* path, int flags) {
    int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// A read mode ("r", "rb", "r+") as a stream on a regular file; null otherwise.
FILE* openRegularStream(const char* path, const char* mode) {
    int fd = openRegular(path, std::strchr(mode, '+') != nullptr ? O_RDWR : O_RDONLY);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, mode);
    if (f == nullptr) ::close(fd);
    return f;
}

// Opens path with open; when that gives none, the case search looks for the name
// on disk in another letter case and open is tried once more there.
template <class Handle, class Open>
Handle openWithCaseSearch(const char* path, const char* mode, Handle none, Open open) {
    Handle h = open(path);
    if (h != none) return h;
    std::string newPath;
    if (!findCaseMatch(path, mode, newPath)) return none;
    h = open(newPath.c_str());
    std::printf("can open(\"%s\", \"%s\");\n", newPath.c_str(), mode);
    return h;
}

}  // namespace

FILE* fopen_case(const char* path, const char* mode) {
    if (std::strchr(mode, 'w') != nullptr) return std::fopen(path, mode);
    // A read mode ("r", "r+") opens nothing that "rb" would not, so it opens
    // directly; other modes (appending) would create a missing file, so they open
    // only a file that opens for reading.
    const bool reading = mode[0] == 'r';
    return openWithCaseSearch<FILE*>(path, mode, nullptr, [&](const char* p) -> FILE* {
        if (reading) return openRegularStream(p, mode);
        int probe = openRegular(p, O_RDONLY);
        if (probe < 0) return nullptr;
        ::close(probe);
        return std::fopen(p, mode);
    });
}

int open_case(const char* path, int flags) {
    return openWithCaseSearch(path, "rb", -1,
                              [&](const char* p) { return ::open(p, O_RDONLY | flags); });
}

int open_regular_case(const char* path) {
    return openWithCaseSearch(path, "rb", -1,
                              [](const char* p) { return openRegular(p, O_RDONLY); });
}

bool isRegularFile(const RString& path) {
    struct stat st;
    return ::stat(path.c_text(), &st) == 0 && S_ISREG(st.st_mode);
}

bool resolve_resource(const RString& name, RString& path) {
    ResourceContainer* r = runtimeState().resources[0];
    if (r != nullptr) deleteTemporary(*r);

    const char* text = name.c_text();
    if (*text == '\0') {
        path = "";
        return false;
    }
    if (FILE* f = fopen_case(text, "rb")) {
        std::fclose(f);
        path = name;
        return true;
    }
    path = name;
    if (r == nullptr || !r->enabled) {
        std::printf("can't open(0): %s\n", text);
        return false;
    }
    if (r->fileName.empty()) {
        r->enabled = 0;
        std::printf("can't open(2): %s\n", text);
        return false;
    }
    // The wanted name is the last component of name, after its last "/" or "\".
    const char* wanted = text;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') wanted = p + 1;
    }
    // Start-up selects the program folder until the application names its
    // container. A folder has no trailer to read, so the lookup misses there and
    // the container stays enabled; only regular files are opened as containers.
    sbx::LookupResult found;
    struct stat status;
    if (::stat(r->fileName.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        found.status = sbx::Status::TrailerUnreadable;
    } else {
        FILE* container = fopen_case(r->fileName.c_str(), "rb");
        if (container == nullptr) {
            r->enabled = 0;
            std::printf("can't open(1): %s\n", text);
            return false;
        }
        found = sbx::findEntry(container, wanted);
        std::fclose(container);
    }

    switch (found.status) {
        case sbx::Status::BadMagic:
            r->enabled = 0;
            return false;
        case sbx::Status::TrailerUnreadable:
        case sbx::Status::NotFound:
            path = "";
            std::printf("can't open(3): %s\n", text);
            return false;
        case sbx::Status::Found:
            break;
    }

    const std::string& folder = ensureExtractionFolder();
    if (folder.empty()) {
        std::printf("can't write to file: %s\n", found.storedName.c_str());
        return false;
    }
    std::string temporary = folder + "/sbx";
    temporary += letter(found.position);
    temporary += letter(found.size);
    temporary += found.storedName;
    // Noted before it exists, so a signal during the write still removes it.
    files::noteExtractedFile(temporary.c_str());
    if (!writeTemporary(temporary, found.content)) {
        files::noteExtractedFile("");
        return false;
    }
    r->lastTemporaryFile = temporary;
    path = temporary.c_str();
    return true;
}

void USERESOURCES(const RString& file, const RString& second) {
    RuntimeState& s = runtimeState();
    const RString* names[2] = {&file, &second};
    for (int i = 0; i < 2; ++i) {
        ResourceContainer* r = s.resources[i];
        if (r == nullptr) continue;
        r->enabled = 1;
        deleteTemporary(*r);
        r->fileName = names[i]->c_text();
    }
}

FILE* openForWriting(const char* name) {
    FILE* f = fopen_case(name, "wb");
    if (f == nullptr) f = std::fopen(name, "wb");
    if (f == nullptr) std::printf("can't write to file: %s\n", name);
    return f;
}

}  // namespace korvane
