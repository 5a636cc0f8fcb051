#include "tools/jinglefit/jingle_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/fd_io.h"
#include "platform/seam/flash_partition.h"
#include "platform/vconsole/boot_loader.h"
#include "tools/jinglefit/file_kind.h"
#include "tools/jinglefit/wording.h"

namespace jinglefit {

namespace {

namespace boot = korvane::vconsole::boot;

constexpr std::uint8_t kErasedByte = 0xFF;
// Wakejingle installs no file larger than the partition, so that no cut-off copy of
// it is left there.
constexpr std::uint64_t kMostInstalledBytes = korvane::seam::kStartupSoundPartitionBytes;
// A 16-bit sample this close to zero is not heard: digital silence, the least
// dither, and the -1 of erased flash.
constexpr int kLoudestSilence = 1;

// The first bytes of the partition, as the loader reads them, once the file is
// installed over erased flash.
std::vector<std::uint8_t> installedOverErasedFlash(std::span<const std::uint8_t> start) {
    std::vector<std::uint8_t> partition(boot::kReadBytes, kErasedByte);
    std::copy_n(start.begin(), std::min<size_t>(start.size(), partition.size()), partition.begin());
    return partition;
}

bool silent(std::span<const std::uint8_t> samples) {
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        const auto s = static_cast<std::int16_t>(samples[i] | samples[i + 1] << 8);
        if (s > kLoudestSilence || s < -kLoudestSilence) return false;
    }
    return true;
}

std::string notInstalled(const std::string& name, const std::string& why) {
    return name + ": will not play as meant\n  - " + why +
           "\n  nothing changes: the console keeps the sound it had\n";
}

constexpr const char* kConverts = "  jinglefit make converts it into a boot-ready file\n";

}  // namespace

Verdict judge(const std::string& name, std::span<const std::uint8_t> start,
              std::uint64_t fileBytes) {
    const FileKind kind = kindOf(start, fileBytes);
    const bool sound = kind.family != FileKind::Family::NotSound;
    Verdict verdict;
    if (fileBytes > kMostInstalledBytes) {
        verdict.text = notInstalled(name, boot::groupedNumber(fileBytes) +
                                              " bytes: Wakejingle installs no file over " +
                                              boot::groupedNumber(kMostInstalledBytes) +
                                              " bytes, the start-up sound partition's size");
        if (sound) verdict.text += kConverts;
        return verdict;
    }
    if (fileBytes == 0) {
        verdict.text = notInstalled(name, "empty: installing it writes nothing");
        return verdict;
    }

    const std::vector<std::uint8_t> partition = installedOverErasedFlash(start);
    const boot::PowerOn loader = boot::powerOn(partition);
    const bool refused = !loader.printed.empty();
    std::vector<std::string> reasons;
    if (kind.family == FileKind::Family::PlainPcmWav) {
        // Its header's fields mean what the loader takes them for.
        reasons =
            refused ? boot::refusals(loader.header) : boot::problems(loader.header, fileBytes);
    } else {
        reasons.push_back(
            kind.what + (sound ? ", not a plain PCM WAV" : "") +
            (refused ? ": the console refuses it" : ": the console plays its bytes as noise"));
    }

    // What of the file's own bytes is played; past its end lies what the partition held.
    const size_t playedEnd = loader.played.offset + loader.played.length;
    const size_t heardBytes =
        std::min<std::uint64_t>(playedEnd, fileBytes) > loader.played.offset
            ? std::min<std::uint64_t>(playedEnd, fileBytes) - loader.played.offset
            : 0;
    const std::string heard =
        secondsText(static_cast<double>(heardBytes) / boot::kPlayBytesPerSecond);
    std::string summary;
    bool convertible = sound;
    if (heardBytes == 0) {
        summary = "nothing will sound";
    } else if (kind.family != FileKind::Family::PlainPcmWav) {
        summary = heard + " of noise will sound";
    } else if (silent(std::span(partition).subspan(loader.played.offset, heardBytes))) {
        reasons.push_back("only silence: the console plays it, and nothing is heard");
        summary = "nothing will be heard: " + heard + " of silence";
        convertible = false;  // there is no sound to make anything of
    } else {
        summary = heard + " will sound";
    }

    verdict.ready = reasons.empty();
    if (verdict.ready) {
        verdict.text = name + ": boot-ready, " + summary + "\n";
        return verdict;
    }
    verdict.text = name + ": will not play as meant\n";
    for (const std::string& reason : reasons) verdict.text += "  - " + reason + "\n";
    verdict.text += "  " + summary + "\n";
    if (convertible) verdict.text += kConverts;
    return verdict;
}

Verdict checkFile(const std::string& path, const std::string& name) {
    Verdict unreadable;
    // Opened without waiting, so a pipe or a device is refused instead of blocking.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        unreadable.text = name + ": cannot read it: " + std::strerror(errno) + "\n";
        if (fd >= 0) ::close(fd);
        return unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        unreadable.text =
            name + (S_ISDIR(st.st_mode) ? ": a folder, not a file\n" : ": not a regular file\n");
        return unreadable;
    }
    std::vector<std::uint8_t> start(boot::kReadBytes);
    const std::int64_t got = korvane::fdio::readUpTo(fd, start.data(), start.size());
    if (got < 0) {
        unreadable.text = name + ": cannot read it: " + std::strerror(errno) + "\n";
        ::close(fd);
        return unreadable;
    }
    ::close(fd);
    start.resize(static_cast<size_t>(got));
    return judge(name, start, static_cast<std::uint64_t>(st.st_size));
}

}  // namespace jinglefit
