// The game's generator against a plain reference of its formulas, LiveValue never passing its
// target, and the vector helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/FrameClock.h"
#include "game/GameRandom.h"
#include "game/LiveValue.h"

namespace {

// Checks the random generator by keeping a second copy of its state and advancing it once for each
// call that should take a step. Expected values are then computed from that copy: integers from
// the state mixed with itself shifted by 15, floats from its upper 16 bits. The generator state
// and the frame clock are global, so the tests seed or tick them before relying on them. LiveValue
// and the vector helpers are checked directly against known results.
uint32_t Next(uint32_t& s) { return s = s * 214013u + 2531011u; }

TEST(GameRandom, FollowsTheGeneratorStepByStep)
{
    SeedRandom(1);
    // One step from seed 1 gives 2745024; shifted right by 15 that is 83, the exclusive or gives
    // 2744979, and the remainder by 1000 is 979.
    EXPECT_EQ(RandomBelow(1000), 979);
    EXPECT_EQ(gRandomState, 214013u + 2531011u);

    SeedRandom(12345);
    uint32_t s = 12345;
    for (int i = 0; i < 200; ++i) {
        switch (i % 5) {
        case 0: {
            const int32_t lo = -40 + i, hi = 60 + i;
            Next(s);
            // A negative low bound wraps as unsigned and the cast brings it back: with lo -40, a
            // remainder of 10 gives -30.
            EXPECT_EQ(RandomInt(lo, hi), int32_t(((s >> 15) ^ s) % uint32_t(hi - lo + 1) + uint32_t(lo)));
            break;
        }
        case 1:
            Next(s);
            EXPECT_EQ(RandomBelow(7 + i), int32_t(((s >> 15) ^ s) % uint32_t(7 + i)));
            break;
        case 2:
            Next(s);
            // Plus one when bits 15 and 0 of the state differ, minus one when they agree.
            EXPECT_EQ(RandomSign(), ((s >> 15) & 1) != (s & 1) ? 1 : -1);
            break;
        case 3:
            Next(s);
            // The upper 16 bits run from 0 to 65535, so both ends of the range can be reached.
            EXPECT_EQ(RandomFloat(-2.0f, 3.0f), 5.0f * float(s >> 16) * (1.0f / 65535.0f) + -2.0f);
            break;
        case 4:
            Next(s);
            // The factor is 8, one less than the argument, so the results run from 0 to 8 and not
            // up to 9.
            EXPECT_EQ(RandomFloatBelow(9.0f), 8.0f * float(s >> 16) * (1.0f / 65535.0f));
            break;
        }
    }
}

TEST(GameRandom, EdgesOfTheRanges)
{
    SeedRandom(77);
    const uint32_t before = gRandomState;
    EXPECT_EQ(RandomBelow(0), 0);  // no step
    EXPECT_EQ(gRandomState, before);
    uint32_t s = before;
    Next(s);
    // The whole 32-bit range: no division by a span that wraps to 0.
    EXPECT_EQ(uint32_t(RandomInt(INT32_MIN, INT32_MAX)), ((s >> 15) ^ s) + uint32_t(INT32_MIN));
    for (int i = 0; i < 1000; ++i) {
        const float f = RandomFloat(1.5f, 2.5f);
        EXPECT_GE(f, 1.5f);
        EXPECT_LE(f, 2.5f);
        const int32_t n = RandomInt(3, 3);
        EXPECT_EQ(n, 3);
    }
}

TEST(GameRandom, SeedZeroTakesTheGameClock)
{
    vrimTimer::GetInstance()->Tick(42, 0.0);
    SeedRandom(0);
    // The clock counts 10 ms per update, so 42 updates give a seed of 420.
    EXPECT_EQ(gRandomState, 420u);
    ShutdownClock();
}

TEST(LiveValue, ReachesItsTargetAndNeverPassesIt)
{
    LiveValue value;
    value.mTarget = 1.0f;
    value.mRate = 0.3f;
    // The value goes 0.3, 0.6, 0.9, and the fourth step is cut short at 1.0.
    for (int i = 0; i < 4; ++i)
        value.Update(1.0f);
    EXPECT_EQ(value.mCurrent, 1.0f);
    // Written as a sum so that it carries the same float rounding as the three updates.
    EXPECT_EQ(value.mPrevious, 0.3f + 0.3f + 0.3f);

    // Rates, steps and directions, including fractional frames and huge steps.
    const float rates[] = {0.001f, 0.07f, 1.0f, 250.0f};
    // The extremes are a move of 0.00025 per update, which never arrives in 50 updates, and one of
    // 250000, which must stop at the target at once.
    const float steps[] = {0.25f, 1.0f, 3.7f, 1000.0f};
    for (float rate : rates) {
        for (float step : steps) {
            for (float target : {-5.0f, 5.0f}) {
                LiveValue v;
                v.mRate = rate;
                v.mTarget = target;
                for (int i = 0; i < 50; ++i) {
                    v.Update(step);
                    EXPECT_LE(std::fabs(v.mCurrent), 5.0f);
                    EXPECT_TRUE(target > 0 ? v.mCurrent >= v.mPrevious : v.mCurrent <= v.mPrevious);
                }
            }
        }
    }
    LiveValue still;
    still.mCurrent = still.mTarget = 2.0f;
    still.mRate = 1.0f;
    still.Update(1.0f);
    EXPECT_EQ(still.mCurrent, 2.0f);
    EXPECT_EQ(still.mPrevious, 2.0f);
}

TEST(VectorHelpers, AnglesPerpendicularsAndColours)
{
    EXPECT_NEAR(FastInvSqrt(4.0f), 0.5f, 0.002f);
    EXPECT_TRUE(std::isfinite(FastInvSqrt(0.0f)));
    float v[2] = {1.0f, 0.0f};
    const float w[2] = {0.0f, 1.0f};
    EXPECT_NEAR(VectorAngle(v, w), M_PI / 2, 1e-3);
    EXPECT_NEAR(VectorAngle(v, v), 0.0f, 0.1f);  // the one-step normalisation is rough
    const float u[2] = {-3.0f, -3.0f};
    // Without a second vector the result is the direction of the first, here -3π/4.
    EXPECT_EQ(VectorAngle(u, nullptr), std::atan2(-3.0f, -3.0f));
    MakePerpendicular(v);
    // Turns (x, y) into (-y, x); the comparison treats -0 and 0 as equal.
    EXPECT_EQ(v[0], -0.0f);
    EXPECT_EQ(v[1], 1.0f);

    const uint32_t argb = 0x80FF3300u;
    uint8_t bytes[4];
    // On a little-endian machine the bytes are 00, 33, FF, 80, and the floats come out as alpha,
    // blue, green, red.
    std::memcpy(bytes, &argb, 4);
    float out[4];
    ColorBytesToFloats(bytes, out);
    EXPECT_EQ(out[0], 128 / 255.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 51 / 255.0f);
    EXPECT_EQ(out[3], 1.0f);
}

}  // namespace
