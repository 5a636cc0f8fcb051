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

double SAVESTARTUPSOUND(const RString& fileName) {
    namespace boot = vconsole::boot;
    const char* name = fileName.c_text();
    struct stat st;
    if (::lstat(name, &st) == 0) return 0;
    std::vector<std::uint8_t> partition;
    const std::size_t longest = std::size_t{boot::kHeaderBytes} + boot::kMaxDataBytes;
    if (!seam::readStartupSoundPartition(partition, longest)) {
        std::printf("can't read the start-up sound partition\n");
        return -1;
    }
    const boot::Header header = boot::readHeader(partition);
    if (!boot::holdsAcceptedSound(header)) return 0;
    const std::size_t size = std::size_t{boot::kHeaderBytes} + header.dataSize;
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
