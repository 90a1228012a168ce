#pragma once
// Steps run one after another: each waits for its condition, then acts once. The name of the
// step that is waiting tells where a run stopped.
#include <functional>
#include <string>
#include <utility>
#include <vector>

class Steps {
public:
    void Add(const std::string& name, std::function<bool()> when, std::function<void()> action)
    {
        mSteps.push_back({name, std::move(when), std::move(action)});
    }
    // A step named by its place in the run.
    void Add(std::function<bool()> when, std::function<void()> action)
    {
        Add("step " + std::to_string(mSteps.size() + 1), std::move(when), std::move(action));
    }
    void operator()()
    {
        if (mNext < mSteps.size() && mSteps[mNext].when()) {
            ++mNext;
            mSteps[mNext - 1].action();
        }
    }
    bool Done() const { return mNext == mSteps.size(); }
    std::string Waiting() const { return Done() ? "nothing" : mSteps[mNext].name; }

    struct Step {
        std::string name;
        std::function<bool()> when;
        std::function<void()> action;
    };
    std::vector<Step> mSteps;
    size_t mNext = 0;
};
