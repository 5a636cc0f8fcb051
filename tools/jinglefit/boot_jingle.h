// A sound made into a start-up sound the console's boot loader plays as meant: 16-bit
// stereo PCM at the play rate behind the canonical 44-byte header, at most as much
// sound as the loader plays, followed by the tail it never plays, as silence.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/vconsole/boot_loader.h"
#include "runtime/files/file_replacement.h"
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

// What was made of the sound: a boot-ready file.
struct BootJingle {
    // The bytes of interleaved left and right 16-bit samples, at most kMostHeardFrames.
    std::uint64_t sampleBytes = 0;
    bool cut = false;   // the source was longer than the loader plays
    double gainDb = 0;  // the normalisation's gain
    long clipped = 0;   // samples beyond full scale, held there

    // The canonical 44-byte header of the file.
    std::array<std::uint8_t, boot::kHeaderBytes> header() const;
    std::uint64_t fileBytes() const;
};

// Reads the rest of the source, resampled to the play rate by a high-quality resampler,
// as much of it as the loader plays (a longer sound is cut, with a fade-out), normalised
// when asked, and writes it into file as a boot-ready file: the header, the samples
// and the unheard tail as silence. False, with a sentence in error, when reading fails,
// nothing of it would be heard, or the file takes no more (then file.failed()).
bool makeBootJingle(SoundReader& source, const FitOptions& options,
                    korvane::files::FileReplacement& file, BootJingle& out, std::string& error);

}  // namespace jinglefit
