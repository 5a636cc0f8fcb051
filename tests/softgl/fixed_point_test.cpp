// Floats into the renderer's integers from their bits, against the same rounding done in
// double, and the ties, limits and special values.
#include "softgl/fixed_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvane::softgl {
namespace {

TEST(FixedPoint, FloatsRoundAsTheirDoubleProductDoes) {
    // 0.49999997f is the float just below a half: it must give 0 at shift 0, although adding 0.5
    // to it in float would round up to 1.
    const float values[] = {0.0f,     -0.0f,    1.0f,      -1.0f,       0.5f,       -0.5f,
                            1.5f,     2.5f,     -2.5f,     0.1f,        0.999f,     1e-3f,
                            1.0f / 3, 123.456f, -987.25f,  16777215.0f, 1e9f,       -3e10f,
                            5.96e-8f, 2.98e-8f, 1.17e-38f, 1e-45f,      0.49999997f};
    for (float f : values)
        for (int shift : {0, 1, 8, 16, 24, 26, 40}) {
            SCOPED_TRACE(::testing::Message() << f << " << " << shift);
            // Scaling a float by a power of two is exact in double here, so the expected value is
            // rounded just once. Large values such as 1e9 at shift 40 exceed 64 bits, which
            // compares the limiting as well.
            EXPECT_EQ(fixedFromFloat(f, shift), roundToInteger(std::ldexp(double{f}, shift)));
        }
}

TEST(FixedPoint, TiesLimitsAndSpecialValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row is worked out by hand, independent of roundToInteger: 3e-8 times 2^24 is about
    // 0.503 and rounds to 1, while NaN is defined to give 0.
    struct Case {
        float value;
        int shift;
        int64_t expected;
    } cases[] = {
        {0.5f, 0, 1},
        {-0.5f, 0, -1},
        {2.5f, 0, 3},  // halves away from zero
        {1.0f, 24, 1 << 24},
        {0.25f, 16, 16384},
        {3e-8f, 24, 1},
        {1e30f, 16, kSaturated},
        {-1e30f, 16, -kSaturated},
        {inf, 0, kSaturated},
        {-inf, 0, -kSaturated},
        {nan, 16, 0},
        {1e-40f, 40, 0},  // a denormal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " << " << c.shift);
        EXPECT_EQ(fixedFromFloat(c.value, c.shift), c.expected);
    }
    EXPECT_TRUE(finiteFloat(3.0f));
    EXPECT_FALSE(finiteFloat(inf));
    EXPECT_FALSE(finiteFloat(nan));
}

}  // namespace
}  // namespace korvane::softgl
