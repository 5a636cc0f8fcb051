/*
 * Turns a list of named files into one container image in memory. Names and sizes are checked
 * first, so a bad list fails before anything is compressed. Each content then becomes a data
 * block, and the directory follows with the positions and sizes noted while the blocks were
 * appended. Nothing is written to disk here; the caller gets the bytes and places them after the
 * base bytes it declared.
 */
#include "tools/sbxpack/sbx_writer.h"

#include <lzo/lzo1x.h>
#include <strings.h>

#include <cstring>

#include "runtime/files/sbx_container.h"

namespace korvane::sbx {

namespace {

// Low byte first. Going through unsigned keeps the two's complement pattern of negative positions:
// -42 becomes D6 FF FF FF.
void put32(std::vector<unsigned char>& out, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

bool fail(std::string* why, const std::string& text) {
    if (why != nullptr) *why = text;
    return false;
}

}  // namespace

bool validEntryName(const std::string& name, std::string* why) {
    if (name.empty()) return fail(why, "empty entry name");
    if (name.size() > 255) return fail(why, "entry name longer than 255 bytes: " + name);
    if (!safeEntryName(name)) {
        return fail(
            why, "entry name may not hold '/', '\\' or control bytes, nor be '.' or '..': " + name);
    }
    return true;
}

std::vector<unsigned char> encodeEntryData(const std::vector<unsigned char>& content) {
    static const int initialised = lzo_init();
    (void)initialised;
    std::vector<unsigned char> out;
    put32(out, static_cast<int32_t>(content.size()));
    // Room for LZO's worst case, since incompressible input grows: 1600 bytes need 1600 + 100 + 67
    // = 1767.
    std::vector<unsigned char> packed(content.size() + content.size() / 16 + 64 + 3);
    std::vector<unsigned char> work(LZO1X_999_MEM_COMPRESS);
    lzo_uint packedSize = packed.size();
    // An empty vector's data() may be null, so an empty file passes this address with length 0.
    static const unsigned char nothing = 0;
    lzo1x_999_compress(content.empty() ? &nothing : content.data(),
                       static_cast<lzo_uint>(content.size()), packed.data(), &packedSize,
                       work.data());
    out.insert(out.end(), packed.begin(), packed.begin() + static_cast<long>(packedSize));
    return out;
}

bool buildContainer(const std::vector<InputFile>& files, bool negative, uint64_t base,
                    std::vector<unsigned char>& out, std::string* why) {
    out.clear();
    for (size_t i = 0; i < files.size(); ++i) {
        if (!validEntryName(files[i].name, why)) return false;
        if (files[i].content.size() > kMaxUncompressed) {
            return fail(why, files[i].name + ": larger than the 64 MiB an entry may hold");
        }
        // Compares with earlier entries only, which still covers each pair once.
        for (size_t k = 0; k < i; ++k) {
            if (::strcasecmp(files[i].name.c_str(), files[k].name.c_str()) == 0) {
                return fail(why, "two entries named " + files[i].name +
                                     " (names are found regardless of letter case)");
            }
        }
    }
    // Entry data first, then the directory, its end mark and the trailer.
    std::vector<uint64_t> offsets;
    std::vector<uint64_t> sizes;
    for (const InputFile& f : files) {
        std::vector<unsigned char> block = encodeEntryData(f.content);
        // Counted from the start of the finished file, hence the base.
        offsets.push_back(base + out.size());
        sizes.push_back(block.size());
        out.insert(out.end(), block.begin(), block.end());
    }
    // The total must be known before any position is written, because negative positions count
    // back from it. With base 0, one 20-byte block and the name "a.txt", the directory starts at
    // 20 and takes 8 + 14 bytes, so the total is 42; the block's position becomes -42 and the
    // directory's -22.
    uint64_t directory = base + out.size();
    uint64_t directoryBytes = 1 + kTrailerSize;
    for (const InputFile& f : files) directoryBytes += 1 + f.name.size() + 8;
    uint64_t total = directory + directoryBytes;
    // Positions are stored as signed 32-bit values.
    if (total > 0x7fffffffu) return fail(why, "the container would pass 2 GiB");
    auto position = [&](uint64_t absolute) {
        return negative ? static_cast<int32_t>(static_cast<int64_t>(absolute) -
                                               static_cast<int64_t>(total))
                        : static_cast<int32_t>(absolute);
    };
    for (size_t i = 0; i < files.size(); ++i) {
        // One byte is enough because names were limited to 255 bytes, and it is never 0, which
        // marks the directory's end.
        out.push_back(static_cast<unsigned char>(files[i].name.size()));
        out.insert(out.end(), files[i].name.begin(), files[i].name.end());
        put32(out, position(offsets[i]));
        put32(out, static_cast<int32_t>(sizes[i]));
    }
    out.push_back(0);
    out.insert(out.end(), kMagic, kMagic + 3);
    put32(out, position(directory));
    return true;
}

}  // namespace korvane::sbx
