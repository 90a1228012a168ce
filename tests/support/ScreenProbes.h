#pragma once
// Probes of what the player would see: a screen state that logs what its manager does with it,
// the state on top of a manager's stack, and whether a widget is shown.
#include <string>
#include <vector>

#include "game/screens/GameStateManager.h"
#include "widgets/Widget.h"

// Logs "<name> enter", "<name> leave", "<name> suspend" and "<name> resume" into the log when one is
// given. A suspending probe lets another state be pushed over it.
class ProbeState : public GameState {
public:
    using Log = std::vector<std::string>;
    explicit ProbeState(Log* log = nullptr, std::string name = "probe", bool suspends = false)
        : mLog(log), mName(std::move(name)), mSuspends(suspends)
    {
    }
    void Enter() override { Note("enter"); }
    void Leave() override { Note("leave"); }
    bool Suspend() override
    {
        Note("suspend");
        return mSuspends;
    }
    void Resume() override { Note("resume"); }

    Log* mLog;
    std::string mName;
    bool mSuspends;

protected:
    void Note(const std::string& event)
    {
        if (mLog)
            mLog->push_back(mName + " " + event);
    }
};

// The state on top of the manager's stack; null when the stack is empty.
inline GameState* TopState(const GameStateManager& states)
{
    return states.mStack.empty() ? nullptr : states.mStack.back();
}

// In a widget manager and visible.
inline bool Shown(const Vrim::Widget* widget)
{
    return widget != nullptr && widget->mManager != nullptr && widget->mVisible;
}
