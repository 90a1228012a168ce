// The state registry and stack: lookups by name, change, push over a state that allows it, pop
// with resume or the empty-stack notice, and the order of leaving and deleting at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screens/GameStateManager.h"

namespace {

using Log = std::vector<std::string>;

class ProbeState : public GameState {
public:
    ProbeState(Log& log, std::string name, bool suspends = false)
        : mLog(log), mName(std::move(name)), mSuspends(suspends) {}
    ~ProbeState() override { mLog.push_back(mName + " deleted"); }
    void Enter() override { mLog.push_back(mName + " enter"); }
    void Leave() override { mLog.push_back(mName + " leave"); }
    bool Suspend() override
    {
        mLog.push_back(mName + " suspend");
        return mSuspends;
    }
    void Resume() override { mLog.push_back(mName + " resume"); }

    Log& mLog;
    std::string mName;
    bool mSuspends;
};

class EmptyNoticeManager : public GameStateManager {
public:
    void OnStackEmpty() override
    {
        GameStateManager::OnStackEmpty();
        mNotices += 1;
    }
    int mNotices = 0;
};

TEST(GameStateManager, RegisteredStatesAreFoundByExactName)
{
    Log log;
    GameStateManager manager;
    auto* menu = new ProbeState(log, "menu");
    auto* first = new ProbeState(log, "first");
    auto* second = new ProbeState(log, "second");
    manager.RegisterState("MenuScreen", menu);
    manager.RegisterState("GameScreen", first);
    manager.RegisterState("GameScreen", second);
    menu->mStateManager = &manager;

    EXPECT_EQ(manager.FindState("MenuScreen"), menu);
    EXPECT_EQ(menu->GetStateByName("GameScreen"), first);  // the first of a name
    EXPECT_EQ(manager.FindState("menuscreen"), nullptr);
    EXPECT_EQ(manager.FindState(""), nullptr);
    EXPECT_FALSE(manager.ChangeState(manager.FindState("TownScreen")));
    EXPECT_TRUE(manager.mStack.empty());
    EXPECT_TRUE(log.empty());
}

TEST(GameStateManager, ChangePushAndPopOrder)
{
    Log log;
    EmptyNoticeManager manager;
    auto* menu = new ProbeState(log, "menu");
    auto* play = new ProbeState(log, "play", true);
    auto* town = new ProbeState(log, "town");
    manager.RegisterState("MenuScreen", menu);
    manager.RegisterState("GameScreen", play);
    manager.RegisterState("TownScreen", town);

    EXPECT_TRUE(manager.ChangeState(menu));
    EXPECT_FALSE(manager.PushState(town));  // the menu does not allow it
    EXPECT_EQ(manager.mStack, (std::vector<GameState*>{menu}));
    EXPECT_TRUE(manager.ChangeState(play));
    EXPECT_TRUE(manager.PushState(town));
    EXPECT_EQ(manager.mStack, (std::vector<GameState*>{play, town}));
    manager.PopState();
    EXPECT_EQ(manager.mNotices, 0);
    manager.PopState();
    EXPECT_EQ(manager.mNotices, 1);
    EXPECT_TRUE(manager.mStackEmpty);
    manager.PopState();  // an empty stack only notices again
    EXPECT_EQ(manager.mNotices, 2);
    EXPECT_EQ(log, (Log{"menu enter", "menu suspend", "menu leave", "play enter", "play suspend",
                        "town enter", "town leave", "play resume", "play leave"}));
}

TEST(GameStateManager, DeletionLeavesTheStackBeforeDeletingLastRegisteredFirst)
{
    Log log;
    {
        GameStateManager manager;
        auto* menu = new ProbeState(log, "menu");
        auto* play = new ProbeState(log, "play", true);
        auto* town = new ProbeState(log, "town");
        manager.RegisterState("MenuScreen", menu);
        manager.RegisterState("GameScreen", play);
        manager.RegisterState("TownScreen", town);
        manager.ChangeState(play);
        manager.PushState(town);
        log.clear();
    }
    EXPECT_EQ(log, (Log{"town leave", "play leave", "town deleted", "play deleted", "menu deleted"}));
}

} // namespace
