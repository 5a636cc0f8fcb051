#include "tools/jinglefit/sound_reader.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "tools/jinglefit/wording.h"

namespace jinglefit {

namespace {

// Rates beyond this are not sound a person hears, only a header's nonsense; the
// frames read for a start-up sound grow with the rate.
constexpr int kHighestRate = 1'000'000;
constexpr sf_count_t kBlockFrames = 4096;

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SndfileCloser>;

std::string formatName(int format) {
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr)
        return "sound file";
    return info.name;
}

// Adds frames of the file's channels to out as stereo.
void appendStereo(const float* frames, sf_count_t count, int channels, std::vector<float>& out) {
    for (sf_count_t i = 0; i < count; ++i) {
        const float* frame = frames + i * channels;
        if (channels == 1) {
            out.push_back(frame[0]);
            out.push_back(frame[0]);
        } else if (channels == 2) {
            out.push_back(frame[0]);
            out.push_back(frame[1]);
        } else {
            // Channel layouts differ between formats; an even mix keeps every channel.
            float sum = 0;
            for (int c = 0; c < channels; ++c) sum += frame[c];
            out.push_back(sum / static_cast<float>(channels));
            out.push_back(sum / static_cast<float>(channels));
        }
    }
}

}  // namespace

bool readSound(const std::string& path, double startSeconds, double seconds, SoundSource& out,
               std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = path + " is a folder, not a sound file";
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    SF_INFO info{};
    SoundFile file(sf_open_fd(fd, SFM_READ, &info, SF_TRUE));
    if (!file) {
        ::close(fd);
        error = path + " is not a sound file jinglefit can read (" + sf_strerror(nullptr) + ")";
        return false;
    }
    out = SoundSource{};
    out.formatName = formatName(info.format);
    out.rate = info.samplerate;
    out.channels = info.channels;
    out.fileFrames = info.frames > 0 && info.frames < SF_COUNT_MAX ? info.frames : -1;
    if (info.samplerate <= 0 || info.samplerate > kHighestRate || info.channels <= 0) {
        error = path + ": " + std::to_string(info.samplerate) + " Hz with " +
                std::to_string(info.channels) + " channels is not sound jinglefit can convert";
        return false;
    }
    if (info.frames == 0) {
        error = path + " holds no sound (it has no samples)";
        return false;
    }

    std::vector<float> block(static_cast<size_t>(kBlockFrames) * info.channels);
    auto skip = static_cast<sf_count_t>(std::llround(startSeconds * info.samplerate));
    if (skip > 0 && info.seekable && sf_seek(file.get(), skip, SEEK_SET) == skip) skip = 0;
    const auto wanted = static_cast<sf_count_t>(std::ceil(seconds * info.samplerate));
    sf_count_t got = 0;
    while (got < wanted) {
        const sf_count_t ask =
            skip > 0 ? std::min(skip, kBlockFrames) : std::min(wanted - got, kBlockFrames);
        const sf_count_t n = sf_readf_float(file.get(), block.data(), ask);
        if (n <= 0) {
            out.complete = true;
            break;
        }
        if (skip > 0) {
            skip -= n;
            continue;
        }
        appendStereo(block.data(), n, info.channels, out.stereo);
        got += n;
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        error = path + ": reading failed after " + std::to_string(got) + " frames (" +
                sf_strerror(file.get()) + ")";
        return false;
    }
    if (!out.complete) {
        // One frame more tells whether the file goes on past what was read.
        out.complete = sf_readf_float(file.get(), block.data(), 1) <= 0;
    }
    if (out.stereo.empty()) {
        error = path + (startSeconds > 0 ? " has no sound from " + secondsText(startSeconds) +
                                               " on (it is shorter)"
                                         : " holds no sound (it has no samples)");
        return false;
    }
    return true;
}

}  // namespace jinglefit
