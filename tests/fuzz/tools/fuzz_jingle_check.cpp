// Arbitrary bytes as a file to install as the start-up sound: the verdict never
// crashes, a boot-ready file is one the loader plays sound from, a file that is not
// ready is given at least one reason, and a file the loader refuses only refusals.
#include <algorithm>
#include <array>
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
    // Installed over erased flash, the bytes past a short file read as 0xFF. When the
    // loader refuses what it reads, every reason given is a refusal and nothing sounds.
    std::array<uint8_t, boot::kHeaderBytes> installed;
    installed.fill(0xFF);
    std::copy_n(data, std::min<size_t>(size, installed.size()), installed.begin());
    const bool installable = size > 0 && size <= 393216;
    if (installable && boot::refusal(boot::readHeader(installed))) {
        sound = sound && !verdict.ready &&
                verdict.text.find("\n  nothing will sound\n") != std::string::npos;
        for (size_t at = verdict.text.find("\n  - "); at != std::string::npos;
             at = verdict.text.find("\n  - ", at + 1))
            sound = sound &&
                    verdict.text.substr(at, verdict.text.find('\n', at + 1) - at).find("refuses") !=
                        std::string::npos;
    }
    if (!sound) {
        std::fprintf(stderr, "jingle check fuzz: inconsistent verdict:\n%s", verdict.text.c_str());
        std::abort();
    }
    return 0;
}
