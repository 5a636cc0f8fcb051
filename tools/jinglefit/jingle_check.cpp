#include "tools/jinglefit/jingle_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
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
// What is read of a file at first: its header, and enough to tell its kind.
constexpr size_t kHeadBytes = 4096;
constexpr size_t kSampleBlockBytes = 16384;

// What the loader does at power-on (boot::powerOn on the kReadBytes it reads) once
// the file is installed over erased flash: header bytes a short file lacks read as
// 0xFF. The header is all it judges by, so the rest of the partition is left unmade.
boot::PowerOn installedOverErasedFlash(std::span<const std::uint8_t> start) {
    std::array<std::uint8_t, boot::kHeaderBytes> header;
    header.fill(kErasedByte);
    std::copy_n(start.begin(), std::min<size_t>(start.size(), header.size()), header.begin());
    boot::PowerOn loader;
    loader.header = boot::readHeader(header);
    loader.printed = boot::refusal(loader.header).value_or("");
    loader.played = boot::playedBytes(loader.header, boot::kReadBytes);
    return loader;
}

// Whether a 16-bit sample among the bytes is heard.
bool soundIn(std::span<const std::uint8_t> samples) {
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        const auto s = static_cast<std::int16_t>(samples[i] | samples[i + 1] << 8);
        if (s > kLoudestSilence || s < -kLoudestSilence) return true;
    }
    return false;
}

std::string notInstalled(const std::string& name, const std::string& why) {
    return name + ": will not play as meant\n  - " + why +
           "\n  nothing changes: the console keeps the sound it had\n";
}

constexpr const char* kConverts = "  jinglefit make converts it into a boot-ready file\n";

// Whether the file's bytes from offset on, length of them, hold a sample that is heard.
using HeardIn = std::function<bool(size_t offset, size_t length)>;

// The verdict on a file that starts with start (its first kHeadBytes or more, or all
// of a shorter file).
Verdict verdictOn(const std::string& name, std::span<const std::uint8_t> start,
                  std::uint64_t fileBytes, const HeardIn& heardIn) {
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

    const boot::PowerOn loader = installedOverErasedFlash(start);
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
    const std::uint64_t playedEnd =
        std::min<std::uint64_t>(loader.played.offset + loader.played.length, fileBytes);
    const size_t heardBytes = playedEnd > loader.played.offset
                                  ? static_cast<size_t>(playedEnd - loader.played.offset)
                                  : 0;
    const std::string heard =
        secondsText(static_cast<double>(heardBytes) / boot::kPlayBytesPerSecond);
    std::string summary;
    bool convertible = sound;
    if (heardBytes == 0) {
        summary = "nothing will sound";
    } else if (kind.family != FileKind::Family::PlainPcmWav) {
        summary = heard + " of noise will sound";
    } else if (!heardIn(loader.played.offset, heardBytes)) {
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

}  // namespace

Verdict judge(const std::string& name, std::span<const std::uint8_t> start,
              std::uint64_t fileBytes) {
    return verdictOn(name, start, fileBytes, [start](size_t offset, size_t length) {
        return offset < start.size() &&
               soundIn(start.subspan(offset, std::min(length, start.size() - offset)));
    });
}

Verdict checkFile(const std::string& path, const std::string& name) {
    Verdict unreadable;
    const auto cannotRead = [&unreadable, &name] {
        unreadable.text = name + ": cannot read it: " + std::strerror(errno) + "\n";
        return unreadable;
    };
    // Opened without waiting, so a pipe or a device is refused instead of blocking.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return cannotRead();
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return cannotRead();
    if (!S_ISREG(st.st_mode)) {
        unreadable.text =
            name + (S_ISDIR(st.st_mode) ? ": a folder, not a file\n" : ": not a regular file\n");
        return unreadable;
    }
    std::array<std::uint8_t, kHeadBytes> head;
    const std::int64_t got = korvane::fdio::readUpTo(fd, head.data(), head.size());
    if (got < 0) return cannotRead();
    // The played bytes are looked through a block at a time, up to the first that is
    // heard: most sounds are heard within their first block.
    bool readFailed = false;
    const auto heardIn = [fd, &readFailed](size_t offset, size_t length) {
        if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
            readFailed = true;
            return false;
        }
        std::array<std::uint8_t, kSampleBlockBytes> block;
        while (length > 0) {
            const std::int64_t read =
                korvane::fdio::readUpTo(fd, block.data(), std::min(length, block.size()));
            if (read < 0) readFailed = true;
            if (read <= 0) return false;
            if (soundIn(std::span(block.data(), static_cast<size_t>(read)))) return true;
            length -= static_cast<size_t>(read);
        }
        return false;
    };
    const Verdict verdict = verdictOn(name, std::span(head.data(), static_cast<size_t>(got)),
                                      static_cast<std::uint64_t>(st.st_size), heardIn);
    if (readFailed) return cannotRead();
    return verdict;
}

}  // namespace jinglefit
