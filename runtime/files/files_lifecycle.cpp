// Start-up and shut-down of the files subsystem.
#include "runtime/files/files_lifecycle.h"

#include "runtime/files/channels.h"
#include "runtime/files/datafiles.h"
#include "runtime/files/resources.h"
#include "runtime/files/settings.h"
#include "runtime/files/signal_cleanup.h"

namespace korvane {

void startFiles() {
    files::failWritesPastSizeLimit();
    // A record that already exists is kept, with the container selected in it.
    createResourceContainers();
}

void shutdownFiles() {
    closeSettings();
    closeDataFile();
    closeAllChannels();
    // Also removes the extraction folder and the files left in it; records become null, so a
    // repeat finds none.
    destroyResourceContainers();
}

}  // namespace korvane
