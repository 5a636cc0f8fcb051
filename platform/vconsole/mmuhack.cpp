// The MMU helper module of the virtual console: present unless GP2X_NO_MMUHACK=1,
// which stands for a console where the module is missing and cannot be loaded.
#include "platform/seam/mmuhack.h"

#include "platform/vconsole/config.h"

namespace korvane::seam {

bool mmuHackPresent() {
    return !vconsole::settingIsOn("NO_MMUHACK", "1");
}

void loadMmuHackModule() {
    // There is no kernel to load a module into; presence is decided by the setting.
}

}  // namespace korvane::seam
