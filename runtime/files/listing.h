// Directory listing, wildcard matching and navigation of the current directory.
#pragma once

#include "runtime/core/rarray.h"
#include "runtime/core/rstring.h"

namespace korvane {

// Changes the current directory; 1.0 on success, 0.0 when the system refused.
double CHANGEDIR(const RString& path);
// The current directory as an absolute path ending with "/"; "/" when it cannot be read.
RString CURRENTDIR();
// Fills names with the subdirectories of the current directory ("." and ".."
// included) and then the other entries whose names match pattern, each group in
// the order the system lists them, at most 65,535 of each. Returns files +
// 65536 * directories.
double LISTFILES(const RString& pattern, TextArray& names);

// The wildcard test: "*" any run, "?" one character other than ".", anything else
// one equal character regardless of letter case; anchored at both ends.
bool wildcardMatch(const char* pattern, const char* name);

}  // namespace korvane
