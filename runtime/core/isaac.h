// The runtime's random generator: ISAAC with 32-bit words.
#pragma once

#include <cstdint>

namespace korvane {

struct Isaac {
    uint32_t count = 0;
    uint32_t results[256] = {};
    uint32_t memory[256] = {};
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;

    // The runtime's seeding: the seed is stirred into the mixing words group by group,
    // then the usual initialisation passes and one generation pass follow.
    void seed(uint32_t seedValue);
    // The usual initialisation from the words in results (for checking the generator).
    void initialiseFromResults();
    // One generation pass: renews all 256 memory words and all 256 result words.
    void generate();
};

// The process-wide generator behind seed_random and RANDOMINT.
Isaac& randomGenerator();

}  // namespace korvane
