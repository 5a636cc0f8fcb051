// On the console the start-up sound partition is the flash block device itself.
#include "platform/seam/flash_partition.h"

#include "platform/seam/paths.h"

namespace korvane::seam {

std::string startupSoundPartition() {
    return kStartupSoundPartition;
}

}  // namespace korvane::seam
