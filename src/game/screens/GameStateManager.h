#pragma once
// Full-screen views as states of one machine: a registry of named states, owned, and a stack of
// active ones whose top is the screen in the widget tree.
#include <string>
#include <vector>

class baseCallback;
class GameState;

// How a state reaches the manager that registered it.
class GameStateListener {
public:
    virtual ~GameStateListener() = default;
    virtual void RegisterState(std::string name, GameState* state) = 0;
    virtual GameState* FindState(std::string name) = 0;
    virtual bool ChangeState(GameState* state) = 0;
    virtual bool PushState(GameState* state) = 0;
    virtual void PopState() = 0;
    virtual void OnStackEmpty() = 0;
};

class GameState {
public:
    GameState() = default;
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;

    virtual void Enter() = 0;
    virtual void Leave() = 0;
    // True lets another state be pushed over this one.
    virtual bool Suspend() { return false; }
    virtual void Resume() {}
    virtual ~GameState();

    GameState* GetStateByName(std::string name);

    GameStateListener* mStateManager = nullptr;  // set by whoever creates the state
    bool mTransitionPending = false;
    bool mLeft = false;                        // set by the first Leave, never cleared
    baseCallback* mPendingCallback = nullptr;  // owned
};

class GameStateManager : public GameStateListener {
public:
    struct StateEntry {
        std::string mName;
        GameState* mState;
    };

    GameStateManager() = default;
    GameStateManager(const GameStateManager&) = delete;
    GameStateManager& operator=(const GameStateManager&) = delete;
    // Leaves the stacked states first, then deletes every registered one, last registered first.
    ~GameStateManager() override;

    // A name registered twice keeps both entries; lookups find the first.
    void RegisterState(std::string name, GameState* state) override;
    GameState* FindState(std::string name) override;
    bool ChangeState(GameState* state) override;
    bool PushState(GameState* state) override;
    void PopState() override;
    void OnStackEmpty() override;

    std::vector<GameState*> mStack;  // top at the end; not owned through it
    std::vector<StateEntry> mRegistry;
    bool mStackEmpty = false;
};
