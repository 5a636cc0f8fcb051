// Arbitrary bytes as a file to install as the start-up sound: the verdict never
// crashes, a boot-ready file is one the loader plays sound from, and a file that is
// not ready is given at least one reason.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/vconsole/boot_loader.h"
#include "tools/jinglefit/jingle_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace boot = korvane::vconsole::boot;
    const std::span<const uint8_t> bytes(data, size);
    const std::span<const uint8_t> start = bytes.first(std::min<size_t>(size, boot::kReadBytes));
    const jinglefit::Verdict verdict = jinglefit::judge("f.wav", start, size);
    const boot::Header header = boot::readHeader(start);
    const boot::Played played = boot::playedBytes(header, start.size());
    bool sound = verdict.text.compare(0, 7, "f.wav: ") == 0 && verdict.text.back() == '\n';
    if (verdict.ready) {
        // All the data but the unheard tail is played, less a part of a frame.
        const std::uint32_t meant = header.dataSize - boot::kUnheardTailBytes;
        sound = sound && verdict.text.rfind("f.wav: boot-ready, ", 0) == 0 && played.length > 0 &&
                played.length <= meant && meant - played.length < boot::kFrameBytes &&
                boot::kHeaderBytes + header.dataSize <= size;
    } else {
        sound = sound && verdict.text.find("\n  - ") != std::string::npos;
    }
    if (!sound) {
        std::fprintf(stderr, "jingle check fuzz: inconsistent verdict:\n%s", verdict.text.c_str());
        std::abort();
    }
    return 0;
}
