// The state registry and stack: lookups by name, change, push over a state that allows it, pop
// with resume or the empty-stack notice, and the order of leaving and deleting at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screens/GameStateManager.h"
#include "support/ScreenProbes.h"

namespace {

using Log = std::vector<std::string>;

// Logs its deletion too.
class DeletedProbe : public ProbeState {
public:
    using ProbeState::ProbeState;
    // Runs before the ProbeState part is destroyed, so Note can still be called here. The log has
    // to outlive the manager that deletes the probe.
    ~DeletedProbe() override { Note("deleted"); }
};

class EmptyNoticeManager : public GameStateManager {
public:
    // Counts the notices on top of the base behaviour, which still runs first.
    void OnStackEmpty() override
    {
        GameStateManager::OnStackEmpty();
        mNotices += 1;
    }
    int mNotices = 0;
};

TEST(GameStateManager, RegisteredStatesAreFoundByExactName)
{
    // Declared before the manager and so destroyed after it: the states deleted with the manager
    // still write to this log.
    Log log;
    GameStateManager manager;
    auto* menu = new DeletedProbe(&log, "menu");
    auto* first = new DeletedProbe(&log, "first");
    auto* second = new DeletedProbe(&log, "second");
    manager.RegisterState("MenuScreen", menu);
    manager.RegisterState("GameScreen", first);
    manager.RegisterState("GameScreen", second);
    // The lookup made through the menu below goes by this pointer to the manager.
    menu->mStateManager = &manager;

    EXPECT_EQ(manager.FindState("MenuScreen"), menu);
    EXPECT_EQ(menu->GetStateByName("GameScreen"), first);  // the first of a name
    EXPECT_EQ(manager.FindState("menuscreen"), nullptr);
    EXPECT_EQ(manager.FindState(""), nullptr);
    // An unregistered name gives null, and a change to null is refused with the stack and the log
    // untouched.
    EXPECT_FALSE(manager.ChangeState(manager.FindState("TownScreen")));
    EXPECT_TRUE(manager.mStack.empty());
    EXPECT_TRUE(log.empty());
}

TEST(GameStateManager, ChangePushAndPopOrder)
{
    Log log;
    EmptyNoticeManager manager;
    auto* menu = new DeletedProbe(&log, "menu");
    // The last argument makes this probe accept another state on top of it, which the menu probe
    // does not.
    auto* play = new DeletedProbe(&log, "play", true);
    auto* town = new DeletedProbe(&log, "town");
    manager.RegisterState("MenuScreen", menu);
    manager.RegisterState("GameScreen", play);
    manager.RegisterState("TownScreen", town);

    EXPECT_TRUE(manager.ChangeState(menu));
    EXPECT_FALSE(manager.PushState(town));  // the menu does not allow it
    EXPECT_EQ(manager.mStack, (std::vector<GameState*>{menu}));
    // A change replaces the top state: the menu is suspended and leaves before play enters, and
    // the stack holds one state again.
    EXPECT_TRUE(manager.ChangeState(play));
    EXPECT_TRUE(manager.PushState(town));
    EXPECT_EQ(manager.mStack, (std::vector<GameState*>{play, town}));
    // Play is still below, so it is resumed and there is no notice; the next pop removes the last
    // state and brings the first one.
    manager.PopState();
    EXPECT_EQ(manager.mNotices, 0);
    manager.PopState();
    EXPECT_EQ(manager.mNotices, 1);
    EXPECT_TRUE(manager.mStackEmpty);
    manager.PopState();  // an empty stack only notices again
    EXPECT_EQ(manager.mNotices, 2);
    // The refused push leaves no trace here. A state that is popped leaves without being suspended
    // first, unlike one replaced by a change.
    EXPECT_EQ(log, (Log{"menu enter", "menu suspend", "menu leave", "play enter", "play suspend",
                        "town enter", "town leave", "play resume", "play leave"}));
}

TEST(GameStateManager, DeletionLeavesTheStackBeforeDeletingLastRegisteredFirst)
{
    // Stands outside the inner block so that the entries written while the manager is destroyed
    // can be read afterwards.
    Log log;
    {
        GameStateManager manager;
        auto* menu = new DeletedProbe(&log, "menu");
        auto* play = new DeletedProbe(&log, "play", true);
        auto* town = new DeletedProbe(&log, "town");
        manager.RegisterState("MenuScreen", menu);
        manager.RegisterState("GameScreen", play);
        manager.RegisterState("TownScreen", town);
        manager.ChangeState(play);
        manager.PushState(town);
        // Drops the entries from entering and suspending, leaving just those of the destruction.
        log.clear();
    }
    // The stack is left from the top down while all the states still exist, and only then are they
    // deleted, in reverse order of registration. The menu was never on the stack, so it is deleted
    // without leaving.
    EXPECT_EQ(log, (Log{"town leave", "play leave", "town deleted", "play deleted", "menu deleted"}));
}

} // namespace
