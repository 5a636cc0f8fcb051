// On the console the start-up sound partition is the flash block device itself.
#include "platform/seam/flash_partition.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>

#include "platform/fd_io.h"
#include "platform/seam/paths.h"

namespace korvane::seam {

std::string startupSoundPartition() {
    return kStartupSoundPartition;
}

long startupSoundPartitionBytes() {
    // Asked once: the partition table does not change while a program runs.
    static const long bytes = [] {
        long length = kStartupSoundPartitionBytes;
        const int fd = ::open(kStartupSoundPartition, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return length;
        uint64_t bytes64 = 0;
        unsigned long sectors = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes64) == 0 && bytes64 > 0) {
            length = static_cast<long>(bytes64);
        } else if (::ioctl(fd, BLKGETSIZE, &sectors) == 0 && sectors > 0) {
            length = static_cast<long>(sectors) * 512;  // older kernels count 512-byte sectors
        }
        ::close(fd);
        return length;
    }();
    return bytes;
}

bool readStartupSoundPartition(std::vector<std::uint8_t>& bytes, std::size_t maxBytes) {
    bytes.clear();
    const int fd = ::open(kStartupSoundPartition, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<std::uint8_t> content(maxBytes);
    const std::int64_t got = fdio::readUpTo(fd, content.data(), maxBytes);
    ::close(fd);
    if (got < 0) return false;
    content.resize(static_cast<std::size_t>(got));
    bytes.swap(content);
    return true;
}

}  // namespace korvane::seam
