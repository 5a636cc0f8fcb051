// sbxpack: makes, appends to and lists resource containers (.sbx).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/files/little_endian.h"
#include "runtime/files/sbx_container.h"
#include "tools/sbxpack/sbx_writer.h"

namespace {

using korvane::sbx::InputFile;

const char kUsage[] =
    "usage: sbxpack create OUT [NAME=]FILE...\n"
    "       sbxpack append HOST [NAME=]FILE...\n"
    "       sbxpack list CONTAINER\n"
    "\n"
    "create  writes the container OUT holding each FILE, compressed with LZO1X\n"
    "        at its best ratio. OUT is replaced only when it was written whole.\n"
    "append  adds a container behind the existing file HOST (a program, say); its\n"
    "        positions count from the end of the file, so HOST itself stays usable.\n"
    "list    shows each entry's name, original size, stored size and ratio.\n"
    "\n"
    "Entry names: the runtime looks a file up by the last part of the name it is\n"
    "given (\"grafica/FA_bianco.png\" finds the entry \"FA_bianco.png\"), without\n"
    "regard to letter case, so an entry is stored under FILE's base name. Write\n"
    "NAME=FILE to store FILE under another name; NAME may not hold '/', '\\' or\n"
    "control bytes, nor be '.' or '..'. An argument that names an existing file is always taken\n"
    "as a file, even when it holds '='. Two entries whose names differ only in\n"
    "letter case are refused, since only the first could ever be found.\n";

// Adds to data without clearing it, so the caller passes an empty vector. An empty file is a
// success that adds nothing.
bool readFile(const std::string& path, std::vector<unsigned char>& data) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    // fread returns 0 both at the end and on a fault; only ferror tells them apart, and it must be
    // asked before the file is closed.
    bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// stat follows symbolic links, so a link to a regular file counts as one, while a folder, a pipe
// or a missing path does not. Whether the file may be read shows only in readFile.
bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The files named by the arguments, each with its entry name.
bool gatherInputs(int argc, char** argv, int first, std::vector<InputFile>& files) {
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        InputFile in;
        std::string path = arg;
        size_t eq = arg.find('=');
        // The first '=' splits: "a=b=c.png" gives the name "a" and the path "b=c.png", unless a
        // file called "a=b=c.png" exists, which is then taken whole. A name given this way is
        // passed on to buildContainer as it stands.
        if (eq != std::string::npos && !isFile(arg)) {
            in.name = arg.substr(0, eq);
            path = arg.substr(eq + 1);
        } else {
            // Only what follows the last '/' becomes the name: "art/logo.png" is stored as
            // "logo.png".
            size_t slash = arg.find_last_of('/');
            in.name = slash == std::string::npos ? arg : arg.substr(slash + 1);
        }
        // Needed even after the test above, which looked at the whole argument and not at the part
        // behind the '='.
        if (!isFile(path)) {
            std::fprintf(stderr, "sbxpack: %s: not a readable file\n", path.c_str());
            return false;
        }
        if (!readFile(path, in.content)) {
            std::fprintf(stderr, "sbxpack: %s: %s\n", path.c_str(), std::strerror(errno));
            return false;
        }
        files.push_back(std::move(in));
    }
    if (files.empty()) {
        std::fprintf(stderr, "sbxpack: no files given\n");
        return false;
    }
    return true;
}

// The container for the files named from argv[3] on; false after saying why not.
bool pack(int argc, char** argv, bool negative, uint64_t base,
          std::vector<unsigned char>& container) {
    std::vector<InputFile> files;
    if (!gatherInputs(argc, argv, 3, files)) return false;
    std::string why;
    // The whole container is built in memory before create or append opens its output, so a bad
    // input or a refused name leaves the disk untouched.
    if (!korvane::sbx::buildContainer(files, negative, base, container, &why)) {
        std::fprintf(stderr, "sbxpack: %s\n", why.c_str());
        return false;
    }
    return true;
}

// Opens path in mode; null after saying why it cannot be opened.
FILE* openOrSay(const std::string& path, const char* mode) {
    FILE* f = std::fopen(path.c_str(), mode);
    if (f == nullptr) std::fprintf(stderr, "sbxpack: %s: %s\n", path.c_str(), std::strerror(errno));
    return f;
}

// Writes data and closes f; false when either failed (errno tells why).
bool writeAndClose(FILE* f, const std::vector<unsigned char>& data) {
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose writes out what is still buffered, so a full disk may show only here. It runs after a
    // failed fwrite too, so f is closed on every path and the caller must not use it again.
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

int create(int argc, char** argv) {
    std::string out = argv[2];
    std::vector<unsigned char> container;
    if (!pack(argc, argv, false, 0, container)) return 1;
    // The temporary file lies in OUT's own folder, since rename cannot move a file across file
    // systems. The process id keeps two runs at the same time from sharing it: "out.sbx" becomes
    // "out.sbx.tmp1234" for process 1234.
    std::string temporary = out + ".tmp" + std::to_string(::getpid());
    FILE* f = openOrSay(temporary, "wb");
    if (f == nullptr) return 1;
    bool ok = writeAndClose(f, container);
    // rename runs only after a complete write and replaces OUT in one step, so until then an older
    // OUT stays as it was.
    if (!ok || std::rename(temporary.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "sbxpack: cannot write %s: %s\n", out.c_str(), std::strerror(errno));
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}

int append(int argc, char** argv) {
    std::string host = argv[2];
    struct stat st;
    // Checked before opening, because mode "ab" would create a missing HOST instead of failing.
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "sbxpack: %s: not an existing file\n", host.c_str());
        return 1;
    }
    std::vector<unsigned char> container;
    // The size serves twice, as the container's base and as the length to cut back to after a
    // failure, so HOST must keep this length until the append begins.
    if (!pack(argc, argv, true, static_cast<uint64_t>(st.st_size), container)) return 1;
    FILE* f = openOrSay(host, "ab");
    if (f == nullptr) return 1;
    if (!writeAndClose(f, container)) {
        // Leave the host as it was.
        int err = errno;
        // The file is already closed here, so no buffered bytes can arrive after the cut. If 300
        // bytes got behind a HOST of 1000, it goes back to 1000. The write's errno is saved first
        // because truncate may change it.
        if (::truncate(host.c_str(), st.st_size) != 0) {
            std::fprintf(stderr, "sbxpack: %s could not be restored\n", host.c_str());
        }
        std::fprintf(stderr, "sbxpack: cannot append to %s: %s\n", host.c_str(),
                     std::strerror(err));
        return 1;
    }
    return 0;
}

int list(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "sbxpack: %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    std::vector<korvane::sbx::DirectoryEntry> entries;
    bool negative = false;
    // A failure does not end the listing: the entries that were filled in are still shown, and the
    // error message and exit status 1 come at the end.
    bool ok = korvane::sbx::readDirectory(f, entries, &negative);
    std::printf("%s: %s container, %zu entr%s\n", path,
                negative ? "appended (positions from the end)" : "plain", entries.size(),
                entries.size() == 1 ? "y" : "ies");
    std::printf("%10s %10s %7s  %s\n", "size", "stored", "ratio", "name");
    int status = ok ? 0 : 1;
    for (const auto& e : entries) {
        // A damaged entry is shown without its original size, since its offset cannot be used to
        // read it. The rest are still listed, but the exit status becomes 1.
        if (!e.valid) {
            std::printf("%10s %10d %7s  %s (damaged: outside the file)\n", "?", e.size, "",
                        e.name.c_str());
            status = 1;
            continue;
        }
        unsigned char head[4] = {};
        // The original size is read from the first four bytes of the stored data, in little-endian
        // order. The offset counts from the start of the file for an appended container too, hence
        // SEEK_SET.
        bool readable = std::fseek(f, static_cast<long>(e.offset), SEEK_SET) == 0 &&
                        std::fread(head, 1, 4, f) == 4;
        uint32_t u = korvane::files::le32At(head);
        if (!readable) status = 1;
        // Stored size as a percentage of the original: 250 bytes stored for 1000 give 25.0%. An
        // original size of 0 is shown as 100% to avoid dividing by zero.
        double ratio = u == 0 ? 100.0 : 100.0 * static_cast<double>(e.size) / u;
        std::printf("%10u %10d %6.1f%%  %s%s\n", u, e.size, ratio, e.name.c_str(),
                    korvane::sbx::safeEntryName(e.name) ? "" : " (unusable name)");
    }
    std::fclose(f);
    if (!ok)
        std::fprintf(stderr, "sbxpack: %s: not a container, or its directory is damaged\n", path);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "list") == 0 && argc == 3) return list(argv[2]);
    // Four arguments mean that argv[2] and at least one file are there, so create and append read
    // argv[2] without checking.
    if (argc >= 4 && std::strcmp(argv[1], "create") == 0) return create(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "append") == 0) return append(argc, argv);
    std::fputs(kUsage, stderr);
    // Status 2 marks a call that fits no command, such as list with two containers; a command that
    // ran and failed returns 1.
    return 2;
}
