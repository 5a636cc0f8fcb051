// The console's I2C bus, emulated: one serial memory at bus address 0x50 that
// holds the device identifier, 24 bytes from memory address 0x0020.
//
// The bus stands in the device folder as dev/i2c-0. When that is a regular file,
// its first 24 bytes are the identifier (shorter files are padded with zero
// bytes); when it does not exist, the memory holds the virtual console's own
// identifier. Anything else there (a folder, say) cannot be opened, like a
// missing bus on the console.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/seam/i2c.h"
#include "platform/seam/paths.h"

namespace korvane::seam {

namespace {

constexpr uint16_t kMemoryBusAddress = 0x50;
constexpr unsigned kMemoryStart = 0x0020;
constexpr unsigned kMemoryBytes = 24;
constexpr char kDefaultIdentifier[] = "KORVANE-VC-0000-0001";

}  // namespace

class I2cBus {
  public:
    uint8_t memory[kMemoryBytes] = {};
    unsigned pointer = 0;  // the memory address the next read takes
};

I2cBus* i2cOpen(const char* consolePath) {
    std::string path = hostPath(consolePath);
    auto* bus = new I2cBus();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            delete bus;
            return nullptr;
        }
        std::memcpy(bus->memory, kDefaultIdentifier, sizeof kDefaultIdentifier);
        return bus;
    }
    FILE* f = S_ISREG(st.st_mode) ? std::fopen(path.c_str(), "rb") : nullptr;
    if (f == nullptr) {
        delete bus;
        return nullptr;
    }
    size_t n = std::fread(bus->memory, 1, kMemoryBytes, f);
    (void)n;  // a short file leaves zero bytes behind its content
    std::fclose(f);
    return bus;
}

bool i2cTransfer(I2cBus* bus, I2cMessage* messages, int count) {
    if (bus == nullptr || count <= 0) return false;
    for (int i = 0; i < count; ++i) {
        const I2cMessage& m = messages[i];
        // No device answers at other addresses: the transfer is not acknowledged.
        if (m.address != kMemoryBusAddress) return false;
        if (m.read) {
            for (uint16_t k = 0; k < m.length; ++k) {
                unsigned offset = bus->pointer - kMemoryStart;
                m.data[k] = bus->pointer >= kMemoryStart && offset < kMemoryBytes
                                ? bus->memory[offset]
                                : 0xFF;
                bus->pointer = (bus->pointer + 1) & 0xFFFF;
            }
        } else {
            // A write sets the 16-bit memory address, high byte first; further
            // bytes would be data, which this read-only memory ignores.
            if (m.length < 2) return false;
            bus->pointer = static_cast<unsigned>(m.data[0]) << 8 | m.data[1];
        }
    }
    return true;
}

void i2cClose(I2cBus* bus) {
    delete bus;
}

}  // namespace korvane::seam
