// A sound of three or more channels brought down to left and right the standard way:
// front left and right as they are, the centre and the surrounds 3 dB down into their
// sides (the centre into both), the low-frequency effects channel left out.
#pragma once

#include <string>
#include <vector>

namespace jinglefit {

struct StereoDownmix {
    // Each channel's share of the left and of the right side.
    std::vector<float> left, right;
    // For the terminal: the layout taken and where it came from, "front left, front
    // right, centre, LFE, rear left, rear right (as the file says)", and what was done
    // with them, "the centre and the surrounds 3 dB down, LFE left out".
    std::string layout;
    std::string how;
};

// The order in which a file without a channel map lays out its channels.
enum class ChannelOrder {
    Wav,     // WAV, FLAC, AIFF and the rest: the WAV channel mask's order
    Vorbis,  // Ogg Vorbis and Opus: the centre between left and right, LFE last
};

// The downmix for `channels` channels at the positions the file names (libsndfile's
// SF_CHANNEL_MAP_* values, one per channel), or, when it names none (positions empty),
// the usual layout of that many channels in that order; beyond eight channels with no
// names every channel goes evenly into both sides.
StereoDownmix stereoDownmix(int channels, const std::vector<int>& positions, ChannelOrder order);

}  // namespace jinglefit
