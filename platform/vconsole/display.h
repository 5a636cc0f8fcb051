// The virtual console's display controller: a file of 16-bit registers of which a
// few have meaning here.
//  - 0x2912 / 0x2914: low and high half of the frame address the display shows
//    (mirrored by the program into 0x290E / 0x2910). Writing 0x2910 completes an
//    address change: the new frame is shown (window, scripted snapshots) and, for
//    every change after the first, the script's tick advances.
//  - 0x1182 bit 4: the LCD's vsync line, low during vertical blanking and high
//    otherwise, on a 60 Hz timing from the monotonic clock. A read outside blanking
//    sleeps until blanking starts, so a program polling for blanking does not burn
//    a core; the value it then reads is the one at that moment.
//  - 0x2920 reads with bit 6 set: the flip waits "while the bit is 1".
//  - The clock enables (0x0904, 0x090A) and the PLL (0x0910) are kept as written.
#pragma once

#include <cstdint>

namespace korvane::vconsole {

inline constexpr double kRefreshPeriodMs = 1000.0 / 60.0;
inline constexpr double kBlankingMs = 1.4;  // 22 of 262 lines

uint16_t displayRead(uint32_t offset);
void displayWrite(uint32_t offset, uint16_t value);

// The register file's storage, whose address stands for the mapped window.
void* displayWindow();

// The frame address the display shows, from 0x2914 and 0x2912.
uint32_t shownAddress();
// The 320 x 240 RGB 5:6:5 frame the display shows, or null when the address is
// outside memory.
const uint16_t* shownPixels();
// Number of completed frame-address changes since the process started.
uint64_t framesShown();

}  // namespace korvane::vconsole
