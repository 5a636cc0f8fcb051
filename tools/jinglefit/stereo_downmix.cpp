/*
 * Turns a channel count, and a position for each channel where the caller has them, into two lists
 * of gains, one for the left side and one for the right. One table gives each known position its
 * pair of gains and its printable name; another supplies the positions when the caller's list does
 * not match the count. stereoDownmix walks the chosen layout in channel order, so entry c of
 * either list belongs to sample c of an interleaved frame. It also writes the two texts that tell
 * the user what was assumed and what was left out. Nothing is kept between calls.
 */
#include "tools/jinglefit/stereo_downmix.h"

#include <sndfile.h>

#include <array>
#include <numbers>

namespace jinglefit {

namespace {

// About 0.7071, or 20 * log10(0.7071) = -3 dB. A centre sent to both sides at this gain keeps its
// power: 0.7071 squared is 0.5, and twice that is 1.
constexpr float kMinus3Db = static_cast<float>(std::numbers::sqrt2 / 2);

// left and right are linear factors for the samples, not decibels.
struct Position {
    int id;
    const char* name;
    float left, right;
};

// Front left and right as they are; centres, surrounds and heights 3 dB down into
// their side, or into both when they sit in the middle; LFE left out.
constexpr std::array<Position, 27> kPositions = {{
    {SF_CHANNEL_MAP_MONO, "mono", kMinus3Db, kMinus3Db},
    {SF_CHANNEL_MAP_LEFT, "left", 1, 0},
    {SF_CHANNEL_MAP_RIGHT, "right", 0, 1},
    {SF_CHANNEL_MAP_CENTER, "centre", kMinus3Db, kMinus3Db},
    {SF_CHANNEL_MAP_FRONT_LEFT, "front left", 1, 0},
    {SF_CHANNEL_MAP_FRONT_RIGHT, "front right", 0, 1},
    {SF_CHANNEL_MAP_FRONT_CENTER, "centre", kMinus3Db, kMinus3Db},
    {SF_CHANNEL_MAP_REAR_CENTER, "rear centre", kMinus3Db, kMinus3Db},
    {SF_CHANNEL_MAP_REAR_LEFT, "rear left", kMinus3Db, 0},
    {SF_CHANNEL_MAP_REAR_RIGHT, "rear right", 0, kMinus3Db},
    {SF_CHANNEL_MAP_LFE, "LFE", 0, 0},
    {SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER, "front left of centre", 1, 0},
    {SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER, "front right of centre", 0, 1},
    {SF_CHANNEL_MAP_SIDE_LEFT, "side left", kMinus3Db, 0},
    {SF_CHANNEL_MAP_SIDE_RIGHT, "side right", 0, kMinus3Db},
    {SF_CHANNEL_MAP_TOP_CENTER, "top centre", kMinus3Db, kMinus3Db},
    {SF_CHANNEL_MAP_TOP_FRONT_LEFT, "top front left", kMinus3Db, 0},
    {SF_CHANNEL_MAP_TOP_FRONT_RIGHT, "top front right", 0, kMinus3Db},
    {SF_CHANNEL_MAP_TOP_FRONT_CENTER, "top front centre", kMinus3Db, kMinus3Db},
    {SF_CHANNEL_MAP_TOP_REAR_LEFT, "top rear left", kMinus3Db, 0},
    {SF_CHANNEL_MAP_TOP_REAR_RIGHT, "top rear right", 0, kMinus3Db},
    {SF_CHANNEL_MAP_TOP_REAR_CENTER, "top rear centre", kMinus3Db, kMinus3Db},
    // B-format: only W, the omnidirectional part, is a sound on its own.
    {SF_CHANNEL_MAP_AMBISONIC_B_W, "ambisonic W", kMinus3Db, kMinus3Db},
    {SF_CHANNEL_MAP_AMBISONIC_B_X, "ambisonic X", 0, 0},
    {SF_CHANNEL_MAP_AMBISONIC_B_Y, "ambisonic Y", 0, 0},
    {SF_CHANNEL_MAP_AMBISONIC_B_Z, "ambisonic Z", 0, 0},
    // A channel the file gives no place: in the middle.
    {SF_CHANNEL_MAP_INVALID, "unnamed", kMinus3Db, kMinus3Db},
}};

const Position& positionOf(int id) {
    for (const Position& p : kPositions)
        if (p.id == id) return p;
    // An id without a row gets the last row's gains and name, so the SF_CHANNEL_MAP_INVALID row
    // must stay at the end of the table.
    return kPositions.back();
}

// Of the front pair the FRONT_ ids are used, not SF_CHANNEL_MAP_LEFT and RIGHT, so an assumed
// layout prints as "front left, front right".
constexpr int L = SF_CHANNEL_MAP_FRONT_LEFT, R = SF_CHANNEL_MAP_FRONT_RIGHT,
              C = SF_CHANNEL_MAP_FRONT_CENTER, LFE = SF_CHANNEL_MAP_LFE,
              BL = SF_CHANNEL_MAP_REAR_LEFT, BR = SF_CHANNEL_MAP_REAR_RIGHT,
              BC = SF_CHANNEL_MAP_REAR_CENTER, SL = SF_CHANNEL_MAP_SIDE_LEFT,
              SR = SF_CHANNEL_MAP_SIDE_RIGHT;

// The usual layouts of 3 to 8 channels: the WAV channel mask's order (which FLAC
// keeps too), and Vorbis's.
std::vector<int> usualLayout(int channels, ChannelOrder order) {
    const bool vorbis = order == ChannelOrder::Vorbis;
    switch (channels) {
        case 3:
            return vorbis ? std::vector{L, C, R} : std::vector{L, R, C};
        case 4:
            return {L, R, BL, BR};
        case 5:
            return vorbis ? std::vector{L, C, R, BL, BR} : std::vector{L, R, C, BL, BR};
        case 6:
            // The order matters here: index 3 is the LFE for WAV but rear left for Vorbis. A
            // Vorbis file taken in the WAV order would lose its rear left and have its LFE mixed
            // into the right side as rear right.
            return vorbis ? std::vector{L, C, R, BL, BR, LFE} : std::vector{L, R, C, LFE, BL, BR};
        case 7:
            return vorbis ? std::vector{L, C, R, SL, SR, BC, LFE}
                          : std::vector{L, R, C, LFE, BC, SL, SR};
        case 8:
            return vorbis ? std::vector{L, C, R, SL, SR, BL, BR, LFE}
                          : std::vector{L, R, C, LFE, BL, BR, SL, SR};
        default:
            // An empty list cannot match a count above 0, which is how the caller learns that
            // there is no usual layout.
            return {};
    }
}

}  // namespace

StereoDownmix stereoDownmix(int channels, const std::vector<int>& positions, ChannelOrder order) {
    StereoDownmix mix;
    const auto count = static_cast<size_t>(channels);
    std::vector<int> layout = positions;
    std::string source = "as the file says";
    // The given positions count only when there is exactly one for each channel; an empty list or
    // one of another length is replaced whole, not filled up.
    if (layout.size() != count) {
        layout = usualLayout(channels, order);
        source = order == ChannelOrder::Vorbis ? "assumed: Vorbis's usual order"
                                               : "assumed: the usual order";
    }
    if (layout.size() != count) {
        // Ten channels get 0.1 each, so a side's gains add up to 1 and the mix cannot go beyond
        // the loudest channel's peak.
        const float share = 1.0f / static_cast<float>(channels);
        mix.left.assign(count, share);
        mix.right.assign(count, share);
        mix.layout = "of no known layout";
        mix.how = "mixed evenly into both sides";
        return mix;
    }
    bool lowered = false;
    std::string dropped;
    for (int id : layout) {
        const Position& p = positionOf(id);
        // These gains are not scaled to add up to 1: with six channels in the WAV order the left
        // side gets 1 + 0.7071 + 0.7071, about 2.41.
        mix.left.push_back(p.left);
        mix.right.push_back(p.right);
        mix.layout += (mix.layout.empty() ? "" : ", ") + std::string(p.name);
        // Comparing floats exactly works because the table's lowered gains are this very constant;
        // a gain computed another way could be missed.
        lowered = lowered || p.left == kMinus3Db || p.right == kMinus3Db;
        if (p.left == 0 && p.right == 0)
            dropped += (dropped.empty() ? "" : ", ") + std::string(p.name);
    }
    mix.layout += " (" + source + ")";
    mix.how = lowered ? "the centre and the surrounds 3 dB down into their sides" : "";
    if (!dropped.empty()) mix.how += (lowered ? ", " : "") + dropped + " left out";
    return mix;
}

}  // namespace jinglefit
