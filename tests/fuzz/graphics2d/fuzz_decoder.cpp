// Feeds arbitrary bytes to one image decoder (chosen at build time) through a
// file, as the decoders read files. A decode that succeeds must describe its
// pixels consistently.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/graphics/image_bitmap.h"

namespace {

const std::string& scratchFile() {
    static const std::string path = [] {
        char name[] = "/tmp/korvane-fuzz-image-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) abort();
        close(fd);
        atexit([] { unlink(scratchFile().c_str()); });
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratchFile();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    // The last byte picks the colour key, so keyed and unkeyed decoding are both reached.
    const uint32_t key = size && (data[size - 1] & 1) ? 0xFF00FFu : korvane::kNoColourKey;
    korvane::RgbaBitmap bitmap;
#if defined(FUZZ_DECODER_bmp)
    const bool ok = korvane::decodeBmp(bitmap, path.c_str(), key);
#else
    const bool ok = korvane::decodePng(bitmap, path.c_str(), key);
#endif
    if (ok) {
        if (bitmap.width <= 0 || bitmap.height <= 0) abort();
        if (bitmap.data.size() != static_cast<size_t>(bitmap.width) * bitmap.height * 4) abort();
    } else if (bitmap.width != 0 || bitmap.height != 0 || !bitmap.data.empty()) {
        abort();
    }
    return 0;
}
