// The start-up sound partition's path and length, from the device seam.
#include "runtime/files/startup_partition.h"

#include "platform/seam/flash_partition.h"

namespace korvane {

RString STARTUPPARTITION() {
    return RString(seam::startupSoundPartition().c_str());
}

double STARTUPPARTITIONSIZE() {
    return static_cast<double>(seam::startupSoundPartitionBytes());
}

}  // namespace korvane
