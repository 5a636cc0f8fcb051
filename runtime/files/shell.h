// Shell commands and platform information.
#pragma once

#include "runtime/core/rstring.h"

namespace korvane {

// Runs command through the system shell; wait 0 runs it in the background, and
// command itself then ends in " &". status receives the value system() returned
// (0, 256 for exit code 1, -1 …). Returns 1.0.
double RUNSHELL(RString& command, double wait, double& status);
// Answers "" ("LINUX"), "ID" (the device identifier), "DEVICE" ("GP2X"), "TIME";
// anything else gives "NO_DATA". key receives its upper-case form.
RString SYSTEMQUERY(RString& key);

// Movies are not played on this device: each of these prints one line.

// Plays a movie file once (not on this console: prints a line).
void PLAYMOVIE(const RString& file);
// Plays a movie file over and over (not on this console: prints a line).
void LOOPMOVIE(const RString& file);
// Stops the movie (not on this console: prints a line).
void HALTMOVIE();

// The device identifier from the serial memory on the I2C bus; empty when the
// device cannot be opened or a transfer fails.
RString readDeviceIdentifier();

}  // namespace korvane
