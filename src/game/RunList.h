#pragma once
// The ordered, owning list behind modules and effects: each item is started once (false drops it
// unupdated), then updated every pass; -1 deletes it, -2 ends the pass so that the items after it
// wait. An item added at the end during a pass runs in that pass; one added at the head waits.
//
// Items run code that may reach the list again: a callback adds items or clears the list, or a
// modal window runs a nested main loop that updates and draws the list once more. So entries
// are never unlinked while any walk runs; an item is deleted only when no walk is inside one of
// its calls, and a nested pass skips items that an outer one is inside.
#include <cstddef>
#include <list>

template <class T>
class RunList {
public:
    static constexpr int FINISHED = -1;
    static constexpr int HOLD = -2;

    RunList() = default;
    RunList(const RunList&) = delete;
    RunList& operator=(const RunList&) = delete;
    ~RunList() { Clear(); }

    void Add(T* item, bool atFront)
    {
        if (!item)
            return;
        if (atFront)
            mEntries.push_front(Entry{item});
        else
            mEntries.push_back(Entry{item});
    }

    void RunPass()
    {
        ++mDepth;
        for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
            Entry& entry = *it;
            if (!entry.mItem || entry.mDoomed || entry.mBusy)
                continue;
            T* item = entry.mItem;
            bool keep = true;
            int result = 0;
            ++entry.mBusy;
            if (!item->mStarted) {
                keep = item->Start();
                if (keep && !entry.mDoomed)
                    item->mStarted = true;
            }
            if (keep && !entry.mDoomed)
                result = item->Update();
            if (!entry.mDoomed && (!keep || result == FINISHED))
                entry.mDoomed = true;
            const bool hold = !entry.mDoomed && result == HOLD;
            Leave(entry);
            if (hold)
                break;
        }
        EndWalk();
    }

    // Calls f on every live item in order; with startedOnly, only on started ones.
    template <class F>
    void ForEach(F&& f, bool startedOnly)
    {
        ++mDepth;
        for (Entry& entry : mEntries) {
            if (!entry.mItem || entry.mDoomed || (startedOnly && !entry.mItem->mStarted))
                continue;
            ++entry.mBusy;
            f(entry.mItem);
            Leave(entry);
        }
        EndWalk();
    }

    void Clear()
    {
        for (Entry& entry : mEntries) {
            if (!entry.mItem || entry.mDoomed)
                continue;
            entry.mDoomed = true;
            ++entry.mBusy;
            Leave(entry);
        }
        if (mDepth == 0)
            mEntries.clear();
    }

    T* First() const
    {
        for (const Entry& entry : mEntries) {
            if (entry.mItem && !entry.mDoomed)
                return entry.mItem;
        }
        return nullptr;
    }

    size_t Count() const
    {
        size_t count = 0;
        for (const Entry& entry : mEntries)
            count += entry.mItem && !entry.mDoomed;
        return count;
    }

private:
    struct Entry {
        T* mItem = nullptr;
        int mBusy = 0;
        bool mDoomed = false;
    };

    // Deletes a doomed item once no walk is inside one of its calls.
    void Leave(Entry& entry)
    {
        if (--entry.mBusy == 0 && entry.mDoomed && entry.mItem) {
            T* item = entry.mItem;
            entry.mItem = nullptr;
            delete item;
        }
    }

    void EndWalk()
    {
        if (--mDepth > 0)
            return;
        for (auto it = mEntries.begin(); it != mEntries.end();)
            it = it->mItem ? std::next(it) : mEntries.erase(it);
    }

    std::list<Entry> mEntries;
    int mDepth = 0;
};
