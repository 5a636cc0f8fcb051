// The container reader on arbitrary bytes: the first byte gives the length of
// the wanted name, the bytes after it the name, the rest is the container.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/files/sbx_container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvane::sbx;
    if (size < 1) return 0;
    size_t n = data[0] % 16;
    if (size < 1 + n) return 0;
    std::string wanted(reinterpret_cast<const char*>(data + 1), n);
    const unsigned char* container = data + 1 + n;
    size_t length = size - 1 - n;

    LookupResult r = findEntryInMemory(container, length, wanted);
    if (r.status == Status::Found) {
        // A found entry is safe to name a file by, was stored in the container
        // and decodes to no more than its own ceiling.
        if (!safeEntryName(r.storedName)) __builtin_trap();
        if (r.content.size() > kMaxUncompressed) __builtin_trap();
        if (static_cast<uint64_t>(r.size) > length) __builtin_trap();
    }
    if (length > 0) {
        FILE* f = ::fmemopen(const_cast<unsigned char*>(container), length, "rb");
        if (f != nullptr) {
            std::vector<DirectoryEntry> entries;
            readDirectory(f, entries);
            for (const DirectoryEntry& e : entries) {
                if (e.valid && e.offset + static_cast<uint64_t>(e.size) > length) __builtin_trap();
            }
            std::fclose(f);
        }
    }
    EntryContent out;
    decodeEntry(container, length, out);
    return 0;
}
