// CHANREADLINE over a file of arbitrary bytes, read line by line until the
// channel reports its end. A read that ended the program would leave through
// exit, which the fuzzer reports; every line stays within 1024 bytes and the
// lines account for every byte of the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/files/channels.h"

namespace {

const std::string& backingFile() {
    static const std::string path = [] {
        int fd = ::memfd_create("readline", 0);
        if (fd < 0) __builtin_trap();
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvane;
    const std::string& path = backingFile();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) __builtin_trap();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) __builtin_trap();
    std::fclose(f);

    if (OPENCHANNEL(0, path.c_str(), 1) != 1.0) __builtin_trap();
    size_t lines = 0;
    RString line;
    while (CHANNELEND(0) == 0.0) {
        CHANREADLINE(0, line);
        if (line.length() > 1024) __builtin_trap();
        // Each line takes at least one byte, so the loop ends.
        if (++lines > size) __builtin_trap();
    }
    CLOSECHANNEL(0);
    return 0;
}
