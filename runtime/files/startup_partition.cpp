// The start-up sound partition from the device seam: its path, its length, and
// keeping the sound it holds before it is replaced.
#include "runtime/files/startup_partition.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/seam/flash_partition.h"
#include "platform/vconsole/boot_loader.h"
#include "runtime/files/file_replacement.h"

namespace korvane {

RString STARTUPPARTITION() {
    return RString(seam::startupSoundPartition().c_str());
}

double STARTUPPARTITIONSIZE() {
    return static_cast<double>(seam::startupSoundPartitionBytes());
}

namespace {

// A sound kept earlier: a regular file with bytes in it, or a link to one. A folder,
// a pipe, a device, a link to nothing or an empty file holds no sound.
bool holdsKeptSound(const char* name) {
    struct stat st;
    return ::stat(name, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// What is in the way when the name exists but holds no kept sound.
const char* whatIsInTheWay(const char* name) {
    struct stat st;
    if (::lstat(name, &st) != 0) return nullptr;
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        return ::stat(name, &target) == 0 ? "a link to something that is not a sound file"
                                          : "a link to nothing";
    }
    if (S_ISREG(st.st_mode)) return "an empty file";
    return "a special file (a pipe or a device)";
}

}  // namespace

double SAVESTARTUPSOUND(const RString& fileName) {
    namespace boot = vconsole::boot;
    const char* name = fileName.c_text();
    if (holdsKeptSound(name)) return 0;
    std::vector<std::uint8_t> partition;
    if (!seam::readStartupSoundPartition(partition, boot::kReadBytes)) {
        std::printf("can't read the start-up sound partition\n");
        return -1;
    }
    const boot::Header header = boot::readHeader(partition);
    if (!boot::holdsAcceptedSound(header)) return 0;
    if (const char* inTheWay = whatIsInTheWay(name)) {
        std::printf("%s: %s is in the way\n", name, inTheWay);
        return -1;
    }
    // Data shorter than the unheard tail makes the loader play on to the end of what
    // it read: all of that is the sound heard at power-on.
    const std::size_t size = header.dataSize < boot::kUnheardTailBytes
                                 ? std::size_t{boot::kReadBytes}
                                 : std::size_t{boot::kHeaderBytes} + header.dataSize;
    if (partition.size() < size) {
        // The partition ended before the sound its header announces.
        std::printf("can't read the start-up sound partition\n");
        return -1;
    }
    files::FileReplacement saved(name);
    saved.write(partition.data(), size);
    if (!saved.commitIfAbsent()) {
        std::printf("can't write to file: %s\n", name);
        return -1;
    }
    return 1;
}

}  // namespace korvane
