// The console's buttons: the GPIO driver gives the button word as 4 bytes per read.
#include "platform/seam/buttons.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/seam/paths.h"

namespace korvane::seam {

int openButtons() {
    return ::open(kGpioDevice, O_RDWR | O_NONBLOCK);
}

long readButtonWord(int handle, uint32_t& word) {
    return static_cast<long>(::read(handle, &word, sizeof word));
}

void closeButtons(int handle) {
    ::close(handle);
}

bool quitRequested() {
    return false;  // on the console only the buttons end a program
}

}  // namespace korvane::seam
