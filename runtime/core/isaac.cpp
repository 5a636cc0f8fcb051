// ISAAC with 32-bit words, seeded once at start-up; RANDOMINT draws from it.
#include "runtime/core/isaac.h"

#include "runtime/core/numeric_convert.h"
#include "runtime/core/rstring.h"

namespace korvane {

namespace {

constexpr uint32_t kGolden = 0x9e3779b9u;

// Eight words that carry the stirring from one group of eight to the next. They have no initial
// value, so callers fill them before the first mix.
struct MixWords {
    uint32_t w[8];

    // The references alias w, so each step works on words already changed by the steps before it.
    // Reordering the lines would change every random sequence.
    void mix() {
        uint32_t& a = w[0];
        uint32_t& b = w[1];
        uint32_t& c = w[2];
        uint32_t& d = w[3];
        uint32_t& e = w[4];
        uint32_t& f = w[5];
        uint32_t& g = w[6];
        uint32_t& h = w[7];
        a ^= b << 11;
        d += a;
        b += c;
        b ^= c >> 2;
        e += b;
        c += d;
        c ^= d << 8;
        f += c;
        d += e;
        d ^= e >> 16;
        g += d;
        e += f;
        e ^= f << 10;
        h += e;
        f += g;
        f ^= g >> 4;
        a += f;
        g += h;
        g ^= h << 8;
        b += g;
        h += a;
        h ^= a >> 9;
        c += h;
        a += b;
    }
};

// The two usual passes over the 32 groups: results, then memory, mixed into memory.
void scramblePasses(Isaac& r, MixWords& m) {
    for (int i = 0; i < 256; i += 8) {
        for (int k = 0; k < 8; ++k) m.w[k] += r.results[i + k];
        m.mix();
        for (int k = 0; k < 8; ++k) r.memory[i + k] = m.w[k];
    }
    // The second walk lets the last groups of the first one influence the earliest memory words
    // too.
    for (int i = 0; i < 256; i += 8) {
        for (int k = 0; k < 8; ++k) m.w[k] += r.memory[i + k];
        m.mix();
        for (int k = 0; k < 8; ++k) r.memory[i + k] = m.w[k];
    }
}

}  // namespace

// Memory is renewed in place, so the order of reads and writes counts: x keeps the old word, which
// goes into b after memory[i] has been overwritten. For i below 128 the word half the table away
// is still old; from 128 on it is already new.
void Isaac::generate() {
    c += 1;
    b += c;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t x = memory[i];
        switch (i & 3) {
            case 0:
                a ^= a << 13;
                break;
            case 1:
                a ^= a >> 6;
                break;
            case 2:
                a ^= a << 2;
                break;
            default:
                a ^= a >> 16;
                break;
        }
        a = memory[(i + 128) & 255] + a;
        uint32_t y = memory[(x >> 2) & 255] + a + b;
        memory[i] = y;
        b = memory[(y >> 10) & 255] + x;
        results[i] = b;
    }
}

void Isaac::initialiseFromResults() {
    // Memory needs no clearing, because scramblePasses overwrites all of it before reading it.
    a = b = c = 0;
    MixWords m;
    for (uint32_t& word : m.w) word = kGolden;
    for (int i = 0; i < 4; ++i) m.mix();
    scramblePasses(*this, m);
    generate();
    count = 256;
}

void Isaac::seed(uint32_t seedValue) {
    a = b = c = 0;
    // Every seeding starts from the same state, so a seed always gives one sequence.
    for (uint32_t& word : results) word = 0;
    MixWords m;
    for (uint32_t& word : m.w) word = kGolden;
    for (int i = 0; i < 256; i += 8) {
        // The seed goes in once per group, 32 times in all, and m carries on from each group to
        // the next.
        m.w[0] += seedValue;
        m.mix();
        for (int k = 0; k < 8; ++k) memory[i + k] = m.w[k];
    }
    for (int i = 0; i < 4; ++i) m.mix();
    scramblePasses(*this, m);
    generate();
    count = 256;
}

Isaac& randomGenerator() {
    static Isaac generator;
    return generator;
}

void seed_random(uint32_t seed) {
    randomGenerator().seed(seed);
}

void SEEDRANDOM(double seed) {
    seed_random(toUint32(seed));
}

// Gives a whole number from 0 to n inclusive: with n = 9 the range is 10, and a word of 27 yields
// 7. Each call runs a full generation pass and uses just its first word. A negative n or
// not-a-number becomes 0, so the result is 0.
double RANDOMINT(double n) {
    Isaac& generator = randomGenerator();
    generator.generate();
    // Held in 64 bits to match range, which can reach 4294967296 and would wrap to 0 in 32 bits,
    // making the remainder a division by zero.
    uint64_t r = generator.results[0];
    // n of 4294967295 or more takes the whole 32-bit word.
    uint64_t range = static_cast<uint64_t>(toUint32(n)) + 1;
    return static_cast<double>(r % range);
}

}  // namespace korvane
