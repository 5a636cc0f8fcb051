// Small files read and written in one piece: the settings store and the data
// files load and save whole texts this way, and the header columns read the
// start of each sound file.
#pragma once

#include <cstddef>
#include <string>

namespace korvane::files {

// Appends the whole file at path (opened with fopen_case) to data; false when it
// cannot be opened.
bool readWholeFile(const char* path, std::string& data);

// Replaces the file name with text, so that the old file stays whole until the
// new one is: the text goes to a new file in the same folder, every write and
// the close are checked, and only then is it renamed over the name (over the
// file a symbolic link names, not over the link). A file that cannot be written
// this way is reported with "can't write to file: NAME", and the old one is kept.
bool writeWholeFile(const char* name, const std::string& text);

// Reads the first count bytes of the regular file at path (opened without
// waiting, as the loaders open) into buffer. Gives how many arrived: fewer than
// count only when the file ends sooner, -1 when it does not open as a regular file
// or cannot be read.
long readFileStart(const char* path, unsigned char* buffer, size_t count);

}  // namespace korvane::files
