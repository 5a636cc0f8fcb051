// Reading a sound file of any format the sound file library knows (WAV of any kind,
// FLAC, Ogg Vorbis, Opus, AIFF, MP3 and more) as stereo floating-point frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jinglefit {

struct SoundSource {
    std::string formatName;  // as the library names it, e.g. "FLAC (Free Lossless Audio Codec)"
    int rate = 0;            // frames per second
    int channels = 0;        // in the file; the frames below are always stereo
    std::int64_t fileFrames = -1;  // the file's length in frames as it says, -1 when unknown
    std::vector<float> stereo;     // interleaved left, right, from the start offset on
    bool complete = false;         // the file ended within the frames read
};

// Reads at most `seconds` of sound from `startSeconds` on. Mono is heard on both
// sides; more than two channels are mixed down to both sides alike. False, with a
// sentence in error, when the file cannot be read as sound.
bool readSound(const std::string& path, double startSeconds, double seconds, SoundSource& out,
               std::string& error);

}  // namespace jinglefit
