// What a file is, told from its first bytes: a plain PCM WAV (whose header fields the
// boot loader reads as they are meant), another kind of sound file that jinglefit
// make converts, or no sound at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace jinglefit {

struct FileKind {
    enum class Family {
        PlainPcmWav,  // "RIFF", "WAVE", then "fmt " of PCM at 16 bits or fewer
        OtherSound,   // a sound file of another kind or layout: make converts it
        NotSound,     // text, a cut-off header, bytes of no kind jinglefit knows
    };
    Family family = Family::NotSound;
    // In plain words, for all but a plain PCM WAV: "an Ogg file", "an IMA ADPCM WAV",
    // "a text file", "only 43 bytes, less than a WAV header".
    std::string what;
};

// The kind of a file of fileBytes bytes that starts with start (all of it when shorter).
FileKind kindOf(std::span<const std::uint8_t> start, std::uint64_t fileBytes);

}  // namespace jinglefit
