#include "tools/jinglefit/jingle_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/fd_io.h"
#include "platform/vconsole/boot_loader.h"
#include "tools/jinglefit/wording.h"

namespace jinglefit {

namespace boot = korvane::vconsole::boot;

Verdict judge(const std::string& name, std::span<const std::uint8_t> start,
              std::uint64_t fileBytes) {
    const boot::Header header = boot::readHeader(start);
    const std::vector<std::string> problems = boot::problems(header, fileBytes);
    const double heard = boot::heardSeconds(header, fileBytes);
    const std::string sounds =
        heard > 0 ? secondsText(heard) + " will sound" : "nothing will sound";
    Verdict verdict;
    verdict.ready = problems.empty();
    if (verdict.ready) {
        verdict.text = name + ": boot-ready, " + sounds + "\n";
        return verdict;
    }
    verdict.text = name + ": will not play as meant\n";
    for (const std::string& problem : problems) verdict.text += "  - " + problem + "\n";
    verdict.text += "  " + sounds + "\n";
    return verdict;
}

Verdict checkFile(const std::string& path) {
    Verdict unreadable;
    // Opened without waiting, so a pipe or a device is refused instead of blocking.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        unreadable.text = path + ": cannot read it: " + std::strerror(errno) + "\n";
        if (fd >= 0) ::close(fd);
        return unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        unreadable.text =
            path + (S_ISDIR(st.st_mode) ? ": a folder, not a file\n" : ": not a regular file\n");
        return unreadable;
    }
    std::vector<std::uint8_t> start(boot::kReadBytes);
    const std::int64_t got = korvane::fdio::readUpTo(fd, start.data(), start.size());
    if (got < 0) {
        unreadable.text = path + ": cannot read it: " + std::strerror(errno) + "\n";
        ::close(fd);
        return unreadable;
    }
    ::close(fd);
    start.resize(static_cast<size_t>(got));
    return judge(path, start, static_cast<std::uint64_t>(st.st_size));
}

}  // namespace jinglefit
