// The console's start-up sound partition: a flash partition of fixed size that the
// system's programs write as a block device, from offset 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::seam {

// Length of the console's start-up sound partition in bytes, as the console's
// system lays it out; the virtual console's emulated partition has this length.
inline constexpr long kStartupSoundPartitionBytes = 393216;

// The path a program opens to write the start-up sound partition (the console's
// /dev/mtdblock/2). Writes land from offset 0; the bytes after the written length
// keep their content; a write past the end fails. On the virtual console the first
// call makes the emulated partition ready to be written.
std::string startupSoundPartition();

// The partition's length in bytes: on the console the block device's own length
// (kStartupSoundPartitionBytes when the device cannot tell), on the virtual
// console the emulated partition's.
long startupSoundPartitionBytes();

// Reads the partition from offset 0, at most maxBytes, as a reader of the device
// gets it, without making the partition ready for a writer. On the virtual console a
// partition never written is erased (every byte 0xFF), as the console's flash is.
// False, with bytes empty, when the partition cannot be read.
bool readStartupSoundPartition(std::vector<std::uint8_t>& bytes, std::size_t maxBytes);

}  // namespace korvane::seam
