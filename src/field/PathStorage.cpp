/*
 * Keeps the chain of bricks being drawn and decides how it starts, grows, shrinks and is shown.
 * TryExtendTo steers the changes: a brick already in the chain cuts it back, a joinable neighbour
 * is appended, and a joinable brick further off is handed to AppendPathTo, which fills the gap
 * with a straight line or a shortest path. That search compares the region labels in Solver, so
 * Solver::Analyse has to have run on the present field for them to mean anything. CanAppend holds
 * the matching rule that both the direct step and the path search obey. Drawing reads the same
 * chain, with frame and sway advanced separately by AnimateTick.
 */
#include "field/PathStorage.h"

#include <cmath>
#include <cstdlib>

#include "field/ArrowHelper.h"

#include "field/FieldBase.h"
#include "field/PathGraph.h"
#include "field/Solver.h"
#include "graphics/Graphics.h"

namespace {
// Owned here: created by the first GetInstance and set back to null by the destructor.
PathStorage* gPathStorage = nullptr;

// Stands for "no path" in the distance table. It exceeds the cost of a path of weight-1 edges
// across the field, and adding an edge to it still fits in 32 bits.
constexpr int32_t kUnreached = 100000000;

int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

// Both the kind and the flag are needed; a plus brick without the wildcard flag gets no special
// treatment in CanAppend.
bool IsPlus(const BrickBase* brick) { return brick->GetKind() == kBrickPlus && brick->HasFlag(kBrickFlagWildcard); }
}  // namespace

PathStorage* PathStorage::GetInstance()
{
    if (!gPathStorage)
        gPathStorage = new PathStorage();
    return gPathStorage;
}

void PathStorage::DeleteInstance()
{
    delete gPathStorage;
}

// Clearing the global here rather than in DeleteInstance means a later GetInstance builds a new
// chain instead of returning a dangling pointer, whichever way the object was deleted.
PathStorage::~PathStorage()
{
    if (gPathStorage == this)
        gPathStorage = nullptr;
}

bool PathStorage::IsLast(int32_t col, int32_t row) const
{
    return !mChain.empty() && mChain.back().col == col && mChain.back().row == row;
}

bool PathStorage::Contains(int32_t col, int32_t row) const
{
    for (const BrickPosition& e : mChain)
        if (e.col == col && e.row == row)
            return true;
    return false;
}

// Compares the brick object itself, whereas Contains compares the cell recorded when it was
// appended.
bool PathStorage::ContainsBrick(const BrickBase* brick) const
{
    for (const BrickPosition& e : mChain)
        if (e.brick == brick)
            return true;
    return false;
}

// Walks from the newest brick to the oldest and lets the first one that belongs to a category
// decide. Bricks of no category are passed over, so the result is None just when no brick in the
// chain has one.
ChainCategory PathStorage::GetCategory() const
{
    for (auto it = mChain.rbegin(); it != mChain.rend(); ++it) {
        const int kind = it->brick->GetKind();
        if (IsGoldKind(kind))
            return ChainCategory_Gold;
        if (IsFoodKind(kind))
            return ChainCategory_Food;
        if (IsSuppliesKind(kind))
            return ChainCategory_Supplies;
        if (IsBonusKind(kind))
            return ChainCategory_Bonus;
    }
    return ChainCategory_None;
}

// Looks at the first two elements alone, so later turns do not change the answer. Rows grow
// downwards: a chain that starts (3,2), (3,1) gives Up.
ChainDirection PathStorage::GetDirection() const
{
    if (mChain.size() < 2)
        return ChainDirection_None;
    const BrickPosition& a = mChain[0];
    const BrickPosition& b = mChain[1];
    if (a.row == b.row) {
        if (b.col < a.col)
            return ChainDirection_Left;
        if (b.col > a.col)
            return ChainDirection_Right;
    } else if (a.col == b.col) {
        if (b.row < a.row)
            return ChainDirection_Up;
        if (b.row > a.row)
            return ChainDirection_Down;
    }
    return ChainDirection_None;
}

bool PathStorage::Next(int32_t* col, int32_t* row)
{
    // The cursor may lie past the end after CutAfter has shortened the chain, hence the >= test.
    // It stays put at the end until Rewind or Clear, and either output pointer may be null.
    if (mCursor >= mChain.size())
        return false;
    if (col)
        *col = mChain[mCursor].col;
    if (row)
        *row = mChain[mCursor].row;
    ++mCursor;
    return true;
}

void PathStorage::Clear()
{
    // Swapping with a temporary gives the memory back, which clear() would not do.
    std::vector<BrickPosition>().swap(mChain);
    mCursor = 0;
    mArrowTicks = 0;
    mArrowFrame = 0;
    mArrowPhase = 0.0f;
}

void PathStorage::Append(BrickBase* brick, int32_t col, int32_t row)
{
    mChain.emplace_back(brick, col, row);
}

// Tells whether a brick matches the chain by kind; adjacency and cell state are the caller's
// concern. An empty chain accepts any brick that is not of the empty kind.
bool PathStorage::CanAppend(const BrickBase* brick) const
{
    const BrickKind kind = brick->GetKind();
    if (kind == kBrickEmpty)
        return false;
    if (!mChain.empty()) {
        const BrickBase* last = mChain.back().brick;
        // The cheap cases: same kind as the last brick, a wildcard candidate, or a plus at the
        // end, after which the kind may change freely.
        if (last->GetKind() == kind || brick->HasFlag(kBrickFlagWildcard) || IsPlus(last))
            return true;
    }
    // Looks back past wildcards for the kind now being collected and stops at a plus, since bricks
    // before it belong to an earlier kind. For A, plus, B a new A is refused: the walk ends at the
    // plus with one wildcard counted against three elements. A chain made up of wildcards alone
    // still takes any kind.
    size_t wildcards = 0;
    for (auto it = mChain.rbegin(); it != mChain.rend(); ++it) {
        if (it->brick->HasFlag(kBrickFlagWildcard))
            ++wildcards;
        if (IsPlus(it->brick))
            break;
        if (it->brick->GetKind() == kind)
            return true;
    }
    return wildcards == mChain.size();
}

// Returns whether the brick is in the chain, and with cut set drops everything after it. In a
// chain of five, the third brick leaves three elements; the first would leave one, and a chain
// that short is cleared completely, arrow animation included.
bool PathStorage::CutAfter(const BrickBase* brick, bool cut)
{
    size_t index = 0;
    while (index < mChain.size() && mChain[index].brick != brick)
        ++index;
    if (index == mChain.size())
        return false;
    if (cut) {
        mChain.resize(index + 1);
        if (mChain.size() < 2)
            Clear();
    }
    return true;
}

int32_t PathStorage::TryExtendTo(const FieldBase& field, int32_t col, int32_t row, BrickBase* brick)
{
    if (brick->GetKind() == kBrickEmpty)
        return 0;
    if (mChain.empty()) {
        Append(brick, col, row);
        return 1;
    }
    // This has to come before CanAppend, because a brick already in the chain usually matches its
    // kind and would otherwise be appended a second time.
    if (CutAfter(brick, true))
        return 0;
    if (!CanAppend(brick))
        return -1;
    const BrickPosition& last = mChain.back();
    // Exactly one step along a row or column; diagonal neighbours fall through to the path search.
    if ((col == last.col && std::abs(row - last.row) == 1) || (row == last.row && std::abs(col - last.col) == 1)) {
        Append(brick, col, row);
        return 1;
    }
    return AppendPathTo(field, col, row, brick) ? 1 : 0;
}

// A cell the chain may pass through: a joinable brick that is not busy and not yet in the chain.
bool PathStorage::IsJoinableStep(const FieldBase& field, int32_t col, int32_t row) const
{
    const BrickBase* brick = field.GetBrick(col, row);
    return brick->GetKind() != kBrickEmpty && !field.IsCellBusy(col, row) && CanAppend(brick) && !ContainsBrick(brick);
}

// Joins a distant brick to the end of the chain. The bricks in between are gathered in a local
// path and inserted together, so a failed attempt leaves the chain as it was. The chain must not
// be empty.
bool PathStorage::AppendPathTo(const FieldBase& field, int32_t col, int32_t row, BrickBase* brick)
{
    const int32_t lc = mChain.back().col;
    const int32_t lr = mChain.back().row;
    std::vector<BrickPosition> path;

    // A straight line is tried first. From column 2 to column 5 in one row it checks columns 3 and
    // 4, then adds the target. One unsuitable cell drops the line, and the partial path is emptied
    // because the search below reuses it.
    if (col == lc || row == lr) {
        const int32_t dx = Sign(col - lc);
        const int32_t dy = Sign(row - lr);
        bool clear = true;
        for (int32_t c = lc + dx, r = lr + dy; c != col || r != row; c += dx, r += dy) {
            if (!IsJoinableStep(field, c, r)) {
                clear = false;
                break;
            }
            path.emplace_back(field.GetBrick(c, r), c, r);
        }
        if (clear) {
            path.emplace_back(brick, col, row);
            mChain.insert(mChain.end(), path.begin(), path.end());
            return true;
        }
        path.clear();
    }

    // Different labels mean different groups, so the costlier search is skipped.
    const Solver* solver = Solver::GetInstance();
    const int32_t s = lr * kFieldWidth + lc;
    const int32_t t = row * kFieldWidth + col;
    const uint8_t label = solver->GetRegion(lc, lr);
    if (label != solver->GetRegion(col, row))
        return false;

    PathGraph graph(kFieldSlots);
    auto addEdge = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        // Without this test x2 == kFieldWidth would be numbered as column 0 of the next row,
        // joining cells that do not touch.
        if (x2 < 0 || x2 >= kFieldWidth || y2 < 0 || y2 >= kFieldHeight)
            return;
        if (field.IsCellBusy(x1, y1) || field.IsCellBusy(x2, y2))
            return;
        // Bricks of the present chain are barred as destinations, so the path cannot cross it.
        // CanAppend judges against the chain as it stands, not against bricks picked earlier on
        // the new path.
        const BrickBase* far = field.GetBrick(x2, y2);
        if (ContainsBrick(far) || !CanAppend(far))
            return;
        graph.AddEdge(y1 * kFieldWidth + x1, y2 * kFieldWidth + x2, 1);
    };
    for (int32_t x = 0; x < kFieldWidth; ++x) {
        for (int32_t y = 0; y < kFieldHeight; ++y) {
            if (solver->GetRegion(x, y) != label)
                continue;
            const BrickBase* here = field.GetBrick(x, y);
            // The start cell is in the chain too, but needs its outgoing edges or the search could
            // not leave it.
            if (y * kFieldWidth + x != s && ContainsBrick(here))
                continue;
            if (!CanAppend(here))
                continue;
            addEdge(x, y, x + 1, y);
            addEdge(x, y, x - 1, y);
            addEdge(x, y, x, y + 1);
            addEdge(x, y, x, y - 1);
        }
    }

    HeapD<RadixHeap> desc;
    DijkstraSearch search(kFieldSlots, desc);
    search.SetGraph(&graph);
    int32_t dist[kFieldSlots];
    int32_t pred[kFieldSlots];
    // Run expects these starting values from its caller: everything unreached and each node its
    // own predecessor.
    for (int32_t i = 0; i < kFieldSlots; ++i) {
        dist[i] = kUnreached;
        pred[i] = i;
    }
    search.Run(dist, pred, s);
    if (dist[t] >= kUnreached)
        return false;
    // Predecessors lead backwards from the target, so each cell goes in at the front to restore
    // drawing order. The start is left out because it already ends the chain; the target follows
    // after the loop.
    for (int32_t node = pred[t]; node != s; node = pred[node]) {
        const int32_t c = node % kFieldWidth;
        const int32_t r = node / kFieldWidth;
        path.insert(path.begin(), BrickPosition(field.GetBrick(c, r), c, r));
    }
    path.emplace_back(brick, col, row);
    mChain.insert(mChain.end(), path.begin(), path.end());
    return true;
}

void PathStorage::AnimateTick()
{
    const ArrowHelper* arrows = ArrowHelper::GetInstance();
    // A delay of at least 1 keeps the modulo below from dividing by zero. With a delay of 3 and 8
    // frames, the frame advances on ticks 3, 6, 9 and wraps from 7 to 0.
    const int32_t delay = arrows->GetFrameDelay() > 0 ? arrows->GetFrameDelay() : 1;
    const int32_t frames = arrows->GetFrameCount();
    ++mArrowTicks;
    if (mArrowTicks % delay == 0 && frames > 0)
        mArrowFrame = (mArrowFrame + 1) % frames;
    mArrowPhase += 0.1f;
}

void PathStorage::DrawArrows(Vrim::Graphics& g)
{
    const ArrowHelper* arrows = ArrowHelper::GetInstance();
    const int32_t frames = arrows->GetFrameCount();
    if (mChain.size() < 2 || frames <= 0)
        return;
    const BrickPosition* p = &mChain[0];
    for (size_t index = 1; index < mChain.size(); ++index) {
        const BrickPosition& e = mChain[index];
        const float i = static_cast<float>(index - 1);
        // Each link runs two frames ahead of the one before: with mArrowFrame 5, the fourth link
        // of an 8-frame strip shows (5 + 6) % 8 = 3.
        const int32_t frame = (mArrowFrame + 2 * static_cast<int32_t>(index - 1)) % frames;
        // Saving the state per link keeps one arrow's sway, at most 3 units either way, from
        // adding to the next one's.
        g.PushState();
        if (e.row == p->row && e.col > p->col) {
            g.TranslateFloat(std::sin(i * 0.5f + mArrowPhase) * 3.0f, 0.0f);
            arrows->DrawRight(g, p->col, p->row, frame);
        } else if (e.row == p->row && e.col < p->col) {
            g.TranslateFloat(std::sin(mArrowPhase - i * 0.5f) * 3.0f, 0.0f);
            arrows->DrawLeft(g, p->col, p->row, frame);
        } else if (e.col == p->col && e.row < p->row) {
            g.TranslateFloat(0.0f, std::sin(mArrowPhase - i * 0.5f) * 3.0f);
            arrows->DrawUp(g, p->col, p->row, frame);
        } else if (e.col == p->col && e.row > p->row) {
            g.TranslateFloat(0.0f, std::sin(i * 0.5f + mArrowPhase) * 3.0f);
            arrows->DrawDown(g, p->col, p->row, frame);
        }
        g.PopState();
        p = &e;
    }
}
