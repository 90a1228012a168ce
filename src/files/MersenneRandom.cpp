/*
 * Produces repeatable 31-bit pseudo-random numbers from a block of state words that is renewed in
 * place when used up, and keeps one generator for the whole process.
 */
#include "files/MersenneRandom.h"

namespace {
constexpr int kShift = 397;
constexpr uint32_t kMatrix = 0x9908B0DFu;
constexpr uint32_t kUpper = 0x80000000u;
constexpr uint32_t kLower = 0x7FFFFFFFu;

MersenneRandom& GlobalRandom() {
    // Built on first use, so static initialisers elsewhere can call it too.
    static MersenneRandom random(4357);
    return random;
}
// Seeded before the entry point, as the generator's users expect.
[[maybe_unused]] MersenneRandom& gSeedAtStart = GlobalRandom();
}  // namespace

void MersenneRandom::Seed(uint32_t seed) {
    if (seed == 0)
        seed = 4357;
    mState[0] = seed;
    for (int i = 1; i < kStateSize; ++i)
        mState[i] = 1812433253u * (mState[i - 1] ^ (mState[i - 1] >> 30)) + static_cast<uint32_t>(i);
    // Marks the block as used up, so the first Next renews it before giving a number.
    mIndex = kStateSize;
}

uint32_t MersenneRandom::Next() {
    if (mIndex >= kStateSize) {
        for (int i = 0; i < kStateSize; ++i) {
            uint32_t y = (mState[i] & kUpper) | (mState[(i + 1) % kStateSize] & kLower);
            // From i = 227 on, the shifted index wraps to words already renewed in this pass.
            mState[i] = mState[(i + kShift) % kStateSize] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
        }
        mIndex = 0;
    }
    uint32_t y = mState[mIndex++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y & 0x7FFFFFFFu;
}

void SeedGlobalRandom(uint32_t seed) { GlobalRandom().Seed(seed); }
uint32_t NextGlobalRandom() { return GlobalRandom().Next(); }
