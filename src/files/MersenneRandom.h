/*
 * Declares a generator that is seeded on construction, so Next works at once, and two functions
 * sharing one process-wide instance.
 */
#pragma once
#include <cstdint>

// MT19937 with its results cut to 31 bits.
class MersenneRandom {
public:
    MersenneRandom() { Seed(4357); }
    explicit MersenneRandom(uint32_t seed) { Seed(seed); }
    void Seed(uint32_t seed);
    uint32_t Next();

private:
    static constexpr int kStateSize = 624;
    uint32_t mState[kStateSize];
    int32_t mIndex = kStateSize;
};

void SeedGlobalRandom(uint32_t seed);
uint32_t NextGlobalRandom();
