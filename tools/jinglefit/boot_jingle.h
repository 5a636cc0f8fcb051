// A sound made into a start-up sound the console's boot loader plays as meant: 16-bit
// stereo PCM at the play rate behind the canonical 44-byte header, at most as much
// sound as the loader plays, followed by the tail it never plays, as silence.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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

struct FitOptions {
    bool normalise = false;
};

// The sound at the play rate, ready to be written as a boot-ready file.
struct BootJingle {
    // Interleaved left and right 16-bit samples, little-endian, at most kMostHeardFrames.
    std::vector<std::uint8_t> samples;
    bool cut = false;   // the source was longer than the loader plays
    double gainDb = 0;  // the normalisation's gain
    long clipped = 0;   // samples beyond full scale, held there

    // The canonical 44-byte header of the file.
    std::array<std::uint8_t, boot::kHeaderBytes> header() const;
    std::uint64_t fileBytes() const;
    // Writes the header, the samples and the unheard tail as silence through
    // write(data, size). Gives the samples that lay beyond full scale and were held there.
    long writeFile(const std::function<void(const void*, size_t)>& write) const;
};

// Reads the rest of the source, resampled to the play rate by a high-quality resampler,
// as much of it as the loader plays (a longer sound is cut, with a fade-out), normalised
// when asked. False, with a sentence in error, when reading fails or nothing of it
// would be heard.
bool makeBootJingle(SoundReader& source, const FitOptions& options, BootJingle& out,
                    std::string& error);

}  // namespace jinglefit
