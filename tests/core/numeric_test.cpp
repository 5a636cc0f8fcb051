// The numeric commands and the ISAAC generator behind RANDOMINT.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "runtime/core/isaac.h"
#include "runtime/core/numeric_convert.h"
#include "runtime/core/rstring.h"

namespace korvane {
namespace {

// Both operands lose their fraction before the remainder is taken, so 7.9 and 3.9 give 7 % 3 = 1,
// and a divisor of 0.5 becomes 0, for which the result is 0. The sign follows the dividend.
// Dividing -2147483648 by -1 would overflow in plain C++ integer arithmetic, so it needs its own
// answer of 0. Oversized operands saturate: 1e20 becomes 2147483647, and 5 modulo infinity stays
// 5.
TEST(NumericCommands, IntMod) {
    struct Case {
        double a;
        double b;
        double result;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (Case c : {Case{7, 3, 1}, Case{-7, 3, -1}, Case{7, -3, 1}, Case{7.9, 3.9, 1}, Case{7, 0, 0},
                   Case{7, 0.5, 0}, Case{7, -0.5, 0}, Case{0, 5, 0}, Case{-2147483648.0, -1, 0},
                   Case{1e20, 7, 2147483647 % 7}, Case{std::nan(""), 3, 0}, Case{5, inf, 5}}) {
        EXPECT_EQ(INTMOD(c.a, c.b), c.result) << "INTMOD(" << c.a << ", " << c.b << ")";
    }
}

// The bit-level reading of whole numbers agrees with the floating-point one, and turns
// away everything that is not a whole number below 2^24 in magnitude.
TEST(NumericConvert, SmallWholeNumbersAreReadFromTheirBits) {
    const double inf = std::numeric_limits<double>::infinity();
    const double whole[] = {0.0,   -0.0, 1.0,        -1.0,        2.0,       3.0,      255.0,
                            256.0, -320, 16777215.0, -16777215.0, 8388608.0, 1048577.0};
    for (double x : whole) {
        // Starts at a value absent from the list, so a call that returns true without writing n is
        // caught.
        int32_t n = 12345;
        EXPECT_TRUE(smallWholeNumber(x, n)) << x;
        EXPECT_EQ(n, static_cast<int32_t>(x)) << x;
    }
    // 16777216 is 2^24, the first magnitude refused. The neighbour of 1.0 differs from it only in
    // the lowest mantissa bit, so a reading that skips low bits would wrongly accept it.
    const double other[] = {0.5,          -0.5,        1.5,       255.999,
                            16777216.0,   -16777216.0, 1e10,      std::nextafter(1.0, 2.0),
                            1e-300,       4.9e-324,    inf,       -inf,
                            std::nan(""), 16777215.5,  8388607.5, 2147483648.0};
    for (double x : other) {
        int32_t n = 0;
        EXPECT_FALSE(smallWholeNumber(x, n)) << x;
    }
}

// The conversions give the same results whichever way they read a number.
TEST(NumericConvert, ConversionsOfEdgeValues) {
    struct Case {
        double x;
        int32_t asInt32;
        uint32_t asUint32;
        int32_t asIndex;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The three conversions part ways outside their ranges. 3e9 saturates as a signed number, fits
    // as an unsigned one and becomes -1 as an index, while -7.9 truncates to -7 both as a signed
    // number and as an index but clamps to 0 as unsigned. NaN counts as 0 except as an index,
    // where it is -1.
    for (Case c : {Case{0, 0, 0, 0}, Case{-0.0, 0, 0, 0}, Case{7.9, 7, 7, 7}, Case{-7.9, -7, 0, -7},
                   Case{-3, -3, 0, -3}, Case{255, 255, 255, 255},
                   Case{16777216, 16777216, 16777216, 16777216},
                   Case{3e9, INT32_MAX, 3000000000u, -1}, Case{-3e9, INT32_MIN, 0, -1},
                   Case{inf, INT32_MAX, 4294967295u, -1}, Case{std::nan(""), 0, 0, -1}}) {
        EXPECT_EQ(toInt32(c.x), c.asInt32) << c.x;
        EXPECT_EQ(toUint32(c.x), c.asUint32) << c.x;
        EXPECT_EQ(toIndex(c.x), c.asIndex) << c.x;
    }
}

TEST(NumericCommands, AbsRootsAndPowers) {
    EXPECT_EQ(ABSVALUE(-2.5), 2.5);
    EXPECT_EQ(ABSVALUE(3), 3);
    EXPECT_EQ(SQUAREROOT(16), 4);
    // NaN compares unequal even to itself, so EXPECT_EQ cannot be used here.
    EXPECT_TRUE(std::isnan(SQUAREROOT(-1)));
    EXPECT_EQ(POWER(2, 10), 1024);
    EXPECT_EQ(POWER(9, 0.5), 3);
}

TEST(NumericCommands, DegreesUseTheSevenDecimalFactor) {
    const double factor = 57.2957795;
    EXPECT_NEAR(SINDEG(90), 1, 1e-9);
    EXPECT_EQ(SINDEG(90), std::sin(90 / factor));
    EXPECT_NEAR(COSDEG(180), -1, 1e-9);
    EXPECT_NEAR(TANDEG(45), 1, 1e-8);
    // Arguments at or beyond the ends of the domain give exact angles. Multiplying asin(1) by the
    // shortened factor would give about 89.99999998, so 90 cannot come from the general formula.
    EXPECT_EQ(ASINDEG(2), 90);
    EXPECT_EQ(ASINDEG(1), 90);
    EXPECT_EQ(ASINDEG(-1), -90);
    EXPECT_EQ(ASINDEG(0.5), std::asin(0.5) * factor);
    EXPECT_EQ(ACOSDEG(-1), 180);
    EXPECT_EQ(ACOSDEG(3), 0);
    EXPECT_EQ(ACOSDEG(0), std::acos(0.0) * factor);
    EXPECT_EQ(ATANDEG(1, 1), std::atan2(1.0, 1.0) * factor);
    // Pi times the shortened factor falls about 4e-8 short of 180, hence the tolerance.
    EXPECT_NEAR(ATANDEG(0, -1), 180, 1e-6);
}

TEST(Isaac, UsualInitialisationGivesTheKnownSequence) {
    // With all-zero words, the usual initialisation followed by one more pass gives
    // the generator's well-known first outputs.
    Isaac generator;
    generator.initialiseFromResults();
    generator.generate();
    EXPECT_EQ(generator.results[0], 0xf650e4c8u);
    EXPECT_EQ(generator.results[1], 0xe448e96du);
    EXPECT_EQ(generator.results[2], 0x98db2fb4u);
    EXPECT_EQ(generator.results[3], 0xf5fad54fu);
}

// Reseeds the generator shared by the RANDOMINT calls, so whatever sequence was in progress is
// lost.
std::vector<double> draws(uint32_t seed, double n, int count) {
    seed_random(seed);
    std::vector<double> out;
    for (int i = 0; i < count; ++i) out.push_back(RANDOMINT(n));
    return out;
}

TEST(Isaac, SameSeedSameSequenceOtherSeedOther) {
    std::vector<double> first = draws(1234, 1000000, 64);
    std::vector<double> again = draws(1234, 1000000, 64);
    std::vector<double> other = draws(1235, 1000000, 64);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    Isaac a;
    Isaac b;
    a.seed(99);
    b.seed(99);
    EXPECT_EQ(a.count, 256u);
    EXPECT_EQ(0, std::memcmp(a.results, b.results, sizeof a.results));
    EXPECT_EQ(0, std::memcmp(a.memory, b.memory, sizeof a.memory));
}

// The upper bound is inclusive, so RANDOMINT(6) has seven possible results. The fixed seed makes
// the coverage check repeatable.
TEST(Isaac, RandomIntRange) {
    seed_random(7);
    std::set<double> seen;
    for (int i = 0; i < 2000; ++i) {
        double r = RANDOMINT(6);
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 6);
        ASSERT_EQ(r, std::floor(r));
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 7u);  // every value 0..6 turns up
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(RANDOMINT(0), 0);
        EXPECT_EQ(RANDOMINT(-5), 0);
        EXPECT_EQ(RANDOMINT(std::nan("")), 0);
        double one = RANDOMINT(1);
        EXPECT_TRUE(one == 0 || one == 1);
        double full = RANDOMINT(1e12);  // the whole 32-bit word
        EXPECT_GE(full, 0);
        EXPECT_LE(full, 4294967295.0);
    }
}

// SEEDRANDOM seeds with the whole part of its number, saturated to 0..4294967295.
TEST(Isaac, SeedRandomSeedsWithTheWholeNumber) {
    const std::pair<double, uint32_t> cases[] = {
        {42, 42u},
        {42.9, 42u},
        {-3, 0u},
        {std::nan(""), 0u},
        {5e9, 4294967295u},
        {0, 0u},
        {4294967295.0, 4294967295u},
    };
    for (const auto& [number, seed] : cases) {
        SEEDRANDOM(number);
        std::vector<double> got;
        // These draws must be collected before draws() is called below, because that call reseeds
        // the same generator.
        for (int i = 0; i < 16; ++i) got.push_back(RANDOMINT(1000000));
        EXPECT_EQ(got, draws(seed, 1000000, 16)) << "SEEDRANDOM(" << number << ")";
    }
}

TEST(Isaac, RandomIntTakesResultWordZeroOfAFreshPass) {
    seed_random(42);
    // A separate copy, taken after seeding and before the first draw, so that it can be stepped
    // alongside the shared generator. Each RANDOMINT call matches one whole generate() pass, not
    // the next word of the same pass.
    Isaac copy = randomGenerator();
    copy.generate();
    EXPECT_EQ(RANDOMINT(4294967295.0), static_cast<double>(copy.results[0]));
    copy.generate();
    // The inclusive bound makes the divisor n + 1, here 1000. For 4294967295 above, n + 1 would be
    // 2^32, so the word comes back unchanged.
    EXPECT_EQ(RANDOMINT(999), static_cast<double>(copy.results[0] % 1000u));
}

}  // namespace
}  // namespace korvane
