// What an install did, said on the terminal: the screens show only the command's
// status after "WAV file copied-", so the terminal says what it means and what to do.
#pragma once

#include "runtime/core/rstring.h"

namespace wakejingle {

using korvane::RString;

// A file larger than the partition, left uninstalled.
void reportTooLarge(const RString& name, double fileBytes, double partitionBytes);

// An install refused because the partition's sound could not be kept as keptName.
void reportOriginalNotKept(const RString& name, const char* keptName);

// The copy's outcome: a failure and what it may have left, or, once installed,
// whether the console's boot loader plays the file as meant and, if not, why.
void reportInstall(const RString& name, double shellStatus);

}  // namespace wakejingle
