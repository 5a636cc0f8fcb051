// Start-up and shut-down of the files subsystem.
#pragma once

namespace korvane {

// Start-up: makes a write past the file size limit fail like one on a full disk,
// and creates the two resource container records.
void startFiles();
// Shut-down: saves the settings store and the data file when changed, closes every
// open channel, then destroys the container records (second, then first) with
// their temporary files. Safe to call again.
void shutdownFiles();

}  // namespace korvane
