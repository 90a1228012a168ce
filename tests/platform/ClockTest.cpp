/*
 * Checks that time and sleep go through the installed clock, that a fake one moves by the amounts
 * slept and advanced, and that null takes it out again.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

TEST(Clock, FakeClockIsInstalledAndRestored)
{
    plat::FakeClock fake(1000);
    plat::SetClock(&fake);
    EXPECT_EQ(plat::TimeMs(), 1000u);
    plat::SleepMs(25);
    fake.Advance(5);
    EXPECT_EQ(plat::TimeMs(), 1030u);
    plat::SetClock(nullptr);
    EXPECT_NE(&plat::GetClock(), &fake);
}

TEST(Clock, SteadyClockNeverGoesBack)
{
    uint32_t a = plat::TimeMs();
    plat::SleepMs(2);
    EXPECT_GE(plat::TimeMs(), a);
}
