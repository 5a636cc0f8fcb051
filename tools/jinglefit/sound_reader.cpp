#include "tools/jinglefit/sound_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "tools/jinglefit/wording.h"

namespace jinglefit {

namespace {

// Rates beyond this are not sound a person hears, only a header's nonsense.
constexpr int kHighestRate = 1'000'000;
constexpr size_t kSkipBlockFrames = 4096;
// Chunks looked through for a WAV's data before giving up.
constexpr int kMostChunks = 64;

std::string formatNameOf(int format) {
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr)
        return "sound file";
    return info.name;
}

std::uint32_t u32At(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16) |
           static_cast<std::uint32_t>(b[3]) << 24;
}

// The size a RIFF WAVE file's data chunk claims and the bytes of it the file holds;
// false when the file is not one or its data chunk is not found. The sound file
// library quietly takes a claim beyond the file's end as the file's end.
bool wavDataSizes(int fd, std::uint64_t fileBytes, std::uint64_t& claimed, std::uint64_t& held) {
    std::uint8_t head[12];
    if (::pread(fd, head, sizeof head, 0) != sizeof head || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    std::uint64_t at = sizeof head;
    for (int chunk = 0; chunk < kMostChunks && at + 8 <= fileBytes; ++chunk) {
        std::uint8_t header[8];
        if (::pread(fd, header, sizeof header, static_cast<off_t>(at)) != sizeof header)
            return false;
        const std::uint32_t size = u32At(header + 4);
        if (std::memcmp(header, "data", 4) == 0) {
            claimed = size;
            held = fileBytes - (at + 8);
            return true;
        }
        at += 8 + std::uint64_t{size} + (size & 1);
    }
    return false;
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
    // A WAV's claim is read from a file only; a pipe's bytes are the library's alone.
    std::uint64_t claimed = 0, held = 0;
    const bool wav = S_ISREG(st.st_mode) &&
                     wavDataSizes(fd, static_cast<std::uint64_t>(st.st_size), claimed, held);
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
    // Integer samples, and those a codec decodes, are numbers; only a file of floating
    // point samples may hold a NaN or an infinity.
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    floatingPoint_ = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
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
    // A claim of 0 or of all ones is a stream's writer that never came back to say.
    if (wav && fileFrames_ > 0 && held > 0 && claimed > held && claimed != 0xFFFFFFFF)
        promisedFrames_ =
            static_cast<std::int64_t>(static_cast<double>(fileFrames_) *
                                      static_cast<double>(claimed) / static_cast<double>(held));
    if (channels_ > 2) {
        std::vector<int> positions(static_cast<size_t>(channels_));
        if (sf_command(file_.get(), SFC_GET_CHANNEL_MAP_INFO, positions.data(),
                       static_cast<int>(positions.size() * sizeof(int))) == SF_FALSE)
            positions.clear();
        const int major = info.format & SF_FORMAT_TYPEMASK;
        downmix_ = stereoDownmix(channels_, positions,
                                 major == SF_FORMAT_OGG ? ChannelOrder::Vorbis : ChannelOrder::Wav);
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
    const size_t samples = static_cast<size_t>(n) * static_cast<size_t>(channels_);
    if (floatingPoint_) {
        for (size_t i = 0; i < samples; ++i) {
            const float v = block_[i];
            const bool number = std::fabs(v) <= FLT_MAX;  // false for NaN and infinity
            nonNumbers_ += !number;
            block_[i] = number ? v : 0.0f;
        }
    }
    stereo.resize(static_cast<size_t>(n) * 2);
    const auto got = static_cast<size_t>(n);
    const float* in = block_.data();
    float* out = stereo.data();
    // One loop for each kind, so that the common ones are plain copies.
    if (channels_ == 2) {
        std::copy_n(in, 2 * got, out);
    } else if (channels_ == 1) {
        for (size_t i = 0; i < got; ++i) out[2 * i] = out[2 * i + 1] = in[i];
    } else {
        const auto channels = static_cast<size_t>(channels_);
        const float* toLeft = downmix_.left.data();
        const float* toRight = downmix_.right.data();
        for (size_t i = 0; i < got; ++i, in += channels) {
            float left = 0, right = 0;
            for (size_t c = 0; c < channels; ++c) {
                left += in[c] * toLeft[c];
                right += in[c] * toRight[c];
            }
            out[2 * i] = left;
            out[2 * i + 1] = right;
        }
    }
}

bool SoundReader::readWell(std::string& error) const {
    if (sf_error(file_.get()) == SF_ERR_NO_ERROR) return true;
    error = "reading failed after " + secondsText(static_cast<double>(framesRead_) / rate_) + " (" +
            sf_strerror(file_.get()) + ")";
    return false;
}

double SoundReader::missingSeconds() const {
    if (promisedFrames_ <= fileFrames_) return 0;
    return static_cast<double>(promisedFrames_ - fileFrames_) / rate_;
}

}  // namespace jinglefit
