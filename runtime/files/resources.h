// Case-insensitive file access and the resource container.
//
// Every loader opens its files through these two services: fopen_case forgives a
// wrong letter case in the last path component, and resolve_resource finds a name
// either as a plain file (which always wins) or as an entry of the resource
// container, extracted to a temporary file under "/tmp/".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/core/rstring.h"

namespace korvane {

// One container record. Two exist while the runtime runs (RuntimeState::resources):
// [0] is the resource container every lookup uses; [1] only keeps the second
// argument of USERESOURCES.
struct ResourceContainer {
    uint8_t enabled = 1;            // 0 once the container failed to open or was not a container
    std::string fileName;           // the container's path; empty means none
    std::string lastTemporaryFile;  // the file most recently extracted; empty means none
};

// A new record: enabled, both texts empty.
ResourceContainer* createResourceContainer();
// Deletes the record's last temporary file if it still exists, then the record; p becomes null.
void destroyResourceContainer(ResourceContainer*& p);

// Start-up: creates both records of RuntimeState::resources (a record that exists is kept).
void createResourceContainers();
// Shut-down: destroys the second record, then the first. Safe to call again.
void destroyResourceContainers();

// Opens path; for reading, a last component whose letter case differs from the
// name on disk is found too. Prints the diagnostics of the case search. For
// reading (and appending) only a regular file opens, and the open never waits (a
// pipe named like a sound file is refused, not waited on).
FILE* fopen_case(const char* path, const char* mode);
// Opens name for writing: fopen_case with "wb", then one plain retry; when both
// fail it prints "can't write to file: NAME" and gives null.
FILE* openForWriting(const char* name);
inline FILE* fopen_case(const RString& path, const char* mode) {
    return fopen_case(path.c_text(), mode);
}
// fopen_case(path, "rb") as a file descriptor, without a stream: the same case
// search and the same lines. flags are added to O_RDONLY (O_CLOEXEC, O_NONBLOCK).
// -1 when nothing opens.
int open_case(const char* path, int flags);
// The loaders' open as a file descriptor: fopen_case(path, "rb") without a stream,
// a regular file only, never waiting. -1 when nothing opens.
int open_regular_case(const char* path);
// Whether path names a regular file (a symbolic link is followed), the only kind
// the loaders open.
bool isRegularFile(const RString& path);

// Finds name as a plain file or as a container entry. Returns true when path can
// be opened with fopen_case(path, "rb") to read the file asked for. An extracted
// temporary file lives until the next resolve_resource, USERESOURCES or shut-down.
bool resolve_resource(const RString& name, RString& path);

// Selects file as the resource container; second goes into the second record.
void USERESOURCES(const RString& file, const RString& second);

}  // namespace korvane
