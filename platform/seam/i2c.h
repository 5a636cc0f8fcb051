// The I2C bus of the console, as the Linux I2C device interface offers it: a bus
// is opened by its device file and driven with combined transfers of messages.
#pragma once

#include <cstdint>

namespace korvane::seam {

struct I2cMessage {
    uint16_t address;  // 7-bit bus address
    bool read;         // true: read length bytes into data; false: write them
    uint16_t length;
    uint8_t* data;
};

class I2cBus;

// Opens the bus behind a console device path (e.g. "/dev/i2c-0") for reading and
// writing; null when it cannot be opened.
I2cBus* i2cOpen(const char* consolePath);
// Runs the messages as one combined transfer. False when the transfer failed.
bool i2cTransfer(I2cBus* bus, I2cMessage* messages, int count);
// Closes the bus; null is ignored.
void i2cClose(I2cBus* bus);

}  // namespace korvane::seam
