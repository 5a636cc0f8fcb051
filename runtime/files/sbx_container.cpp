// Reading resource containers: trailer, directory and LZO1X-coded entries.
#include "runtime/files/sbx_container.h"

#include <lzo/lzo1x.h>
#include <strings.h>

#include <cstring>
#include <memory>

#include "runtime/files/little_endian.h"

namespace korvane::sbx {

namespace {

int32_t le32(const unsigned char* b) {
    return static_cast<int32_t>(files::le32At(b));
}

bool readExact(FILE* f, void* buffer, size_t n) {
    return std::fread(buffer, 1, n, f) == n;
}

// The container file's length, or -1.
int64_t fileLength(FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(f);
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

// A position as stored, made absolute: from the start when the directory position
// is not negative, from the end otherwise. -1 when it falls outside the file.
int64_t absolutePosition(int32_t stored, bool negative, int64_t length) {
    int64_t pos = negative ? length + static_cast<int64_t>(stored) : static_cast<int64_t>(stored);
    if (pos < 0 || pos > length) return -1;
    return pos;
}

struct Trailer {
    Status status;
    bool negative = false;
    int64_t length = 0;
    int64_t directory = 0;
};

Trailer readTrailer(FILE* f) {
    Trailer t{Status::TrailerUnreadable};
    t.length = fileLength(f);
    if (t.length < static_cast<int64_t>(kTrailerSize)) return t;
    if (std::fseek(f, static_cast<long>(t.length - static_cast<int64_t>(kTrailerSize)), SEEK_SET) !=
        0) {
        return t;
    }
    unsigned char trailer[kTrailerSize];
    if (!readExact(f, trailer, kTrailerSize)) return t;
    if (std::memcmp(trailer, kMagic, 3) != 0) {
        t.status = Status::BadMagic;
        return t;
    }
    int32_t d = le32(trailer + 3);
    t.negative = d < 0;
    t.directory = absolutePosition(d, t.negative, t.length);
    // The directory lies before the trailer.
    if (t.directory < 0 || t.directory >= t.length) {
        t.status = Status::NotFound;
        return t;
    }
    t.status = Status::Found;
    return t;
}

// Reads the next directory entry at the file's position. False at the end of the
// directory (ended set) or when it cannot be read.
bool nextEntry(FILE* f, const Trailer& t, DirectoryEntry& e, bool* ended = nullptr) {
    unsigned char n = 0;
    if (!readExact(f, &n, 1)) return false;
    if (n == 0) {
        if (ended != nullptr) *ended = true;
        return false;
    }
    char name[256];
    if (!readExact(f, name, n)) return false;
    unsigned char ps[8];
    if (!readExact(f, ps, 8)) return false;
    e.name.assign(name, n);
    e.position = le32(ps);
    e.size = le32(ps + 4);
    int64_t pos = absolutePosition(e.position, t.negative, t.length);
    e.valid = pos >= 0 && e.size >= 4 && static_cast<int64_t>(e.size) <= t.length - pos;
    e.offset = pos < 0 ? 0 : static_cast<uint64_t>(pos);
    return true;
}

}  // namespace

bool safeEntryName(const std::string& name) {
    // Without separators only the names "." and ".." themselves lead out of the
    // extraction folder; "intro..wav" is an ordinary file name.
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 32 || c == 127) return false;
    }
    return true;
}

bool decodeEntry(const unsigned char* data, size_t size, EntryContent& out, bool* damaged) {
    out.bytes_.reset();
    out.size_ = 0;
    if (damaged != nullptr) *damaged = false;
    if (size < 4) return false;
    uint32_t u = static_cast<uint32_t>(le32(data));
    if (u > kMaxUncompressed) return false;
    static const int initialised = lzo_init();
    if (initialised != LZO_E_OK) return false;
    // Decoded into a buffer of U bytes that is not cleared first: a damaged
    // container's large U then costs no more than the bytes really decoded.
    // One spare byte keeps the buffer non-empty for U = 0.
    out.bytes_.reset(new unsigned char[static_cast<size_t>(u) + 1]);
    lzo_uint produced = u;
    int rc = lzo1x_decompress_safe(data + 4, static_cast<lzo_uint>(size - 4), out.bytes_.get(),
                                   &produced, nullptr);
    out.size_ = produced > u ? u : produced;
    if (damaged != nullptr) *damaged = rc != LZO_E_OK;
    return true;
}

bool readDirectory(FILE* f, std::vector<DirectoryEntry>& entries, bool* negative) {
    Trailer t = readTrailer(f);
    if (t.status != Status::Found) return false;
    if (negative != nullptr) *negative = t.negative;
    if (std::fseek(f, static_cast<long>(t.directory), SEEK_SET) != 0) return false;
    for (;;) {
        DirectoryEntry e;
        bool ended = false;
        if (!nextEntry(f, t, e, &ended)) return ended;
        entries.push_back(std::move(e));
    }
}

LookupResult findEntry(FILE* f, const std::string& wanted) {
    LookupResult r;
    Trailer t = readTrailer(f);
    if (t.status != Status::Found) {
        r.status = t.status;
        return r;
    }
    r.status = Status::NotFound;
    if (std::fseek(f, static_cast<long>(t.directory), SEEK_SET) != 0) return r;
    DirectoryEntry e;
    for (;;) {
        if (!nextEntry(f, t, e)) return r;
        if (!safeEntryName(e.name)) continue;
        if (::strcasecmp(e.name.c_str(), wanted.c_str()) == 0 && e.name.size() == wanted.size()) {
            break;
        }
    }
    // The first match decides; a damaged one is not found.
    if (!e.valid) return r;
    if (std::fseek(f, static_cast<long>(e.offset), SEEK_SET) != 0) return r;
    // The whole block in one read, into a buffer that is not cleared first: every
    // byte of it is read. Its size is bounded by the container's length.
    const size_t blockSize = static_cast<size_t>(e.size);
    std::unique_ptr<unsigned char[]> block(new unsigned char[blockSize]);
    if (!readExact(f, block.get(), blockSize)) return r;
    if (static_cast<uint32_t>(le32(block.get())) > kMaxUncompressed) return r;
    bool damaged = false;
    if (!decodeEntry(block.get(), blockSize, r.content, &damaged)) return r;
    r.status = Status::Found;
    r.storedName = e.name;
    r.position = static_cast<uint32_t>(e.position);
    r.size = static_cast<uint32_t>(e.size);
    r.damaged = damaged;
    return r;
}

LookupResult findEntryInMemory(const unsigned char* data, size_t size, const std::string& wanted) {
    LookupResult r;
    r.status = Status::TrailerUnreadable;
    if (size == 0) return r;
    FILE* f = ::fmemopen(const_cast<unsigned char*>(data), size, "rb");
    if (f == nullptr) return r;
    r = findEntry(f, wanted);
    std::fclose(f);
    return r;
}

}  // namespace korvane::sbx
