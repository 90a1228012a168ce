// Emitters: states, emission counts and step timing, the birth of a particle in its order of
// random draws, and particle motion against the formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/GameRandom.h"
#include "game/particles/ParticleEmitter.h"

namespace {

constexpr float kHalfPi = 1.5707964f;

ParticleConfig LongLived(int emission, float lifetime)
{
    ParticleConfig c;
    c.mEmission = emission;
    c.mLifetime = lifetime;
    c.mParticleLifeMin = c.mParticleLifeMax = 1000.0f;
    return c;
}

std::unique_ptr<ParticleEmitter> Started(const ParticleConfig& c, float fps = 0.0f)
{
    auto e = std::make_unique<ParticleEmitter>(&c, fps);
    e->StartAt(100, 100);
    return e;
}

TEST(ParticleEmitter, ConstructedStoppedAndStartSetsTheAge)
{
    struct Case {
        float lifetime;
        float age;
    };
    const Case cases[] = {{-1, -1}, {-3, -3}, {0, 0}, {2.5f, 0}, {-2, 0}, {-0.5f, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.lifetime);
        ParticleConfig c = LongLived(10, k.lifetime);
        ParticleEmitter e(&c, 0.0f);
        EXPECT_TRUE(e.IsStopped());
        EXPECT_EQ(e.mStep, 0.0f);
        e.mTimeResidue = 3;
        e.Start();
        EXPECT_EQ(e.mAge, k.age);
        EXPECT_EQ(e.mTimeResidue, 0.0f);
    }
    ParticleConfig c;
    EXPECT_EQ(ParticleEmitter(&c, 4.0f).mStep, 0.25f);
}

// Particles per step for whole seconds of emission, and what lifetimes do to it: a one-burst
// emitter emits its count once, 0 or another negative lifetime stops at the first step without
// emitting, a positive lifetime stops on the step that reaches it (emitting nothing then).
TEST(ParticleEmitter, EmissionCountsPerStep)
{
    struct Case {
        int emission;
        float lifetime;
        float dt;
        int counts[6];
    };
    const Case cases[] = {
        {4, -1, 0.25f, {1, 2, 3, 4, 5, 6}},
        {2, -1, 0.25f, {0, 1, 1, 2, 2, 3}},  // half a particle carried to the next step
        {3, -1, 0.5f, {1, 3, 4, 6, 7, 9}},
        {30, -3, 0.25f, {30, 30, 30, 30, 30, 30}},
        {30, -3, 0.0f, {30, 30, 30, 30, 30, 30}},
        {8, 0, 0.25f, {0, 0, 0, 0, 0, 0}},
        {8, -0.5f, 0.25f, {0, 0, 0, 0, 0, 0}},
        {8, -2, 0.25f, {0, 0, 0, 0, 0, 0}},
        {8, 0.75f, 0.25f, {2, 4, 4, 4, 4, 4}},
        {-8, -1, 0.25f, {0, 0, 0, 0, 0, 0}},
        {4000, -1, 0.25f, {800, 800, 800, 800, 800, 800}},
        {1000, -3, 0.25f, {800, 800, 800, 800, 800, 800}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.emission << " / " << k.lifetime << " / " << k.dt);
        SeedRandom(7);
        auto e = Started(LongLived(k.emission, k.lifetime));
        for (int step = 0; step < 6; ++step) {
            e->Step(k.dt);
            EXPECT_EQ(e->GetParticleCount(), k.counts[step]) << "step " << step;
        }
        EXPECT_EQ(e->IsStopped(), k.lifetime != -1.0f);
    }
}

// A full emitter skips what it cannot hold; the skipped particles are not owed later.
TEST(ParticleEmitter, SkippedParticlesAreNotCarriedOver)
{
    ParticleConfig c = LongLived(3400, -1);
    auto e = Started(c);
    e->Step(0.25f);  // 850 asked
    EXPECT_EQ(e->GetParticleCount(), 800);
    EXPECT_EQ(e->mEmissionResidue, 0.0f);
    e->mParticleCount = 790;
    e->mConfig.mEmission = 20;
    e->Step(0.25f);
    EXPECT_EQ(e->GetParticleCount(), 795);
}

// With fps 0 each fractional update is one step of ticks x 0.01 seconds; with a step length the
// residue grows by ticks and at most one step runs per call, whole steps beyond it dropped.
TEST(ParticleEmitter, StepTimingOfFractionalUpdates)
{
    ParticleConfig c = LongLived(400, -1);
    auto free = Started(c);
    free->UpdatePartial(25.0f);
    EXPECT_EQ(free->GetParticleCount(), 100);
    EXPECT_EQ(free->mParticles[0].mAge, 0.0f);
    free->UpdatePartial(25.0f);
    EXPECT_EQ(free->mParticles[0].mAge, 0.25f);

    c.mEmission = 1;
    auto timed = Started(c, 0.25f);  // a step of 4
    const struct {
        float ticks;
        int count;
        float residue;
    } calls[] = {{3, 0, 3}, {1, 4, 0}, {9, 8, 1}, {2.5f, 8, 3.5f}, {0.5f, 12, 0}, {4, 16, 0}};
    for (const auto& call : calls) {
        timed->UpdatePartial(call.ticks);
        EXPECT_EQ(timed->GetParticleCount(), call.count) << call.ticks;
        EXPECT_EQ(timed->mTimeResidue, call.residue) << call.ticks;
    }
    // An enormous residue is cut without a long loop.
    timed->UpdatePartial(1e30f);
    EXPECT_LT(timed->mTimeResidue, 4.0f);
    EXPECT_EQ(timed->GetParticleCount(), 20);

    // A negative fps steps on every call and its residue cannot run away.
    auto backwards = Started(c, -4.0f);
    backwards->UpdatePartial(1);
    EXPECT_EQ(backwards->mTimeResidue, 0.0f);
    backwards->UpdatePartial(1);
    EXPECT_EQ(backwards->mTimeResidue, 0.0f);
}

// A new particle's values come from the game's generator in a fixed order.
TEST(ParticleEmitter, BirthFollowsTheFormulasInDrawOrder)
{
    ParticleConfig c;
    c.mEmission = 1;
    c.mLifetime = -3;
    c.mParticleLifeMin = 0.5f;
    c.mParticleLifeMax = 1.5f;
    c.mDirection = 0.4f;
    c.mSpread = 0.6f;
    c.mSpeedMin = 1.0f;
    c.mSpeedMax = 3.0f;
    c.mGravityMin = 2;
    c.mGravityMax = 4;
    c.mRadialAccMin = -1;
    c.mRadialAccMax = 1;
    c.mTanAccMin = 5;
    c.mTanAccMax = 6;
    c.mSizeStart = 1;
    c.mSizeEnd = 0.2f;
    c.mSizeVar = 0.5f;
    c.mSpinStart = 2;
    c.mSpinEnd = 4;
    c.mSpinVar = 0.25f;
    const float start[4] = {0.9f, 1.0f, 0.5f, 0.25f}, end[4] = {0.1f, 0.0f, 1.0f, 0.75f};
    for (int j = 0; j < 4; ++j) {
        c.mColorStart[j] = start[j];
        c.mColorEnd[j] = end[j];
    }
    c.mColorVar = 0.3f;
    c.mAlphaVar = 0.6f;
    c.mBornWidth = 10;
    c.mBornHeight = 6;

    for (uint32_t seed : {1u, 99u, 123456u}) {
        SCOPED_TRACE(seed);
        SeedRandom(seed);
        ParticleEmitter e(&c, 0.0f);
        e.StartAt(50, 60);
        e.Move(70, 65, false);  // a moving emitter spreads particles along its path
        e.Step(0.01f);
        ASSERT_EQ(e.GetParticleCount(), 1);
        const Particle& p = e.mParticles[0];

        SeedRandom(seed);
        const float prevX = 50 + RandomFloat(-5, 5);
        const float prevY = 60 + RandomFloat(-3, 3);
        const float life = RandomFloat(0.5f, 1.5f);
        const float along = RandomFloat(0, 1);
        float x = 50 + (70 - 50) * along, y = 60 + (65 - 60) * along;
        x += RandomFloat(-2, 2);
        y += RandomFloat(-2, 2);
        x += RandomFloat(-5, 5);
        y += RandomFloat(-3, 3);
        const float angle = RandomFloat(0, 0.6f) + 0.4f - kHalfPi - 0.3f;
        const float speed = RandomFloat(1, 3);
        EXPECT_EQ(p.mLife, life);
        EXPECT_EQ(p.mAge, 0.0f);
        EXPECT_EQ(p.mX, x);
        EXPECT_EQ(p.mY, y);
        EXPECT_EQ(p.mVelX, std::cos(angle) * speed);
        EXPECT_EQ(p.mVelY, std::sin(angle) * speed);
        EXPECT_EQ(p.mGravity, RandomFloat(2, 4));
        EXPECT_EQ(p.mRadialAcc, RandomFloat(-1, 1));
        EXPECT_EQ(p.mTanAcc, RandomFloat(5, 6));
        const float size = RandomFloat(1, 1 + (0.2f - 1) * 0.5f);
        EXPECT_EQ(p.mSize, size);
        EXPECT_EQ(p.mSizeDelta, (0.2f - size) / life);
        const float spin = RandomFloat(2, 2 + (4 - 2) * 0.25f);
        EXPECT_EQ(p.mSpin, spin);
        EXPECT_EQ(p.mSpinDelta, (4 - spin) / life);
        for (int j : {1, 2, 3, 0}) {
            const float v = RandomFloat(start[j], start[j] + (end[j] - start[j]) * (j ? 0.3f : 0.6f));
            EXPECT_EQ(p.mColor[j], v) << j;
            EXPECT_EQ(p.mColorDelta[j], (end[j] - v) / life) << j;
        }
        EXPECT_EQ(p.mWavePhase, RandomSign() > 0 ? 0.0f : 3.1415927f);
        EXPECT_EQ(p.mAlphaPhase, 0.0f);
        EXPECT_EQ(e.mPrevX, 70.0f);
        EXPECT_EQ(e.mPrevY, 65.0f);
        (void)prevX;
        (void)prevY;
    }
}

// Direction 0 is straight up and grows clockwise; "relative" turns it to point away from the
// emitter's movement, a trail.
TEST(ParticleEmitter, DirectionAndRelativeTrail)
{
    struct Case {
        float direction;
        bool relative;
        float moveX, moveY;
        float vx, vy;
    };
    const Case cases[] = {
        {0, false, 0, 0, 0, -2},         {kHalfPi, false, 0, 0, 2, 0},   {0, true, 10, 0, -2, 0},
        {0, true, 0, 10, 0, -2},         {0, true, -10, 0, 2, 0},        {kHalfPi, true, 10, 0, 0, -2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.direction << " " << k.relative << " " << k.moveX << "," << k.moveY);
        ParticleConfig c = LongLived(4, -1);
        c.mDirection = k.direction;
        c.mRelative = k.relative;
        c.mSpeedMin = c.mSpeedMax = 2;
        auto e = Started(c);
        e->Move(100 + k.moveX, 100 + k.moveY, false);
        e->Step(0.25f);
        ASSERT_EQ(e->GetParticleCount(), 1);
        EXPECT_NEAR(e->mParticles[0].mVelX, k.vx, 1e-5);
        EXPECT_NEAR(e->mParticles[0].mVelY, k.vy, 1e-5);
    }
}

// After its first step a resting emitter spreads new particles by the 2-pixel jitter and the born
// rectangle only; its first step spreads them along the path from a random point of that rectangle.
TEST(ParticleEmitter, RestingEmitterSpreadsByJitterAndBornRectangle)
{
    SeedRandom(3);
    ParticleConfig c = LongLived(2000, -1);
    c.mBornWidth = 20;
    c.mBornHeight = 8;
    auto e = Started(c);
    EXPECT_LE(std::fabs(e->mPrevX - 100), 10.0f);
    EXPECT_LE(std::fabs(e->mPrevY - 100), 4.0f);
    e->Step(0.1f);
    e->mParticleCount = 0;
    e->Step(0.1f);
    ASSERT_EQ(e->GetParticleCount(), 200);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 0; i < 200; ++i) {
        minX = std::min(minX, e->mParticles[i].mX);
        maxX = std::max(maxX, e->mParticles[i].mX);
        minY = std::min(minY, e->mParticles[i].mY);
        maxY = std::max(maxY, e->mParticles[i].mY);
    }
    EXPECT_GE(minX, 100 - 12.0f);
    EXPECT_LE(maxX, 100 + 12.0f);
    EXPECT_GE(minY, 100 - 6.0f);
    EXPECT_LE(maxY, 100 + 6.0f);
    EXPECT_GT(maxX - minX, 16.0f);  // the rectangle is used, not just the jitter
}

TEST(ParticleEmitter, MoveShiftsParticlesOrRemembersThePath)
{
    ParticleConfig c = LongLived(8, -1);
    auto e = Started(c);
    e->Step(0.5f);
    ASSERT_EQ(e->GetParticleCount(), 4);
    const float x0 = e->mParticles[2].mX, y0 = e->mParticles[2].mY;
    e->Move(130, 90, true);
    EXPECT_EQ(e->mParticles[2].mX, x0 + 30);
    EXPECT_EQ(e->mParticles[2].mY, y0 - 10);
    EXPECT_EQ(e->mPrevX, 130.0f);
    EXPECT_EQ(e->mPrevY, 90.0f);
    e->Move(140, 95, false);
    EXPECT_EQ(e->mPrevX, 130.0f);
    EXPECT_EQ(e->mPrevY, 90.0f);
    EXPECT_EQ(e->mParticles[2].mX, x0 + 30);
    EXPECT_EQ(e->mX, 140.0f);
    EXPECT_EQ(e->mY, 95.0f);

    e->Stop(false);
    EXPECT_EQ(e->GetParticleCount(), 4);  // live particles go on
    e->Move(10, 20, false);
    EXPECT_EQ(e->mPrevX, 10.0f);  // born rectangle of 0 x 0
    EXPECT_EQ(e->mPrevY, 20.0f);
    e->Step(0.5f);
    EXPECT_EQ(e->GetParticleCount(), 4);  // a stopped emitter emits nothing
    e->Stop(true);
    EXPECT_EQ(e->GetParticleCount(), 0);
}

// A dead particle is replaced by the last one, which is aged in the same step.
TEST(ParticleEmitter, DeadParticlesAreReplacedByTheLast)
{
    ParticleConfig c;
    ParticleEmitter e(&c, 0.0f);
    const float lives[4] = {0.5f, 10, 0.6f, 10};
    const float ages[4] = {0.4f, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        e.mParticles[i] = Particle{};
        e.mParticles[i].mLife = lives[i];
        e.mParticles[i].mAge = ages[i];
        e.mParticles[i].mX = float(i);
    }
    e.mParticleCount = 4;
    e.Step(0.125f);  // 0 dies, 3 moves in and ages
    ASSERT_EQ(e.GetParticleCount(), 3);
    EXPECT_EQ(e.mParticles[0].mAge, 1.125f);
    EXPECT_EQ(e.mParticles[1].mAge, 0.125f);
    EXPECT_EQ(e.mParticles[2].mAge, 0.125f);
    e.Step(0.5f);  // 2 dies at exactly its life
    ASSERT_EQ(e.GetParticleCount(), 2);
    e.mParticles[1].mLife = 0.5f;
    e.mParticles[0].mLife = 0.5f;
    e.Step(0.25f);  // both: the first, then the one moved into its place
    EXPECT_EQ(e.GetParticleCount(), 0);
}

struct Reference {
    float x, y, vx, vy;
};

// One step of the motion formulas, written out plainly.
Reference Move(Reference p, float ex, float ey, float radial, float tangential, float gravity, float dt)
{
    const float dx = p.x - ex, dy = p.y - ey;
    const float k = FastInvSqrt(dx * dx + dy * dy);
    const float ux = dx * k, uy = dy * k;
    p.vx += (ux * radial - uy * tangential) * dt;
    p.vy += (uy * radial + ux * tangential) * dt;
    p.vy += gravity * dt;
    p.x += p.vx;
    p.y += p.vy;
    return p;
}

TEST(ParticleEmitter, MotionFollowsTheFormulas)
{
    struct Case {
        float x, y, vx, vy, radial, tangential, gravity;
    };
    const Case cases[] = {
        {110, 100, 0, 0, 4, 0, 0},   {100, 80, 1, 0, 0, 3, 0},    {90, 95, 0.5f, -1, -2, 1, 2},
        {100, 100, 0, 0, 50, 50, 1}, {130, 140, 0, 0, 0, 0, 9.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y << " r " << k.radial << " t " << k.tangential);
        ParticleConfig c;
        c.mLifetime = -1;
        auto e = Started(c);
        Particle& p = e->mParticles[0];
        p = Particle{};
        p.mX = k.x;
        p.mY = k.y;
        p.mVelX = k.vx;
        p.mVelY = k.vy;
        p.mRadialAcc = k.radial;
        p.mTanAcc = k.tangential;
        p.mGravity = k.gravity;
        p.mLife = 100;
        e->mParticleCount = 1;
        Reference r{k.x, k.y, k.vx, k.vy};
        for (int step = 0; step < 20; ++step) {
            const float dt = 0.01f * float(step % 3 + 1);
            e->Step(dt);
            r = Move(r, 100, 100, k.radial, k.tangential, k.gravity, dt);
            ASSERT_EQ(p.mX, r.x) << step;
            ASSERT_EQ(p.mY, r.y) << step;
            ASSERT_EQ(p.mVelX, r.vx) << step;
            ASSERT_EQ(p.mVelY, r.vy) << step;
        }
    }
    // On the emitter itself there is no radial or tangential push; the position grows by the
    // velocity once per step whatever the step's length.
    ParticleConfig c;
    auto e = Started(c);
    Particle& p = e->mParticles[0];
    p = Particle{};
    p.mX = p.mY = 100;
    p.mRadialAcc = p.mTanAcc = 1000;
    p.mVelX = 2;
    p.mLife = 100;
    e->mParticleCount = 1;
    e->Step(0.5f);
    EXPECT_EQ(p.mX, 102.0f);
    EXPECT_EQ(p.mY, 100.0f);
    EXPECT_EQ(p.mVelY, 0.0f);
}

// Spin, size and colour change by their rates; the wave phase grows only with a wave speed; alpha
// oscillates round its start when it repeats.
TEST(ParticleEmitter, ChangesWavesAndAlphaRepeat)
{
    ParticleConfig c;
    c.mLifetime = -1;
    c.mColorStart[0] = 0.5f;
    auto e = Started(c);
    Particle& p = e->mParticles[0];
    p = Particle{};
    p.mLife = 100;
    p.mSpin = 1;
    p.mSpinDelta = 2;
    p.mSize = 1;
    p.mSizeDelta = -0.5f;
    const float color[4] = {0.9f, 0.1f, 0.2f, 0.3f}, delta[4] = {-0.4f, 0.5f, -0.25f, 1};
    for (int j = 0; j < 4; ++j) {
        p.mColor[j] = color[j];
        p.mColorDelta[j] = delta[j];
    }
    p.mWavePhase = 1;
    e->mParticleCount = 1;
    e->Step(0.25f);
    EXPECT_EQ(p.mSpin, 1.5f);
    EXPECT_EQ(p.mSize, 0.875f);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(p.mColor[j], color[j] + delta[j] * 0.25f) << j;
    EXPECT_EQ(p.mWavePhase, 1.0f);
    EXPECT_EQ(p.mAlphaPhase, 0.0f);

    e->mConfig.mWaveSpeed = 4;
    e->mConfig.mAlphaRepeat = 0.2f;
    float phase = 0;
    for (int step = 0; step < 5; ++step) {
        e->Step(0.25f);
        phase += 0.25f * 0.2f * 50.0f;
        EXPECT_EQ(p.mWavePhase, 1.0f + 1.0f * float(step + 1));
        EXPECT_EQ(p.mAlphaPhase, phase);
        EXPECT_EQ(p.mColor[0], 0.5f + -0.4f / 2 - std::cos(phase) * -0.4f / 2);
    }
}

}  // namespace
