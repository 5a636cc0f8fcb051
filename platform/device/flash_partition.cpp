// On the console the start-up sound partition is the flash block device itself.
#include "platform/seam/flash_partition.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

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
    std::size_t got = 0;
    bool ok = true;
    while (got < maxBytes) {
        const ssize_t n = ::read(fd, content.data() + got, maxBytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (!ok) return false;
    content.resize(got);
    bytes.swap(content);
    return true;
}

}  // namespace korvane::seam
