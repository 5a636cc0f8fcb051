// Linear rate conversion of decoded samples, and which rates need it.
#include "runtime/sound/resample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korvane {
namespace {

// Checks a linear rate converter by arithmetic alone, with no audio device: which rates doubling
// or halving can bring to 44100, how many frames a conversion yields, and the interpolated values.
// The frame count sizes the output buffer that resampleLinear then fills.
TEST(Resample, OnlyRatesAPowerOfTwoFromTheMixersAreLeftToTheLibrary) {
    // 5512 counts as inexact because half of 11025 is 5512.5, which no whole rate matches.
    struct Case {
        uint32_t rate;
        bool exact;
    } cases[] = {{44100, true},  {22050, true},  {11025, true},  {88200, true},
                 {5512, false},  {8000, false},  {16000, false}, {32000, false},
                 {48000, false}, {44150, false}, {96000, false}, {0, false}};
    for (const Case& c : cases) EXPECT_EQ(rateReachedByDoubling(c.rate, 44100), c.exact) << c.rate;
}

TEST(Resample, FrameCountKeepsTheDuration) {
    EXPECT_EQ(resampledFrameCount(9600, 8000, 44100), 52920u);  // 1.2 s
    EXPECT_EQ(resampledFrameCount(48000, 48000, 44100), 44100u);
    EXPECT_EQ(resampledFrameCount(3, 2, 3), 5u);  // 4.5 rounds up
    // 24 * 44100 / 8388609 is about 0.13 and would round to 0, so a non-empty input is raised to
    // one frame.
    EXPECT_EQ(resampledFrameCount(24, 8388609, 44100), 1u) << "a sound never vanishes";
    EXPECT_EQ(resampledFrameCount(0, 8000, 44100), 0u);
    EXPECT_EQ(resampledFrameCount(0x7fffffff, 0x7fffffff, 1), 1u) << "no overflow";
}

TEST(Resample, InterpolatesBetweenFramesPerChannelAndHoldsTheLast) {
    // Stereo ramp, 2 Hz to 3 Hz: output frames at input positions 0, 2/3, 4/3, 2, 8/3.
    const std::vector<int16_t> in = {0, -300, 300, 0, 600, 300};
    std::vector<int16_t> out(2 * resampledFrameCount(3, 2, 3));
    ASSERT_EQ(out.size(), 10u);
    // At position 2/3 the left channel gives 0 + 2/3 * 300 = 200 and the right -300 + 2/3 * 300 =
    // -100. Position 8/3 lies past the last frame, so that frame repeats.
    resampleLinear(in.data(), 3, 2, 2, 3, out.data());
    EXPECT_EQ(out, (std::vector<int16_t>{0, -300, 200, -100, 400, 100, 600, 300, 600, 300}));

    // Halving keeps every second frame; the extremes do not overflow.
    const std::vector<int16_t> wide = {-32768, 32767, 32767, -32768};
    std::vector<int16_t> half(2);
    resampleLinear(wide.data(), 4, 1, 44100, 22050, half.data());
    EXPECT_EQ(half, (std::vector<int16_t>{-32768, 32767}));
    // Neighbouring inputs differ by 65535, more than 16 bits can hold.
    std::vector<int16_t> more(7);
    resampleLinear(wide.data(), 4, 1, 4, 7, more.data());
    for (int16_t v : more) EXPECT_TRUE(v >= -32768 && v <= 32767);
    EXPECT_EQ(more.front(), -32768);
}

}  // namespace
}  // namespace korvane
