// Particle managers and the global particle object: ownership and removal of emitters, the limit
// of 250, spawning by name, the global effects, the circling emitter and the stage burst.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/VrimAppBase.h"
#include "game/GameRandom.h"
#include "game/particles/GlobalParticles.h"
#include "game/particles/RoundFly.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

namespace {

// A fixed life, with minimum equal to maximum, makes every particle die on the same step, so the
// tests can count passes exactly. Lifetime -3 makes the emission count a single burst in the first
// step.
ParticleConfig Burst(int emission, float life)
{
    ParticleConfig c;
    c.mEmission = emission;
    c.mLifetime = -3;
    c.mParticleLifeMin = c.mParticleLifeMax = life;
    return c;
}

// Lifetime -1 turns the emission count into a rate per second: 4 over a step of 0.25 seconds gives
// one particle.
ParticleConfig Endless(int emission, float life)
{
    ParticleConfig c = Burst(emission, life);
    c.mLifetime = -1;
    return c;
}

// A burst emits once; the manager drops the emitter in the pass where its last particle dies.
TEST(ParticleManager, BurstIsDeletedWhenItsLastParticleDies)
{
    ParticleManager manager(0.0f);
    const ParticleConfig c = Burst(30, 1.0f);
    ParticleEmitter* e = manager.Spawn(&c, 10, 20);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->mX, 10.0f);
    EXPECT_EQ(e->mY, 20.0f);
    // At fps 0, 25 ticks are one step of 0.25 seconds. The burst is born at age 0 in this step, so
    // four more passes are needed to reach a life of 1.0.
    manager.UpdatePartial(25);
    EXPECT_EQ(e->GetParticleCount(), 30);
    EXPECT_TRUE(e->IsStopped());
    // The ages after these passes are 0.25, 0.5 and 0.75, all still short of the life.
    for (int i = 0; i < 3; ++i) {
        manager.UpdatePartial(25);
        ASSERT_TRUE(manager.HasEmitters());
        EXPECT_EQ(e->GetParticleCount(), 30);
    }
    manager.UpdatePartial(25);  // age 1.0 reaches the life
    // The emitter is gone by now, so e must not be read any more; the checks go through the
    // manager.
    EXPECT_FALSE(manager.HasEmitters());
    EXPECT_EQ(manager.mEmitterCount, 0);
}

// An endless emitter never stops by itself; stopping lets its particles finish first.
TEST(ParticleManager, EndlessRunsUntilStoppedThenFinishes)
{
    ParticleManager manager(0.0f);
    const ParticleConfig c = Endless(4, 0.75f);
    ParticleEmitter* e = manager.Spawn(&c, 0, 0);
    for (int i = 0; i < 200; ++i)
        manager.UpdatePartial(25);
    ASSERT_TRUE(manager.HasEmitters());
    EXPECT_FALSE(e->IsStopped());
    // After any pass the ages present are 0, 0.25 and 0.5; the particle reaching 0.75 dies in the
    // pass that adds a new one.
    EXPECT_EQ(e->GetParticleCount(), 3);  // one a step, each living three steps
    // With false the three particles stay and age without replacement: two are left after the next
    // pass, one after the second, and the third empties the emitter so that it is dropped.
    manager.StopAll(false);
    manager.UpdatePartial(25);
    manager.UpdatePartial(25);
    ASSERT_TRUE(manager.HasEmitters());
    EXPECT_EQ(e->GetParticleCount(), 1);
    manager.UpdatePartial(25);
    EXPECT_FALSE(manager.HasEmitters());

    ParticleEmitter* again = manager.Spawn(&c, 0, 0);
    manager.UpdatePartial(25);
    // With true the particles go at once, but the emitter stays in the manager until a pass finds
    // it stopped and empty. StartAll therefore has to come before the next update for again to
    // survive.
    manager.StopAll(true);
    EXPECT_EQ(again->GetParticleCount(), 0);
    manager.StartAll();
    manager.UpdatePartial(25);
    EXPECT_TRUE(manager.HasEmitters());
    EXPECT_GT(again->GetParticleCount(), 0);
}

// The emitter moved into a removed one's slot is updated in the same pass.
TEST(ParticleManager, MovedEmitterIsUpdatedInTheSamePass)
{
    ParticleManager manager(0.0f);
    // The offsets are set before spawning because a new emitter is expected to carry them straight
    // away, before any update.
    manager.mDrawOffsetX = 3;
    manager.mDrawOffsetY = -4;
    const ParticleConfig dead;  // lifetime 0: stops at its first step without emitting
    const ParticleConfig live = Endless(20, 10);
    manager.Spawn(&dead, 0, 0);
    manager.Spawn(&dead, 0, 0);
    ParticleEmitter* last = manager.Spawn(&live, 0, 0);
    EXPECT_EQ(last->mDrawOffsetX, 3.0f);
    EXPECT_EQ(last->mDrawOffsetY, -4.0f);
    manager.UpdatePartial(25);
    ASSERT_EQ(manager.mEmitterCount, 1);
    EXPECT_EQ(manager.mEmitters[0], last);
    // The rate of 20 over 0.25 seconds gives 5. A skipped emitter would show 0 and one updated
    // twice 10.
    EXPECT_EQ(last->GetParticleCount(), 5);  // one step, not zero or two
}

// At the limit Spawn returns null and leaves the emitters already held in place, so callers must
// be ready for a null result.
TEST(ParticleManager, RefusesTheEmitterAfterTwoHundredFifty)
{
    ParticleManager manager(0.0f);
    const ParticleConfig c = Endless(1, 1);
    for (int i = 0; i < 250; ++i)
        ASSERT_NE(manager.Spawn(&c, float(i), 0), nullptr);
    EXPECT_EQ(manager.Spawn(&c, 999, 0), nullptr);
    EXPECT_EQ(manager.mEmitterCount, 250);
    EXPECT_EQ(manager.mEmitters[249]->mX, 249.0f);
}

// Manager fps reaches its emitters as their step length.
TEST(ParticleManager, FpsGivesTheStep)
{
    ParticleManager manager(2.0f);
    const ParticleConfig c = Endless(1, 1);
    // The step is 1 / fps, here 1 / 2.
    EXPECT_EQ(manager.Spawn(&c, 0, 0)->mStep, 0.5f);
}

// A small application for the window size, and a data folder with configuration files.
class GlobalParticlesTest : public ::testing::Test {
protected:
    class App : public Vrim::VrimAppBase {
    public:
        App()
        {
            mWidth = 640;
            mHeight = 400;
        }
    };

    void SetUp() override
    {
        // The process id and test name keep tests running in parallel from writing to, or
        // deleting, each other's folder.
        mFolder = std::filesystem::temp_directory_path() /
                  ("kelvarra-particles-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(mFolder / "properties" / "particles");
        mOld = std::filesystem::current_path();
        SeedRandom(11);
    }
    void TearDown() override
    {
        // Deleting null is harmless, which covers a test that has already deleted the object. The
        // configurations are then deleted separately, in case they exist without it.
        delete GlobalParticles::PeekInstance();
        ParticleConfigManager::DeleteInstance();
        std::filesystem::current_path(mOld);
        // The overload taking an error code does not throw, so a failed clean-up cannot fail the
        // test.
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    // Call this before Make, since the files are read when the global object is created. The
    // temporary stream closes at the end of the statement, so the file is complete on return.
    void WriteConfig(const std::string& name, const std::string& body)
    {
        std::ofstream(mFolder / "properties" / "particles" / (name + ".xml")) << "<particles>" << body << "</particles>";
    }
    // The configuration files are found relative to the current folder, so it is switched just for
    // the creation and put back at once.
    GlobalParticles* Make()
    {
        std::filesystem::current_path(mFolder);
        GlobalParticles* global = GlobalParticles::GetInstance();
        std::filesystem::current_path(mOld);
        return global;
    }

    App mApp;
    std::filesystem::path mFolder, mOld;
};

// A life of 0.25 seconds is exactly one pass of 25 ticks: one pass emits the six particles and the
// next ends them.
const char* const kBurst = "<emission value=\"6\"/><lifetime value=\"-3\"/><particle_life_min value=\"0.25\"/>"
                           "<particle_life_max value=\"0.25\"/>";

// Only the files present are known; spawning by name puts an emitter into the global manager.
TEST_F(GlobalParticlesTest, LoadsTheNamedFilesAndSpawnsByName)
{
    WriteConfig("bonus_appear", kBurst);
    WriteConfig("brick_explode", kBurst);
    WriteConfig("unlisted", kBurst);
    GlobalParticles* global = Make();
    // Three files were written but two are loaded: the loader goes by its own list of names, not
    // by what the folder holds.
    EXPECT_EQ(ParticleConfigManager::GetInstance()->mEntries.size(), 2u);
    EXPECT_EQ(SpawnParticles("unlisted", 1, 2), nullptr);
    EXPECT_EQ(SpawnParticles("fountain", 1, 2), nullptr);
    EXPECT_FALSE(global->HasEmitters());

    ParticleEmitter* e = SpawnParticles("brick_explode", 12, 34);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->mX, 12.0f);
    EXPECT_EQ(e->mY, 34.0f);
    EXPECT_EQ(e->mConfig.mEmission, 6);

    const struct {
        int index;
        float x;
    } buttons[] = {{0, 236}, {1, 320}, {2, 400}, {3, 480}, {4, 567}};
    // The gaps between the buttons are uneven (84, 80, 80 and 87), so each position is checked by
    // itself.
    for (const auto& b : buttons) {
        SpawnBonusAppearAtButton(b.index);
        ParticleEmitter* last = global->mEmitters[global->mEmitterCount - 1];
        EXPECT_EQ(last->mX, b.x) << b.index;
        EXPECT_EQ(last->mY, 560.0f) << b.index;
    }
    EXPECT_EQ(global->mEmitterCount, 6);
    // An index outside 0 to 4 is ignored and adds no emitter.
    SpawnBonusAppearAtButton(-1);
    SpawnBonusAppearAtButton(5);
    EXPECT_EQ(global->mEmitterCount, 6);

    global->UpdatePartial(25);
    global->UpdatePartial(25);
    EXPECT_FALSE(global->HasEmitters());
}

struct Recorder : gfxBase {
    Recorder(std::vector<std::string>& log, int result) : mLog(log), mResult(result) {}
    int Update() override
    {
        mLog.push_back("update");
        return mResult;
    }
    void UpdatePartial(float) override { mLog.push_back("partial"); }
    void Draw(Vrim::Graphics*) override { mLog.push_back("draw"); }
    std::vector<std::string>& mLog;
    int mResult;
};

// The global effects run in the per-tick pass, after the emitters in the fractional update and in
// drawing; deleting the object deletes the configurations too.
TEST_F(GlobalParticlesTest, GlobalEffectsAndTeardown)
{
    WriteConfig("round", kBurst);
    GlobalParticles* global = Make();
    EXPECT_FALSE(HasGlobalGfx());
    std::vector<std::string> log;
    // Nothing here deletes the recorders; the effect list owns them once they are added.
    AddGlobalGfx(new Recorder(log, 0), false);
    AddGlobalGfx(new Recorder(log, GFX_FINISHED), true);
    EXPECT_TRUE(HasGlobalGfx());
    global->Update();
    // Both are updated once, and the one reporting GFX_FINISHED is removed within the same call,
    // leaving one.
    EXPECT_EQ(log, (std::vector<std::string>{"update", "update"}));
    EXPECT_EQ(global->mEffects->Count(), 1u);
    log.clear();
    global->UpdatePartial(1);
    Vrim::MemoryImage target;
    target.Create(4, 4);
    Vrim::Graphics g(&target);
    global->Draw(&g);
    EXPECT_EQ(log, (std::vector<std::string>{"partial", "draw"}));

    delete global;
    EXPECT_EQ(GlobalParticles::PeekInstance(), nullptr);
    EXPECT_EQ(ParticleConfigManager::PeekInstance(), nullptr);
}

// One circuit takes 2 pi x 40 ticks; the emitter follows the ellipse, starting at the centre.
TEST_F(GlobalParticlesTest, RoundFlyCirclesTheEllipse)
{
    WriteConfig("round", "<emission value=\"100\"/><lifetime value=\"-1\"/><particle_life_min value=\"0.5\"/>"
                         "<particle_life_max value=\"0.5\"/>");
    Make();
    RoundFly fly(200, 100, 50, 20);
    EXPECT_FALSE(fly.mActive);
    EXPECT_TRUE(fly.mEmitter->IsStopped());
    fly.UpdatePartial(5);
    EXPECT_EQ(fly.mEmitter->GetParticleCount(), 0);  // inactive: moves, emits nothing

    fly.SetCenter(300, 150);
    fly.SetActive(true);
    EXPECT_FALSE(fly.mEmitter->IsStopped());
    // Once activated the emitter sits on the new centre, not on the ellipse; the next update puts
    // it on the curve.
    EXPECT_EQ(fly.mEmitter->mX, 300.0f);
    EXPECT_EQ(fly.mEmitter->mY, 150.0f);
    for (float t : {10.0f, 30.0f, 62.8f}) {
        fly.UpdatePartial(t);
        // The angle is kept in ticks and divided by 40 to give radians. Sine drives x and cosine
        // y, so an angle of 0 lies at 300, 170, the lowest point on the screen.
        const float a = fly.mAngle / 40.0f;
        EXPECT_EQ(fly.mEmitter->mX, 300 + std::sin(a) * 50.0f);
        EXPECT_EQ(fly.mEmitter->mY, 150 + std::cos(a) * 20.0f);
    }
    EXPECT_GT(fly.mEmitter->GetParticleCount(), 0);
    fly.SetActive(false);
    EXPECT_TRUE(fly.mEmitter->IsStopped());
    EXPECT_GT(fly.mEmitter->GetParticleCount(), 0);  // particles kept
}

TEST_F(GlobalParticlesTest, GfxRoundFlyFliesItsTurnsThenFinishes)
{
    WriteConfig("round", "<emission value=\"100\"/><lifetime value=\"-1\"/><particle_life_min value=\"0.3\"/>"
                         "<particle_life_max value=\"0.3\"/>");
    Make();
    // Start refuses 0.9 of a turn and leaves the effect inactive, while the 1.0 used below is
    // accepted.
    GfxRoundFly tooFew(0, 0, 10, 10, 0.9f);
    EXPECT_FALSE(tooFew.Start());
    EXPECT_FALSE(tooFew.mActive);

    GfxManager effects;
    auto* fly = new GfxRoundFly(100, 100, 30, 30, 1.0f);
    effects.Add(fly);
    int ticks = 0;
    bool stoppedAt = false;
    int stopTick = 0;
    // The limit of 1000 ticks ends the loop if the effect never finishes.
    while (!effects.IsEmpty() && ticks < 1000) {
        effects.Update();
        // The list deletes the effect when it finishes, so fly may be read only while the list is
        // not empty.
        if (effects.IsEmpty())
            break;
        if (!fly->mActive && !stoppedAt) {
            stoppedAt = true;
            stopTick = ticks;
        }
        effects.UpdatePartial(1);
        ++ticks;
    }
    EXPECT_TRUE(effects.IsEmpty());
    EXPECT_TRUE(stoppedAt);
    // 2 pi x 40 is about 251.3, and with one tick per update the 252nd is the first to pass it.
    EXPECT_EQ(stopTick, 252);  // the first tick past 2 pi x 40
    // A life of 0.3 seconds is 30 ticks; the tolerance allows for rounding in the summed ages.
    EXPECT_NEAR(ticks - stopTick, 30, 1);  // then its last particles fade
}

TEST_F(GlobalParticlesTest, StageCompleteBurstsAtTheWindowCentre)
{
    {
        Make();
        GfxStageComplete unknown;
        EXPECT_FALSE(unknown.Start());
        // The object must go before the next Make, or the existing one would be returned and the
        // file written below never read.
        delete GlobalParticles::PeekInstance();
    }
    WriteConfig("stage_complete", kBurst);
    Make();
    GfxStageComplete burst;
    // Update reports the end whenever the effect's own manager has no emitters, which is also true
    // before Start.
    EXPECT_EQ(burst.Update(), GFX_FINISHED);  // nothing spawned before Start
    ASSERT_TRUE(burst.Start());
    ASSERT_EQ(burst.mParticles.mEmitterCount, 1);
    // Half of the 640 x 400 window set by App.
    EXPECT_EQ(burst.mParticles.mEmitters[0]->mX, 320.0f);
    EXPECT_EQ(burst.mParticles.mEmitters[0]->mY, 200.0f);
    burst.UpdatePartial(1);
    // The emitter has already stopped after its burst, but its live particles keep the effect
    // going.
    EXPECT_EQ(burst.Update(), 0);
    EXPECT_EQ(burst.mParticles.mEmitters[0]->GetParticleCount(), 6);
    // These 25 ticks bring the particles to their life of 0.25 seconds, so the emitter is dropped
    // and the effect ends.
    burst.UpdatePartial(25);
    EXPECT_EQ(burst.Update(), GFX_FINISHED);
}

}  // namespace
