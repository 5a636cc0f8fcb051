// Arbitrary bytes as the start of the start-up sound partition, read as the
// console's boot loader reads them at power-on: what it prints, what it plays and
// what a user is told about such a file must agree with each other and stay inside
// the bytes read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/vconsole/boot_loader.h"

namespace boot = korvane::vconsole::boot;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const boot::PowerOn loader = boot::powerOn(bytes);
    const boot::Header& h = loader.header;
    const std::size_t read = size < boot::kReadBytes ? size : boot::kReadBytes;

    // Refused: the error and the fields, and silence. Accepted: nothing printed.
    const bool refused = boot::refusal(h).has_value();
    check(refused == !loader.printed.empty());
    if (refused) {
        check(loader.printed.rfind("WAV file format error\n", 0) == 0);
        check(loader.printed.back() == '\n');
        check(loader.played.length == 0);
    }

    // What plays starts at 44, is whole frames, and never leaves the bytes read.
    check(loader.played.offset == boot::kHeaderBytes);
    check(loader.played.length % boot::kFrameBytes == 0);
    if (loader.played.length > 0) check(loader.played.offset + loader.played.length <= read);
    if (!refused && read > boot::kHeaderBytes) {
        const std::size_t available = read - boot::kHeaderBytes;
        const std::size_t wanted =
            h.dataSize < boot::kUnheardTailBytes ? available : h.dataSize - boot::kUnheardTailBytes;
        const std::size_t length = wanted < available ? wanted : available;
        check(loader.played.length == length - length % boot::kFrameBytes);
    }

    // A file without problems is kept by the backup and heard at power-on.
    const auto problems = boot::problems(h, size);
    for (const std::string& sentence : problems)
        check(!sentence.empty() && sentence.find('\n') == std::string::npos);
    const double heard = boot::heardSeconds(h, size);
    check(heard >= 0 && heard <= double{boot::kReadBytes} / boot::kPlayBytesPerSecond);
    if (problems.empty()) check(boot::holdsAcceptedSound(h) && heard > 0);
    if (boot::holdsAcceptedSound(h)) check(!refused);
    if (refused) check(heard == 0 && !problems.empty());
    return 0;
}
