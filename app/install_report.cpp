// The terminal's account of an install, in the boot loader's own terms.
#include "app/install_report.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/vconsole/boot_loader.h"
#include "runtime/files/channels.h"
#include "runtime/files/whole_file.h"

namespace wakejingle {

namespace {

namespace boot = korvane::vconsole::boot;

constexpr const char* kMakeItBootReady =
    "jinglefit make turns a sound into one the console plays as meant (docs/boot-sound.md)";

// Zero, negative and NaN counts all give 0, because converting a negative or NaN double to an
// unsigned integer is undefined.
std::string grouped(double count) {
    return boot::groupedNumber(count > 0 ? static_cast<std::uint64_t>(count) : 0);
}

}  // namespace

void reportTooLarge(const RString& name, double fileBytes, double partitionBytes) {
    std::printf(
        "%s: not installed: its %s bytes do not fit the start-up sound partition's %s; "
        "the partition is unchanged\n  %s\n",
        name.c_text(), grouped(fileBytes).c_str(), grouped(partitionBytes).c_str(),
        kMakeItBootReady);
}

void reportOriginalNotKept(const RString& name, const char* keptName) {
    std::printf(
        "%s: not installed: the console's own start-up sound could not be kept as %s "
        "in the program's folder, and installing would lose it for good\n"
        "  make room on the card or move away what is in the way, then install again "
        "(docs/wakejingle.md)\n",
        name.c_text(), keptName);
}

// Reports on the source file, not on the partition: the name is opened again from the current
// folder, so call this before the folder changes.
void reportInstall(const RString& name, double shellStatus) {
    // Any nonzero status counts as failure and is printed raw, so a dd that ended with 1 shows as
    // 256. The file is not examined then, since its header says nothing about a partly written
    // partition.
    if (shellStatus != 0) {
        std::printf(
            "%s: the copy onto the start-up sound partition failed (status %s); the "
            "partition may hold part of it: install a sound that fits before the "
            "console is switched off\n",
            name.c_text(), korvane::numberToText(shellStatus).c_text());
        return;
    }
    std::vector<unsigned char> start(boot::kReadBytes);
    const long got = korvane::files::readFileStart(name.c_text(), start.data(), start.size());
    const double fileBytes = korvane::FILESIZE(name);
    // The copy has already succeeded here, so a file that can no longer be read or measured still
    // counts as installed; only the verdict on how it plays is left out.
    if (got < 0 || fileBytes < 0) {
        std::printf("%s: installed\n", name.c_text());
        return;
    }
    // A file shorter than the buffer leaves zeros behind its last byte; cutting them off keeps
    // readHeader from taking them for file contents.
    start.resize(static_cast<std::size_t>(got));
    const boot::Header header = boot::readHeader(start);
    // The test above has ruled out a negative size, so this conversion is defined.
    const auto bytes = static_cast<std::uint64_t>(fileBytes);
    const std::vector<std::string> problems = boot::problems(header, bytes);
    const double heard = boot::heardSeconds(header, bytes);
    if (problems.empty()) {
        std::printf("%s: installed; the console plays it as meant at power-on, %.2f s\n",
                    name.c_text(), heard);
        return;
    }
    std::printf("%s: installed, but the console will not play it as meant at power-on:\n",
                name.c_text());
    for (const std::string& problem : problems) std::printf("  - %s\n", problem.c_str());
    // A file with problems may still sound in part, so the length is given whenever it is above
    // zero.
    if (heard > 0)
        std::printf("  %.2f s will sound\n", heard);
    else
        std::printf("  nothing will sound\n");
    std::printf("  %s\n", kMakeItBootReady);
}

}  // namespace wakejingle
