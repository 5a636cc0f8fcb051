// Whole small text files, read into memory and written back in one piece: the
// settings store and the data files load and save this way.
#pragma once

#include <string>

namespace korvane::files {

// Appends the whole file at path (opened with fopen_case) to data; false when it
// cannot be opened.
bool readWholeFile(const char* path, std::string& data);

// Replaces the file name with text (opened with openForWriting); a file that
// cannot be opened or written whole is reported with "can't write to file: NAME".
void writeWholeFile(const char* name, const std::string& text);

}  // namespace korvane::files
