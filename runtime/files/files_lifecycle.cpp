// Start-up and shut-down of the files subsystem.
#include "runtime/files/files_lifecycle.h"

#include "runtime/files/channels.h"
#include "runtime/files/datafiles.h"
#include "runtime/files/resources.h"
#include "runtime/files/settings.h"

namespace korvane {

void startFiles() {
    createResourceContainers();
}

void shutdownFiles() {
    closeSettings();
    closeDataFile();
    closeAllChannels();
    destroyResourceContainers();
}

}  // namespace korvane
