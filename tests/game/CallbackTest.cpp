// Callbacks reach the right object part with their bound arguments; singletons are made once and
// made again after deletion.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/Callback.h"
#include "game/Singleton.h"

namespace {

// As the first base of Screen this takes the front of the object, so State sits at a different
// address than Screen itself. Its 11 differs from State's 22, so a Leave run on the wrong part
// could not log "leave 22".
struct Widgetish {
    virtual ~Widgetish() = default;
    int mWidgetData = 11;
};

struct State {
    virtual ~State() = default;
    void Leave() { mLog.push_back("leave " + std::to_string(mStateData)); }
    int mStateData = 22;
    std::vector<std::string> mLog;
};

// The member function's class is the second base: the call must land on that part.
struct Screen : Widgetish, State {
    bool Change(int to)
    {
        mLog.push_back("change " + std::to_string(to));
        return true;
    }
    void Move(const std::string& what, int where) { mLog.push_back(what + " " + std::to_string(where)); }
};

TEST(Callback, InvokesOnTheBasePartWithBoundArguments)
{
    Screen screen;
    std::unique_ptr<baseCallback> leave(new CB_Callback<Screen>(&screen, &State::Leave));
    std::unique_ptr<baseCallback> change(MakeCallback(&screen, &Screen::Change, 3));
    std::string text = "brick";
    std::unique_ptr<baseCallback> move(MakeCallback(&screen, &Screen::Move, text, 7));
    text = "changed";  // bound by value

    leave->Invoke();
    change->Invoke();
    move->Invoke();
    EXPECT_EQ(screen.mLog, (std::vector<std::string>{"leave 22", "change 3", "brick 7"}));
}

TEST(Callback, CloneIsIndependentOfItsOriginal)
{
    Screen screen;
    baseCallback* first = MakeCallback(&screen, &Screen::Change, 5);
    baseCallback* second = first->Clone();
    // Both directions are tried: the original is invoked after its clone is gone, then a clone
    // after its original is gone.
    delete second;
    first->Invoke();
    std::unique_ptr<baseCallback> third(first->Clone());
    delete first;
    third->Invoke();
    EXPECT_EQ(screen.mLog, (std::vector<std::string>{"change 5", "change 5"}));
}

class Counter : public Singleton<Counter> {
public:
    Counter()
    {
        RegisterInstance(this);
        ++sMade;
    }
    // Counts constructions for the whole process and is not set back by DeleteInstance, so another
    // test making a Counter would shift the exact counts expected below.
    static inline int sMade = 0;
};

TEST(Singleton, OneInstanceUntilDeletedThenAFreshOne)
{
    EXPECT_EQ(Counter::PeekInstance(), nullptr);
    Counter* first = Counter::GetInstance();
    EXPECT_EQ(Counter::GetInstance(), first);
    EXPECT_EQ(Counter::sMade, 1);
    Counter::DeleteInstance();
    EXPECT_EQ(Counter::PeekInstance(), nullptr);
    Counter* again = Counter::GetInstance();
    EXPECT_NE(again, nullptr);
    // The count shows that a second object was made. Comparing addresses would not, because the
    // allocator may hand out the freed memory again.
    EXPECT_EQ(Counter::sMade, 2);
    Counter::DeleteInstance();
}

}  // namespace
