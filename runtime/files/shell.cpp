// RUNSHELL, SYSTEMQUERY and the movie commands.
#include "runtime/files/shell.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/seam/i2c.h"
#include "platform/seam/paths.h"
#include "platform/seam/run_clock.h"
#include "runtime/core/screen_mode_flag.h"

namespace korvane {

namespace {

// The identifier lives in the serial memory at bus address 0x50, 24 bytes from
// memory address 0x0020.
constexpr uint16_t kIdentifierBusAddress = 0x50;
constexpr int kIdentifierBytes = 24;

}  // namespace

double RUNSHELL(RString& command, double wait, double& status) {
    // The engine's screen-mode flag is clear while the shell runs.
    const bool wasSet = engineScreenModeFlag();
    setEngineScreenModeFlag(false);
    if (std::trunc(wait) == 0) command += " &";
    std::fflush(nullptr);  // the shell's output follows ours
    int result = std::system(command.c_text());
    status = static_cast<double>(result);
    if (wasSet) setEngineScreenModeFlag(true);
    return 1.0;
}

RString readDeviceIdentifier() {
    seam::I2cBus* bus = seam::i2cOpen(seam::kI2cDevice);
    if (bus == nullptr) return RString();
    uint8_t address[2] = {0x00, 0x20};
    seam::I2cMessage write{kIdentifierBusAddress, false, 2, address};
    bool ok = seam::i2cTransfer(bus, &write, 1);
    char bytes[kIdentifierBytes + 1] = {};
    for (int i = 0; ok && i < kIdentifierBytes; ++i) {
        uint8_t b = 0;
        seam::I2cMessage read{kIdentifierBusAddress, true, 1, &b};
        ok = seam::i2cTransfer(bus, &read, 1);
        bytes[i] = static_cast<char>(b);
    }
    seam::i2cClose(bus);
    if (!ok) return RString();
    return RString(bytes);  // up to the first zero byte
}

RString SYSTEMQUERY(RString& key) {
    std::string upper(key.c_text(), static_cast<size_t>(key.length()));
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    key = upper.c_str();
    if (upper.empty()) return RString("LINUX");
    if (upper == "ID") return readDeviceIdentifier();
    if (upper == "DEVICE") return RString("GP2X");
    if (upper == "TIME") {
        // A repeatable run has a day of its own (UTC), the same on every replay.
        int64_t runSeconds = 0;
        const bool repeatable = seam::repeatableTimeOfDay(runSeconds);
        const std::time_t now =
            repeatable ? static_cast<std::time_t>(runSeconds) : std::time(nullptr);
        std::tm local{};
        if (repeatable) {
            ::gmtime_r(&now, &local);
        } else {
            ::localtime_r(&now, &local);
        }
        char text[64];
        std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        return RString(text);
    }
    return RString("NO_DATA");
}

namespace {

void noMovies() {
    std::printf("PLAYMOVIE + LOOPMOVIE only on Win32\n");
}

}  // namespace

void PLAYMOVIE(const RString& /*file*/) {
    noMovies();
}
void LOOPMOVIE(const RString& /*file*/) {
    noMovies();
}
void HALTMOVIE() {
    noMovies();
}

}  // namespace korvane
