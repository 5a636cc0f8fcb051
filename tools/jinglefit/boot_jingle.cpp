#include "tools/jinglefit/boot_jingle.h"

#include <soxr.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "tools/jinglefit/wording.h"

namespace jinglefit {

namespace {

constexpr size_t kBlockFrames = 1024;  // small blocks: fresh memory is costly to touch

// Samples at 16 bits, little-endian, into to; gives how many were beyond full scale.
// The sound file library reads 16-bit samples as s / 32768: the same scale back keeps
// a 16-bit source at the play rate exactly as it was. A sample beyond 16 bits is held
// at full scale (counted only when more than rounding put it there); one that is not
// a number is silence. Free of branches, so that the compiler takes many at once.
long to16(const float* from, size_t count, float scale, std::uint8_t* to) {
    long clipped = 0;
    for (size_t i = 0; i < count; ++i) {
        float v = from[i] * scale;
        clipped += (v > 32768.5f) | (v < -32768.5f);
        v = v == v ? v : 0.0f;
        v = v < -32768.0f ? -32768.0f : v;
        v = v > 32767.0f ? 32767.0f : v;
        // Rounded half away from zero; the conversion truncates.
        const auto s16 = static_cast<std::uint16_t>(static_cast<int>(v + (v >= 0 ? 0.5f : -0.5f)));
        to[2 * i] = static_cast<std::uint8_t>(s16 & 0xFF);
        to[2 * i + 1] = static_cast<std::uint8_t>(s16 >> 8);
    }
    return clipped;
}

// Whether a sample is beyond full scale at 16 bits, or sounds there at all.
bool clipsAt16(float sample, float scale) {
    return std::fabs(sample * scale) > 32768.5f;
}
bool soundsAt16(float sample, float scale) {
    return std::fabs(sample * scale) >= 0.5f;
}

// 16-bit samples on their way to the file, a block at a time: the sound never lies
// whole in memory, as memory fresh to the process is slow to touch. A write the file
// does not take leaves it failed().
class SampleWriter {
  public:
    explicit SampleWriter(korvane::files::FileReplacement& file) : file_(file) {}

    // Puts count samples scaled by scale (see to16); gives the clipped ones.
    long put(const float* samples, size_t count, float scale) {
        long clipped = 0;
        while (count > 0) {
            const size_t n = std::min(count, room());
            clipped += to16(samples, n, scale, block_.data() + used_);
            samples += n;
            count -= n;
            advance(n);
        }
        return clipped;
    }

    void putSilence(size_t count) {
        while (count > 0) {
            const size_t n = std::min(count, room());
            std::fill_n(block_.data() + used_, 2 * n, std::uint8_t{0});
            count -= n;
            advance(n);
        }
    }

    void flush() {
        if (used_ > 0) file_.write(block_.data(), used_);
        used_ = 0;
    }

  private:
    size_t room() const { return (block_.size() - used_) / 2; }
    void advance(size_t samples) {
        used_ += 2 * samples;
        if (used_ == block_.size()) flush();
    }

    korvane::files::FileReplacement& file_;
    std::array<std::uint8_t, 16384> block_;
    size_t used_ = 0;
};

// The sound at the play rate as the resampler gives it. Frames that can be neither
// faded nor scaled later go straight to the file at 16 bits, behind room left for the
// header. Those from floatsFrom on stay floating point until the length and the gain
// are known.
class PlayedSound {
  public:
    PlayedSound(korvane::files::FileReplacement& file, size_t floatsFrom)
        : file_(file), out_(file), floatsFrom_(floatsFrom) {
        const std::array<std::uint8_t, boot::kHeaderBytes> header{};
        file_.write(header.data(), header.size());
    }

    size_t frames() const { return frames_; }
    // False once the file took no more; errno says why.
    bool writing() const { return !file_.failed(); }

    void append(const float* stereo, size_t frames) {
        const size_t direct = frames_ < floatsFrom_ ? std::min(frames, floatsFrom_ - frames_) : 0;
        const size_t samples = 2 * direct;
        const size_t first = 2 * frames_;  // the position of the first of them
        if (out_.put(stereo, samples, kFullScale) > 0) {
            for (size_t i = 0; i < samples; ++i)
                if (clipsAt16(stereo[i], kFullScale)) clippedAt_.push_back(first + i);
        }
        if (firstSound_ == SIZE_MAX) {
            const float* sound = std::find_if(stereo, stereo + samples,
                                              [](float v) { return soundsAt16(v, kFullScale); });
            if (sound != stereo + samples)
                firstSound_ = first + static_cast<size_t>(sound - stereo);
        }
        floats_.insert(floats_.end(), stereo + samples, stereo + 2 * frames);
        frames_ += frames;
    }

    // Floating-point frames cut or padded with silence so that the sound has `frames`.
    std::vector<float>& floatsFor(size_t frames) {
        floats_.resize(frames > floatsFrom_ ? (frames - floatsFrom_) * 2 : 0, 0.0f);
        return floats_;
    }

    // Whether a sample of the first `frames` already at 16 bits is not silence.
    bool soundsIn16(size_t frames) const { return firstSound_ < 2 * std::min(frames, floatsFrom_); }

    // The sound's `frames` at 16 bits in the file, the floating-point ones scaled by
    // gain, then the unheard tail as silence and the header in front. False when the
    // file took no more.
    bool finish(size_t frames, float gain, BootJingle& out) {
        const size_t kept = std::min(frames, floatsFrom_);
        const size_t written = std::min(frames_, floatsFrom_);
        out_.flush();
        if (written > kept)  // the resampler ran on past the sound's end
            file_.truncate(boot::kHeaderBytes + kept * boot::kFrameBytes);
        out_.putSilence(2 * (kept - std::min(kept, written)));  // or stopped short of it
        out.clipped = static_cast<long>(
            std::lower_bound(clippedAt_.begin(), clippedAt_.end(), 2 * kept) - clippedAt_.begin());
        const std::vector<float>& floats = floatsFor(frames);
        out.clipped += out_.put(floats.data(), floats.size(), gain * kFullScale);
        out_.putSilence(boot::kUnheardTailBytes / 2);
        out.sampleBytes = frames * boot::kFrameBytes;
        const auto header = out.header();
        out_.flush();
        return file_.writeAt(0, header.data(), header.size());
    }

  private:
    static constexpr float kFullScale = 32768.0f;
    korvane::files::FileReplacement& file_;
    SampleWriter out_;
    size_t floatsFrom_;
    size_t frames_ = 0;
    size_t firstSound_ = SIZE_MAX;   // the first 16-bit sample that is not silence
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

bool makeBootJingle(SoundReader& source, const FitOptions& options,
                    korvane::files::FileReplacement& file, BootJingle& out, std::string& error) {
    PlayRateStream stream(source.rate());
    if (!stream.start(error)) return false;
    // Only a cut sound fades, over the end of what the loader plays; normalising
    // scales every frame by the peak of all.
    const size_t fadeFrames = static_cast<size_t>(std::lround(kFadeSeconds * boot::kPlayRate));
    PlayedSound played(file, options.normalise ? 0 : kMostHeardFrames - fadeFrames);
    const auto refused = [&error] {
        error = std::strerror(errno);
        return false;
    };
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
        if (!played.writing()) return refused();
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
    return played.finish(frames, gain, out) || refused();
}

std::uint64_t BootJingle::fileBytes() const {
    return boot::kHeaderBytes + sampleBytes + boot::kUnheardTailBytes;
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

}  // namespace jinglefit
