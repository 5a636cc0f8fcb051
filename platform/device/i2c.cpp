// The console's I2C bus through the Linux I2C device interface.
#include "platform/seam/i2c.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <vector>

#include "platform/seam/paths.h"

namespace korvane::seam {

// Opens an I2C bus, runs batches of messages on it and closes it again. i2cOpen gives the caller a
// heap object that owns the descriptor, and i2cClose must get it back, because its delete is what
// closes the file. Copying is off so that two objects never close one descriptor.
class I2cBus {
  public:
    explicit I2cBus(int fd) : fd_(fd) {}
    ~I2cBus() { ::close(fd_); }
    I2cBus(const I2cBus&) = delete;
    I2cBus& operator=(const I2cBus&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

I2cBus* i2cOpen(const char* consolePath) {
    int fd = ::open(hostPath(consolePath).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return new I2cBus(fd);
}

bool i2cTransfer(I2cBus* bus, I2cMessage* messages, int count) {
    if (bus == nullptr || count <= 0) return false;
    std::vector<i2c_msg> msgs(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        msgs[i].addr = messages[i].address;
        msgs[i].flags = messages[i].read ? I2C_M_RD : 0;
        msgs[i].len = messages[i].length;
        // The kernel works on the caller's own buffer, so a read lands straight in
        // messages[i].data.
        msgs[i].buf = messages[i].data;
    }
    i2c_rdwr_ioctl_data request{msgs.data(), static_cast<__u32>(count)};
    return ::ioctl(bus->fd(), I2C_RDWR, &request) >= 0;
}

void i2cClose(I2cBus* bus) {
    delete bus;
}

}  // namespace korvane::seam
