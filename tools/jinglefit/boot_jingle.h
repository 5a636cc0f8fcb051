// A sound made into a start-up sound the console's boot loader plays as meant: 16-bit
// stereo PCM at the play rate behind the canonical 44-byte header, at most as much
// sound as the loader plays, followed by the tail it never plays, as silence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vconsole/boot_loader.h"
#include "tools/jinglefit/sound_reader.h"

namespace jinglefit {

namespace boot = korvane::vconsole::boot;

// The most sound the loader plays: the largest data it takes, less the unheard tail.
inline constexpr std::uint32_t kMostHeardFrames =
    (boot::kMaxDataBytes - boot::kUnheardTailBytes) / boot::kFrameBytes;
inline constexpr double kMostHeardSeconds = static_cast<double>(kMostHeardFrames) / boot::kPlayRate;
// A sound cut to fit fades out over its last moments instead of stopping with a click.
inline constexpr double kFadeSeconds = 0.2;
// Normalising brings the highest peak to 1 dB under full scale.
inline constexpr double kNormalisedPeakDb = -1.0;

// How much of a source to read: the most that is heard, and a little beyond so the
// resampler's filter sees real sound around the cut.
inline constexpr double kSourceSecondsRead = kMostHeardSeconds + 0.05;

struct FitOptions {
    bool normalise = false;
};

struct BootJingle {
    std::vector<std::int16_t> heard;  // interleaved left, right at the play rate
    bool cut = false;                 // the source was longer than the loader plays
    double gainDb = 0;                // the normalisation's gain
    long clipped = 0;                 // samples beyond full scale, held at full scale
};

// Resamples the source to the play rate with a high-quality resampler, cuts it to the
// most the loader plays (with a fade-out) and normalises it when asked. False, with a
// sentence in error, when nothing of it would be heard.
bool fitForBoot(const SoundSource& source, const FitOptions& options, BootJingle& out,
                std::string& error);

// The whole file: header, the heard frames, and the unheard tail as silence.
std::vector<std::uint8_t> bootWavFile(const std::vector<std::int16_t>& heard);

}  // namespace jinglefit
