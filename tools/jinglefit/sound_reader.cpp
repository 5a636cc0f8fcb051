#include "tools/jinglefit/sound_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "tools/jinglefit/wording.h"

namespace jinglefit {

namespace {

// Rates beyond this are not sound a person hears, only a header's nonsense.
constexpr int kHighestRate = 1'000'000;
constexpr size_t kSkipBlockFrames = 4096;

std::string formatNameOf(int format) {
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr)
        return "sound file";
    return info.name;
}

}  // namespace

bool SoundReader::open(const std::string& path, std::string& error) {
    path_ = path;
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
    file_.reset(sf_open_fd(fd, SFM_READ, &info, SF_TRUE));
    if (!file_) {
        ::close(fd);
        error = path + " is not a sound file jinglefit can read (" + sf_strerror(nullptr) + ")";
        return false;
    }
    formatName_ = formatNameOf(info.format);
    rate_ = info.samplerate;
    channels_ = info.channels;
    seekable_ = info.seekable != 0;
    fileFrames_ = info.frames > 0 && info.frames < SF_COUNT_MAX ? info.frames : -1;
    if (info.samplerate <= 0 || info.samplerate > kHighestRate || info.channels <= 0) {
        error = path + ": " + std::to_string(info.samplerate) + " Hz with " +
                std::to_string(info.channels) + " channels is not sound jinglefit can convert";
        return false;
    }
    if (info.frames == 0) {
        error = path + " holds no sound (it has no samples)";
        return false;
    }
    return true;
}

bool SoundReader::skipTo(double startSeconds, std::string& error) {
    auto skip = static_cast<sf_count_t>(std::llround(startSeconds * rate_));
    if (skip <= 0) return true;
    error = path_ + " has no sound from " + secondsText(startSeconds) + " on (it is shorter)";
    if (fileFrames_ >= 0 && skip >= fileFrames_) return false;
    if (seekable_ && sf_seek(file_.get(), skip, SEEK_SET) == skip) return true;
    // A file that cannot seek is read up to the start.
    block_.resize(kSkipBlockFrames * static_cast<size_t>(channels_));
    while (skip > 0) {
        const sf_count_t n = sf_readf_float(file_.get(), block_.data(),
                                            std::min<sf_count_t>(skip, kSkipBlockFrames));
        if (n <= 0) return false;
        skip -= n;
    }
    error.clear();
    return true;
}

void SoundReader::read(std::vector<float>& stereo, size_t frames) {
    block_.resize(frames * static_cast<size_t>(channels_));
    const sf_count_t n = std::max<sf_count_t>(
        0, sf_readf_float(file_.get(), block_.data(), static_cast<sf_count_t>(frames)));
    framesRead_ += n;
    stereo.resize(static_cast<size_t>(n) * 2);
    const float* in = block_.data();
    float* out = stereo.data();
    for (sf_count_t i = 0; i < n; ++i, in += channels_, out += 2) {
        if (channels_ == 1) {
            out[0] = out[1] = in[0];
        } else if (channels_ == 2) {
            out[0] = in[0];
            out[1] = in[1];
        } else {
            // Channel layouts differ between formats; an even mix keeps every channel.
            float sum = 0;
            for (int c = 0; c < channels_; ++c) sum += in[c];
            out[0] = out[1] = sum / static_cast<float>(channels_);
        }
    }
}

bool SoundReader::readWell(std::string& error) const {
    if (sf_error(file_.get()) == SF_ERR_NO_ERROR) return true;
    error = path_ + ": reading failed after " +
            secondsText(static_cast<double>(framesRead_) / rate_) + " (" +
            sf_strerror(file_.get()) + ")";
    return false;
}

}  // namespace jinglefit
