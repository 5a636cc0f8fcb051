// gp2x-poweron: switches the virtual console on, as far as its boot loader: the
// start-up sound partition (GP2X_ROOT/dev/mtdblock/2.img) plays as the console plays it.
#include <cstdio>

#include "platform/vconsole/power_on.h"

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return korvane::vconsole::powerOn();
}
