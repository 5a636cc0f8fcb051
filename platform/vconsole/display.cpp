#include "platform/vconsole/display.h"

#include <time.h>

#include <cmath>

#include "platform/vconsole/memory.h"
#include "platform/vconsole/screen.h"
#include "platform/vconsole/script.h"

namespace korvane::vconsole {

namespace {

constexpr uint32_t kVsync = 0x1182;
constexpr uint16_t kVsyncLine = 0x10;
constexpr uint32_t kPolarity = 0x2920;
constexpr uint16_t kPolarityBit = 0x40;
constexpr uint32_t kAddressLow = 0x2912;
constexpr uint32_t kAddressHigh = 0x2914;
constexpr uint32_t kAddressCommit = 0x2910;
constexpr uint32_t kFrameBytes = 320 * 240 * 2;

uint16_t registers[0x10000 / 2];
uint64_t frames = 0;

double nowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Sleeps until the next vertical blanking when it is not blanking now; returns
// whether it is blanking at the time of return.
bool blankingNow(bool waitForIt) {
    double phase = std::fmod(nowMs(), kRefreshPeriodMs);
    if (phase < kBlankingMs) return true;
    if (!waitForIt) return false;
    const double untilBlank = kRefreshPeriodMs - phase;
    timespec t{};
    t.tv_sec = static_cast<time_t>(untilBlank / 1000.0);
    t.tv_nsec = static_cast<long>((untilBlank - static_cast<double>(t.tv_sec) * 1000.0) * 1e6);
    ::nanosleep(&t, nullptr);
    phase = std::fmod(nowMs(), kRefreshPeriodMs);
    return phase < kBlankingMs;
}

void frameAddressCommitted() {
    // The first address set is the start-up's; every later one is a flip.
    const bool flip = frames != 0;
    ++frames;
    const uint16_t* pixels = shownPixels();
    if (pixels != nullptr) showFrame(pixels);
    if (flip) scriptOnFlip();
    scriptRunDueActions();
}

}  // namespace

uint16_t displayRead(uint32_t offset) {
    offset &= 0xFFFE;
    uint16_t value = registers[offset / 2];
    if (offset == kVsync) {
        // The program waits for blanking (the line low): sleep until it comes.
        const bool blank = blankingNow(true);
        value = static_cast<uint16_t>(blank ? (value & ~kVsyncLine) : (value | kVsyncLine));
    } else if (offset == kPolarity) {
        value = static_cast<uint16_t>(value | kPolarityBit);
    }
    return value;
}

void displayWrite(uint32_t offset, uint16_t value) {
    offset &= 0xFFFE;
    registers[offset / 2] = value;
    if (offset == kAddressCommit) frameAddressCommitted();
}

void* displayWindow() {
    return registers;
}

uint32_t shownAddress() {
    return static_cast<uint32_t>(registers[kAddressHigh / 2]) << 16 | registers[kAddressLow / 2];
}

const uint16_t* shownPixels() {
    return reinterpret_cast<const uint16_t*>(physicalToHost(shownAddress(), kFrameBytes));
}

uint64_t framesShown() {
    return frames;
}

}  // namespace korvane::vconsole
