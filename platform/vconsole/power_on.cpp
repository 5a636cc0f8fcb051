// The virtual console's power-on: the partition's sound, as the boot loader plays it.
#include "platform/vconsole/power_on.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/seam/flash_partition.h"
#include "platform/vconsole/audio.h"
#include "platform/vconsole/boot_loader.h"

namespace korvane::vconsole {

int powerOn(FramePlayer play) {
    std::vector<std::uint8_t> partition;
    if (!seam::readStartupSoundPartition(partition, boot::kReadBytes)) {
        std::fprintf(stderr, "virtual console: cannot read the start-up sound partition\n");
        return 1;
    }
    const boot::PowerOn loader = boot::powerOn(partition);
    std::fputs(loader.printed.c_str(), stdout);
    // Standard output is flushed before anything more goes to standard error, so the loader's text
    // comes first when both reach one terminal.
    std::fflush(stdout);
    // The size test must come first: with fewer than kHeaderBytes bytes, begin() + kHeaderBytes
    // would pass the end. A partition that short is not reported as erased.
    const bool erased = partition.size() >= boot::kHeaderBytes &&
                        std::all_of(partition.begin(), partition.begin() + boot::kHeaderBytes,
                                    [](std::uint8_t b) { return b == 0xFF; });
    if (erased) std::fprintf(stderr, "power-on: the partition is erased (nothing installed)\n");
    // Nothing to play still counts as success, since the partition was read; play is not called.
    if (loader.played.length == 0) return 0;
    const std::string wrapped = loader.header.dataSize < boot::kUnheardTailBytes
                                    ? " (its data size " +
                                          boot::groupedNumber(loader.header.dataSize) +
                                          " is under the 2,048-byte tail: played on to the end)"
                                    : "";
    // The second position is one past the last byte played: offset 100 and length 50 print as 100
    // to 150.
    std::fprintf(
        stderr, "power-on: bytes %s to %s played as 16-bit stereo at 22,050 Hz, %.2f s%s\n",
        boot::groupedNumber(loader.played.offset).c_str(),
        boot::groupedNumber(loader.played.offset + loader.played.length).c_str(),
        static_cast<double>(loader.played.length) / boot::kPlayBytesPerSecond, wrapped.c_str());
    std::fflush(stderr);
    // The span borrows the partition's bytes without copying them, so play must be finished with
    // them when it returns: the vector is freed as this function ends.
    const std::span<const std::uint8_t> played(partition.data() + loader.played.offset,
                                               loader.played.length);
    play(played, static_cast<int>(boot::kPlayRate));
    return 0;
}

}  // namespace korvane::vconsole
