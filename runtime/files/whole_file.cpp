// Reading and writing whole small text files.
#include "runtime/files/whole_file.h"

#include <cstdio>

#include "runtime/files/resources.h"

namespace korvane::files {

bool readWholeFile(const char* path, std::string& data) {
    FILE* f = fopen_case(path, "rb");
    if (f == nullptr) return false;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
    std::fclose(f);
    return true;
}

void writeWholeFile(const char* name, const std::string& text) {
    FILE* f = openForWriting(name);
    if (f == nullptr) return;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0) ok = false;
    if (!ok) std::printf("can't write to file: %s\n", name);
}

}  // namespace korvane::files
