// A file replaced so that the old one stays whole until the new one is: the
// bytes go to a new file in the same folder, every write, the flush to the disk
// and the close are checked, and only then is it renamed over the name. The
// settings store, the data files, downloads and the build's tools save this way.
// It needs nothing else of the runtime, so tools compile it on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane::files {

class FileReplacement {
  public:
    // Whether commit() waits until the new file is on the disk. A file that can be made
    // again from sources left as they were (a converter's output) may skip the wait: it
    // still replaces the old one whole or not at all, but a power cut soon after may
    // find the old file, or an empty one, in its place.
    enum class Flush { ToDisk, Skip };

    // Opens the new file beside name. A symbolic link is written through: the file
    // it names is replaced and the link stays. A read-only file and anything that
    // is not a regular file (a folder, a device, a pipe) are not replaced: open()
    // is false, as an open for writing would fail on them.
    explicit FileReplacement(const char* name, Flush flush = Flush::ToDisk);
    // A replacement that was not committed leaves the old file and no new one.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool open() const { return fd_ >= 0; }
    // The new file's own name, beside the name it replaces ("" once committed).
    const std::string& temporaryPath() const { return temporary_; }
    // A write, the flush to the disk or the rename did not go through.
    bool failed() const { return failed_; }
    // Appends bytes; false when the disk did not take them (full, or the file
    // size limit reached), which also makes every later write and commit() fail.
    bool write(const void* data, size_t size);
    // Writes bytes at offset, leaving where write() goes on; for a header known last.
    bool writeAt(std::uint64_t offset, const void* data, size_t size);
    // Cuts the new file to size bytes (or pads it with zeros); write() goes on from there.
    bool truncate(std::uint64_t size);
    // Puts the new file in the name's place; false, with the old file kept, when
    // anything failed.
    bool commit();
    // Puts the new file in the name's place only while nothing has that name: an
    // existing file is never replaced. False, with no new file, when anything failed
    // or the name was taken. Where the file system has no hard links (the console's
    // FAT card) the name is tested and then taken in a second step.
    bool commitIfAbsent();

  private:
    // Flushes (unless skipped) and closes the new file; true when all of it was taken.
    bool finishWriting();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool failed_ = false;
    Flush flush_;
};

}  // namespace korvane::files
