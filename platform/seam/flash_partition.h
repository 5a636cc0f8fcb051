// The console's start-up sound partition: a flash partition of fixed size that the
// system's programs write as a block device, from offset 0.
#pragma once

#include <string>

namespace korvane::seam {

// Length of the start-up sound partition in bytes.
inline constexpr long kStartupSoundPartitionBytes = 393216;

// The path a program opens to write the start-up sound partition (the console's
// /dev/mtdblock/2). Writes land from offset 0; the bytes after the written length
// keep their content; a write past the end fails. On the virtual console the first
// call makes the emulated partition ready to be written.
std::string startupSoundPartition();

}  // namespace korvane::seam
