// The RIFF/WAVE check made before the sound library sees a sample's bytes. The
// library trusts the header: it divides by the ADPCM block align, sizes its
// output by the samples per block, indexes fixed tables with channel counts and
// block bytes, and builds one converter step per halving or doubling of the rate
// into a table of ten. A header it cannot handle crashes the program, so such a
// file is refused here and the slot stays empty, as for any undecodable file.
#pragma once

#include <cstdint>
#include <string>

namespace korvane {

// What the mixer plays: SDL format code, channels and frames per second.
struct MixerFormat {
    uint16_t format = 0;
    int channels = 0;
    int rate = 0;
};

// True when the loader takes data for a RIFF/WAVE file (it starts "RIFF" or "WAVE").
bool looksLikeWave(const std::string& data);

// Checks the RIFF/WAVE file in data against what the library decodes and converts
// to mixer safely. On success decoderInput is the file rebuilt from its format
// and data chunks only, byte for byte what was checked; false refuses the file,
// and whyNot, when given, receives the reason in plain words ("24-bit samples: only
// 8- and 16-bit PCM plays").
bool guardWave(const std::string& data, const MixerFormat& mixer, std::string& decoderInput,
               std::string* whyNot = nullptr);

}  // namespace korvane
