// The MMU helper kernel module and its device file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/seam/mmuhack.h"
#include "platform/seam/paths.h"

namespace korvane::seam {

bool mmuHackPresent() {
    const int fd = ::open(hostPath(kMmuHackDevice).c_str(), O_RDWR);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void loadMmuHackModule() {
    // A fixed command: the module file next to the program.
    const int status = std::system("/sbin/insmod mmuhack.o");
    (void)status;  // success shows in the next open of the device
}

}  // namespace korvane::seam
