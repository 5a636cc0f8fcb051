#include "tools/jinglefit/boot_jingle.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/jinglefit/wording.h"

namespace jinglefit {

namespace {

constexpr size_t kBlockFrames = 1024;  // small blocks: fresh memory is costly to touch

// A sample at 16 bits. The sound file library reads 16-bit samples as s / 32768: the
// same scale back keeps a 16-bit source at the play rate exactly as it was. Counts in
// clipped the samples beyond full scale, held there.
std::uint16_t sample16(float sample, float scale, long& clipped) {
    float v = sample * scale;
    if (!(v >= -32768.0f && v <= 32767.0f)) {  // beyond 16 bits, or not a number
        if (v > 32768.5f || v < -32768.5f) ++clipped;
        v = v > 0 ? 32767.0f : v < 0 ? -32768.0f : 0.0f;
    }
    // Rounded half away from zero; the conversion truncates.
    return static_cast<std::uint16_t>(static_cast<int>(v + (v >= 0 ? 0.5f : -0.5f)));
}

void put16(std::vector<std::uint8_t>& bytes, std::uint16_t s16) {
    bytes.push_back(static_cast<std::uint8_t>(s16 & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(s16 >> 8));
}

// The sound at the play rate as the resampler gives it. Frames that can be neither
// faded nor scaled later go straight to 16 bits, as the file holds them: half the
// memory of floating point, and memory fresh to the process is slow to touch. Those
// from floatsFrom on stay floating point until the length and the gain are known.
class PlayedSound {
  public:
    explicit PlayedSound(size_t floatsFrom) : floatsFrom_(floatsFrom) {
        samples_.reserve(std::size_t{kMostHeardFrames} * boot::kFrameBytes);
        // Past the cut, the resampler's last output may run a few blocks further.
        floats_.reserve(
            2 * (kMostHeardFrames - std::min<size_t>(floatsFrom, kMostHeardFrames) + 16384));
    }

    size_t frames() const { return frames_; }

    void append(const float* stereo, size_t frames) {
        for (size_t i = 0; i < frames; ++i, ++frames_, stereo += 2) {
            if (frames_ >= floatsFrom_) {
                floats_.insert(floats_.end(), stereo, stereo + 2);
                continue;
            }
            for (int side = 0; side < 2; ++side) {
                long clipped = 0;
                put16(samples_, sample16(stereo[side], kFullScale, clipped));
                if (clipped > 0) clippedAt_.push_back(samples_.size() / 2 - 1);
            }
        }
    }

    // Floating-point frames cut or padded with silence so that the sound has `frames`.
    std::vector<float>& floatsFor(size_t frames) {
        floats_.resize(frames > floatsFrom_ ? (frames - floatsFrom_) * 2 : 0, 0.0f);
        return floats_;
    }

    // Whether a sample of the first `frames` already at 16 bits is not silence.
    bool soundsIn16(size_t frames) const {
        const size_t bytes = std::min(frames, floatsFrom_) * boot::kFrameBytes;
        return std::any_of(
            samples_.begin(),
            samples_.begin() + static_cast<std::ptrdiff_t>(std::min(bytes, samples_.size())),
            [](std::uint8_t b) { return b != 0; });
    }

    // The sound's `frames` at 16 bits, the floating-point ones scaled by gain.
    void finish(size_t frames, float gain, BootJingle& out) {
        const size_t kept = std::min(frames, floatsFrom_);
        const size_t bytes = kept * boot::kFrameBytes;
        samples_.resize(bytes, 0);
        out.clipped = static_cast<long>(
            std::lower_bound(clippedAt_.begin(), clippedAt_.end(), bytes / 2) - clippedAt_.begin());
        for (float sample : floatsFor(frames))
            put16(samples_, sample16(sample, gain * kFullScale, out.clipped));
        out.samples = std::move(samples_);
    }

  private:
    static constexpr float kFullScale = 32768.0f;
    size_t floatsFrom_;
    size_t frames_ = 0;
    std::vector<std::uint8_t> samples_;
    std::vector<size_t> clippedAt_;  // the 16-bit samples that were clipped, by position
    std::vector<float> floats_;
};

// Stereo frames brought to the play rate block by block. The resampler runs its "high
// quality" preset: 20-bit precision, linear phase, the band kept flat to 91.3 % of the
// output's Nyquist frequency, more than a 16-bit output can show. A source at the play
// rate passes unchanged.
class PlayRateStream {
  public:
    explicit PlayRateStream(int rate) : rate_(rate) {}
    ~PlayRateStream() {
        if (resampler_ != nullptr) soxr_delete(resampler_);
    }
    PlayRateStream(const PlayRateStream&) = delete;
    PlayRateStream& operator=(const PlayRateStream&) = delete;

    bool start(std::string& error) {
        if (rate_ == static_cast<int>(boot::kPlayRate)) return true;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t failure = nullptr;
        resampler_ = soxr_create(rate_, boot::kPlayRate, 2, &failure, &io, &quality, nullptr);
        if (resampler_ == nullptr || failure != nullptr) {
            error = std::string("the resampler does not start: ") +
                    (failure != nullptr ? failure : "no reason given");
            return false;
        }
        return true;
    }

    // Appends the block's frames at the play rate to out; an empty block ends the
    // stream and appends what the resampler still holds.
    bool feed(const std::vector<float>& block, PlayedSound& out, std::string& error) {
        if (resampler_ == nullptr) {
            out.append(block.data(), block.size() / 2);
            return true;
        }
        const size_t frames = block.size() / 2;
        const float* in = block.empty() ? nullptr : block.data();
        size_t used = 0;
        for (;;) {
            const size_t room = scratch_.size() / 2;
            size_t inDone = 0, outDone = 0;
            const soxr_error_t failure =
                soxr_process(resampler_, in == nullptr ? nullptr : in + used * 2, frames - used,
                             &inDone, scratch_.data(), room, &outDone);
            if (failure != nullptr) {
                error = std::string("resampling failed: ") + failure;
                return false;
            }
            out.append(scratch_.data(), outDone);
            used += inDone;
            // Input is taken whole once there is room for its output; at the end the
            // resampler is drained until it gives nothing more.
            if (in != nullptr ? used >= frames : outDone == 0) return true;
            if (inDone == 0 && outDone == 0) {
                error = "resampling stalled";
                return false;
            }
        }
    }

  private:
    int rate_;
    soxr_t resampler_ = nullptr;
    std::vector<float> scratch_ = std::vector<float>(2 * 4096);  // the resampler's output
};

// Fades out the last `fade` frames of stereo (all of them when there are fewer).
void fadeOut(std::vector<float>& stereo, size_t fade) {
    const size_t frames = stereo.size() / 2;
    fade = std::min(frames, fade);
    for (size_t i = 0; i < fade; ++i) {
        // Half a cosine from 1 down to 0 at the last frame.
        const double x = static_cast<double>(i + 1) / static_cast<double>(fade);
        const auto gain = static_cast<float>(0.5 * (1.0 + std::cos(std::numbers::pi * x)));
        const size_t frame = frames - fade + i;
        stereo[2 * frame] *= gain;
        stereo[2 * frame + 1] *= gain;
    }
}

}  // namespace

bool makeBootJingle(SoundReader& source, const FitOptions& options, BootJingle& out,
                    std::string& error) {
    PlayRateStream stream(source.rate());
    if (!stream.start(error)) return false;
    // Only a cut sound fades, over the end of what the loader plays; normalising
    // scales every frame by the peak of all.
    const size_t fadeFrames = static_cast<size_t>(std::lround(kFadeSeconds * boot::kPlayRate));
    PlayedSound played(options.normalise ? 0 : kMostHeardFrames - fadeFrames);
    // Read until the sound ends or there is more than the loader plays; the
    // resampler's delay means the input then reaches past the cut.
    std::vector<float> block;
    size_t sourceFrames = 0;
    bool ended = false;
    while (played.frames() <= kMostHeardFrames) {
        source.read(block, kBlockFrames);
        ended = block.empty();
        sourceFrames += block.size() / 2;
        if (!stream.feed(block, played, error)) return false;
        if (ended) break;
    }
    if (!source.readWell(error)) return false;
    if (sourceFrames == 0) {
        error = "it holds no sound";
        return false;
    }
    const auto natural = static_cast<size_t>(
        std::llround(static_cast<double>(sourceFrames) * boot::kPlayRate / source.rate()));
    out = BootJingle{};
    out.cut = !ended || natural > kMostHeardFrames;
    const size_t frames = out.cut ? kMostHeardFrames : std::max<size_t>(1, natural);
    std::vector<float>& floats = played.floatsFor(frames);
    if (out.cut) fadeOut(floats, fadeFrames);

    float peak = 0;
    for (float v : floats) peak = std::max(peak, std::fabs(v));
    constexpr float kQuietest = 0.5f / 32768.0f;  // under half a step of 16 bits: silence
    if (!(peak >= kQuietest) && !played.soundsIn16(frames)) {
        error = out.cut ? "its first " + secondsText(kMostHeardSeconds) +
                              " are silent; --start picks a later part"
                        : "it holds only silence";
        return false;
    }
    float gain = 1;
    if (options.normalise) {
        gain = static_cast<float>(std::pow(10.0, kNormalisedPeakDb / 20.0) / peak);
        out.gainDb = 20.0 * std::log10(gain);
    }
    played.finish(frames, gain, out);
    return true;
}

std::uint64_t BootJingle::fileBytes() const {
    return boot::kHeaderBytes + samples.size() + boot::kUnheardTailBytes;
}

std::array<std::uint8_t, boot::kHeaderBytes> BootJingle::header() const {
    const auto dataBytes = static_cast<std::uint32_t>(fileBytes() - boot::kHeaderBytes);
    std::array<std::uint8_t, boot::kHeaderBytes> h{};
    std::uint8_t* at = h.data();
    const auto text = [&at](const char* id) {
        for (int i = 0; i < 4; ++i) *at++ = static_cast<std::uint8_t>(id[i]);
    };
    const auto u16 = [&at](std::uint32_t v) {
        *at++ = static_cast<std::uint8_t>(v & 0xFF);
        *at++ = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    };
    const auto u32 = [&u16](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    text("RIFF");
    u32(boot::kHeaderBytes - 8 + dataBytes);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(boot::kPlayChannels);
    u32(boot::kPlayRate);
    u32(boot::kPlayBytesPerSecond);
    u16(boot::kFrameBytes);
    u16(boot::kPlayBits);
    text("data");
    u32(dataBytes);
    return h;
}

long BootJingle::writeFile(const std::function<void(const void*, size_t)>& write) const {
    const auto h = header();
    write(h.data(), h.size());
    write(samples.data(), samples.size());
    const std::array<std::uint8_t, boot::kUnheardTailBytes> tail{};
    write(tail.data(), tail.size());
    return clipped;
}

}  // namespace jinglefit
