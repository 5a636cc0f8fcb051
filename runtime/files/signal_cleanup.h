// What a signal that ends the process (Ctrl-C, a closed terminal, kill) would
// leave behind: the extraction folder and the file extracted into it, and a file
// still being made. They are removed before the signal takes its course, as
// shut-down removes them.
#pragma once

namespace korvane::files {

// A write past the file size limit (ulimit -f) fails with EFBIG, as on a full
// disk, instead of its signal ending the process with its files half written.
// Only while the signal's action is still the default one.
void failWritesPastSizeLimit();

// The extraction folder, or "" once it is removed. The first folder noted
// installs the handlers, for the signals whose action is still the default one.
void noteExtractionFolder(const char* folder);

// The extracted file that may exist in the folder, or "" once it is deleted.
void noteExtractedFile(const char* path);

// A file being made that is not in its place yet (a FileReplacement's new file), or
// "" once it is. The first one noted installs the handlers, as a folder does.
void noteUnfinishedFile(const char* path);

}  // namespace korvane::files
