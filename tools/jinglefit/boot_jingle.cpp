#include "tools/jinglefit/boot_jingle.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/jinglefit/wording.h"

namespace jinglefit {

namespace {

// The source at the play rate. The resampler's "high quality" preset: 20-bit precision,
// linear phase, the band kept flat to 91.3 % of the output's Nyquist frequency, more
// than a 16-bit output can show.
bool resample(const SoundSource& source, std::vector<float>& out, std::string& error) {
    const size_t inFrames = source.stereo.size() / 2;
    if (source.rate == static_cast<int>(boot::kPlayRate)) {
        out = source.stereo;
        return true;
    }
    const double ratio = static_cast<double>(boot::kPlayRate) / source.rate;
    const size_t room = static_cast<size_t>(std::ceil(static_cast<double>(inFrames) * ratio)) + 16;
    out.resize(room * 2);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    size_t done = 0;
    const soxr_error_t failure =
        soxr_oneshot(source.rate, boot::kPlayRate, 2, source.stereo.data(), inFrames, nullptr,
                     out.data(), room, &done, &io, &quality, nullptr);
    if (failure != nullptr) {
        error = std::string("resampling failed: ") + failure;
        return false;
    }
    out.resize(done * 2);
    return true;
}

void fadeOut(std::vector<float>& stereo) {
    const size_t frames = stereo.size() / 2;
    const size_t fade =
        std::min(frames, static_cast<size_t>(std::lround(kFadeSeconds * boot::kPlayRate)));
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

bool fitForBoot(const SoundSource& source, const FitOptions& options, BootJingle& out,
                std::string& error) {
    std::vector<float> played;
    if (!resample(source, played, error)) return false;
    const double sourceFrames = static_cast<double>(source.stereo.size() / 2);
    const auto natural =
        static_cast<size_t>(std::llround(sourceFrames * boot::kPlayRate / source.rate));
    out = BootJingle{};
    out.cut = !source.complete || natural > kMostHeardFrames;
    const size_t frames = std::max<size_t>(
        1, std::min<size_t>(out.cut ? kMostHeardFrames : natural, kMostHeardFrames));
    played.resize(frames * 2, 0.0f);
    if (out.cut) fadeOut(played);

    float peak = 0;
    for (float v : played) peak = std::max(peak, std::fabs(v));
    constexpr float kQuietest = 0.5f / 32768.0f;  // under half a step of 16 bits: silence
    if (!(peak >= kQuietest)) {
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
    // The sound file library reads 16-bit samples as s / 32768: the same scale back
    // keeps a 16-bit source at the play rate exactly as it was.
    out.heard.resize(played.size());
    for (size_t i = 0; i < played.size(); ++i) {
        const float v = std::round(played[i] * gain * 32768.0f);
        if (v > 32768.0f || v < -32768.0f) ++out.clipped;
        out.heard[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
    return true;
}

std::vector<std::uint8_t> bootWavFile(const std::vector<std::int16_t>& heard) {
    const auto dataBytes =
        static_cast<std::uint32_t>(heard.size() * sizeof(std::int16_t) + boot::kUnheardTailBytes);
    // Zeros throughout: what is not written below is the silent tail.
    std::vector<std::uint8_t> file(boot::kHeaderBytes + dataBytes, 0);
    size_t at = 0;
    const auto text = [&](const char* id) {
        for (int i = 0; i < 4; ++i) file[at++] = static_cast<std::uint8_t>(id[i]);
    };
    const auto u16 = [&](std::uint32_t v) {
        file[at++] = static_cast<std::uint8_t>(v & 0xFF);
        file[at++] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    };
    const auto u32 = [&](std::uint32_t v) {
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
    for (std::int16_t sample : heard) u16(static_cast<std::uint16_t>(sample));
    return file;
}

}  // namespace jinglefit
