// The resource container format (.sbx), reading side.
//
// Trailer (last 7 bytes): "sbX" and a 32-bit directory position D. Directory:
// entries of (name length n, n name bytes, data position P, data size S), ended by
// n = 0. Entry data: 32-bit uncompressed length U, then one LZO1X stream. Every
// integer is 32-bit signed little-endian. D >= 0: positions count from the start
// of the file; D < 0: from its end (a container appended to another file).
//
// This reader does not depend on the runtime's text type, so the container tools
// share it. Every position and size is checked against the file's length before
// anything is read or allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace korvane::sbx {

inline constexpr char kMagic[3] = {'s', 'b', 'X'};
inline constexpr size_t kTrailerSize = 7;
// Ceiling on an entry's uncompressed length; a larger U marks a damaged container.
inline constexpr uint32_t kMaxUncompressed = 64u << 20;

struct DirectoryEntry {
    std::string name;  // as stored
    int32_t position;  // P as stored
    int32_t size;      // S as stored
    uint64_t offset;   // absolute offset of the entry's data in the file
    bool valid;        // P and S lie inside the file and S >= 4
};

enum class Status {
    Found,              // the entry was found and decoded
    TrailerUnreadable,  // the last 7 bytes could not be read
    BadMagic,           // the file is not a container
    NotFound,           // directory unreadable or damaged, or no such entry
};

// Bytes of a decoded entry. The buffer is not cleared before the decoder fills
// it, and the bytes are written out from where they were decoded, never copied.
class EntryContent {
  public:
    const unsigned char* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const unsigned char* begin() const { return data(); }
    const unsigned char* end() const { return data() + size_; }

  private:
    friend bool decodeEntry(const unsigned char*, size_t, EntryContent&, bool*);
    std::unique_ptr<unsigned char[]> bytes_;
    size_t size_ = 0;
};

struct LookupResult {
    Status status = Status::NotFound;
    std::string storedName;  // the entry name as stored
    uint32_t position = 0;   // P as an unsigned 32-bit number
    uint32_t size = 0;       // S as an unsigned 32-bit number
    EntryContent content;    // the decoded bytes
    bool damaged = false;    // the LZO stream ended in an error (content is partial)
};

// Whether an entry name may become part of a file name: not empty, not "." or
// "..", and no "/", "\" or control byte.
bool safeEntryName(const std::string& name);

// Looks up wanted (compared without regard to letter case) in the open container
// file. Entries with unsafe names are skipped. The first match wins.
LookupResult findEntry(FILE* file, const std::string& wanted);

// Reads the whole directory (for listing). Returns false when the trailer or the
// directory cannot be read; entries read so far stay in entries.
bool readDirectory(FILE* file, std::vector<DirectoryEntry>& entries, bool* negative = nullptr);

// Decodes one entry's data block (U followed by the LZO1X stream). The content is
// the bytes the decompressor produced, even when the stream is damaged.
// Returns false (and leaves out empty) when U passes kMaxUncompressed or the block
// is shorter than 4 bytes.
bool decodeEntry(const unsigned char* data, size_t size, EntryContent& out,
                 bool* damaged = nullptr);

// Looks up wanted in a container held in memory (fuzzing, tests).
LookupResult findEntryInMemory(const unsigned char* data, size_t size, const std::string& wanted);

}  // namespace korvane::sbx
