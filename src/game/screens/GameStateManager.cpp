/*
 * Switches between states by calling Leave on the top of the stack before Enter on its successor.
 * ChangeState replaces the top, PushState covers it if its Suspend agrees, and PopState removes it
 * and resumes the one below. Leave may call back into the manager, so the top is compared again
 * before it is popped.
 */
#include "game/screens/GameStateManager.h"

#include <utility>

#include "game/Callback.h"

GameState::~GameState()
{
    // A callback still waiting here is dropped without being run.
    delete mPendingCallback;
}

GameState* GameState::GetStateByName(std::string name)
{
    return mStateManager ? mStateManager->FindState(std::move(name)) : nullptr;
}

GameStateManager::~GameStateManager()
{
    while (!mStack.empty()) {
        GameState* top = mStack.back();
        top->Leave();
        // Leave may have changed the stack itself; pop only the state that left.
        if (!mStack.empty() && mStack.back() == top)
            mStack.pop_back();
    }
    while (!mRegistry.empty()) {
        // Each entry deletes its pointer, so a state must not be registered under two names. The
        // entry goes first, so lookups during the destructor no longer find it.
        GameState* state = mRegistry.back().mState;
        mRegistry.pop_back();
        delete state;
    }
}

void GameStateManager::RegisterState(std::string name, GameState* state)
{
    mRegistry.push_back(StateEntry{std::move(name), state});
}

GameState* GameStateManager::FindState(std::string name)
{
    for (const StateEntry& entry : mRegistry)
        if (entry.mName == name)
            return entry.mState;
    return nullptr;
}

bool GameStateManager::ChangeState(GameState* state)
{
    if (!state)
        return false;
    if (!mStack.empty()) {
        GameState* top = mStack.back();
        top->Leave();
        // A leaving screen's pending change may already have replaced it through a nested
        // ChangeState; the state entered there stays.
        if (!mStack.empty() && mStack.back() == top)
            mStack.pop_back();
    }
    mStack.push_back(state);
    // The state is already on the stack here, so its Enter may itself request a change.
    state->Enter();
    return true;
}

bool GameStateManager::PushState(GameState* state)
{
    // An empty stack has nobody to ask; otherwise a refusal leaves the stack untouched.
    if (!mStack.empty() && !mStack.back()->Suspend())
        return false;
    mStack.push_back(state);
    state->Enter();
    return true;
}

void GameStateManager::PopState()
{
    if (!mStack.empty()) {
        GameState* top = mStack.back();
        top->Leave();
        if (!mStack.empty() && mStack.back() == top)
            mStack.pop_back();
    }
    if (!mStack.empty())
        mStack.back()->Resume();
    else
        OnStackEmpty();
}

void GameStateManager::OnStackEmpty()
{
    mStackEmpty = true;
}
