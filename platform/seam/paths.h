// The console's own files, as the runtime names them, and where they really are.
#pragma once

#include <string>

namespace korvane::seam {

// Console file names the runtime uses.
inline constexpr const char* kGpioDevice = "/dev/GPIO";
inline constexpr const char* kMemDevice = "/dev/mem";
inline constexpr const char* kMmuHackDevice = "/dev/mmuhack";
inline constexpr const char* kI2cDevice = "/dev/i2c-0";
inline constexpr const char* kStartupSoundPartition = "/dev/mtdblock/2";
inline constexpr const char* kMenuFolder = "/usr/gp2x";

// Maps a console path ("/dev/…", "/usr/gp2x…", "/sbin/…") to the file that stands
// for it on this backend. On the console this is the path itself; on the virtual
// console it lies inside the device folder, so a PC build never touches a real
// device file. Any other path is returned unchanged.
std::string hostPath(const std::string& consolePath);

// A short name of the backend, for diagnostics: "device" or "vconsole".
const char* backendName();

}  // namespace korvane::seam
