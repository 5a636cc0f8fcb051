// Reading and writing small files in one piece.
#include "runtime/files/whole_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "platform/fd_io.h"
#include "runtime/files/file_replacement.h"
#include "runtime/files/resources.h"

namespace korvane::files {

bool readWholeFile(const char* path, std::string& data) {
    FILE* f = fopen_case(path, "rb");
    if (f == nullptr) return false;
    // The file arrives in pieces of at most 8192 bytes, so 20,000 bytes come as 8192, 8192 and
    // 3616; an empty file leaves data unchanged and still gives true.
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
    std::fclose(f);
    return true;
}

bool writeWholeFile(const char* name, const std::string& text) {
    FileReplacement replacement(name);
    // No result is looked at here: commit alone decides between success and the printed message.
    replacement.write(text.data(), text.size());
    if (replacement.commit()) return true;
    std::printf("can't write to file: %s\n", name);
    return false;
}

long readFileStart(const char* path, unsigned char* buffer, size_t count) {
    int fd = open_regular_case(path);
    if (fd < 0) return -1;
    // The count is held so that the descriptor is closed on either outcome before returning.
    const std::int64_t got = fdio::readUpTo(fd, buffer, count);
    ::close(fd);
    return static_cast<long>(got);
}

}  // namespace korvane::files
