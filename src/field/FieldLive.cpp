/*
 * Turns pointer input into chains of bricks, pays out what they earn, and runs the tick-driven
 * rules of a level. MouseDown starts a chain in PathStorage, ExtendChainTo grows it, and MouseUp
 * explodes it, shifts the field, has Solver count the moves again and may place a plus brick. Each
 * Update is one tick and drives hints, the combo window, the no-moves countdown and the end of a
 * closing. Solver's Analyse has to follow a change to the grid, because the countdown and the plus
 * brick chance read its move count. The surrounding UI is reached through the hooks in
 * gFieldShell.
 */
#include "field/FieldLive.h"

#include "field/FieldShell.h"
#include "field/Level.h"
#include "field/PathStorage.h"
#include "field/Solver.h"
#include "files/Utilities.h"
#include "game/Callback.h"
#include "game/UserProfile.h"

namespace {

// Hooks may be unbound; a null one is skipped, so callers need no check of their own.
template <class F, class... A>
void Call(F* fn, A... args)
{
    if (fn)
        fn(args...);
}

// An unbound query reads as false, as if the feature it asks about were absent.
template <class F>
bool Ask(F* fn)
{
    return fn && fn();
}

const char* ExplodeSound(ChainCategory category)
{
    switch (category) {
    case ChainCategory_Bonus: return "SOUND_CHAIN_EXPLODE_BONUS";
    case ChainCategory_Gold: return "SOUND_CHAIN_EXPLODE_GOLD";
    case ChainCategory_Food: return "SOUND_CHAIN_EXPLODE_FOOD";
    case ChainCategory_Supplies: return "SOUND_CHAIN_EXPLODE_SUPPL";
    default: return "SOUND_CHAIN_EXPLODE";
    }
}

}  // namespace

// The instance is registered first because StartLevel passes this half-built field to Level and
// Solver, and code reached from there can then already find it through GetInstance.
FieldLive::FieldLive()
{
    RegisterInstance(this);
    StartLevel(false, false);
}

// A callback still waiting for a close is freed without being run. The field also ends the life of
// the Solver and PathStorage singletons it works with.
FieldLive::~FieldLive()
{
    delete mCloseCallback;
    Solver::DeleteInstance();
    PathStorage::DeleteInstance();
}

// Loads the level and resets the play state. The first failed try sets mFailedBefore and reloads
// with afterFailure true; a second failure in a row advances the profile's level and loads as a
// normal start instead. A start that is not after a failure clears the flag, so only consecutive
// failures count.
void FieldLive::StartLevel(bool startClosed, bool afterFailure)
{
    if (!afterFailure) {
        mFailedBefore = false;
    } else if (mFailedBefore) {
        AdvanceProfileLevel();
        afterFailure = false;
        mFailedBefore = false;
    } else {
        mFailedBefore = true;
    }

    Level* level = Level::GetInstance();
    level->Load(*this, afterFailure);
    Call(gFieldShell.topResetFromProfile);
    // Read after Load, which brings in the new level's locks.
    mLockCount = level->GetLockCount();
    mLocksCleared = level->GetLocksCleared();

    // The solver and the borders both read the grid, so they follow Load. The bricks are then
    // hidden, and they appear now only if the field starts open; otherwise SetClosed(false, ...)
    // reveals them later.
    Solver::GetInstance()->Analyse(*this);
    ComputeBorders();
    HideAllNow();
    if (!startClosed)
        AppearField(0.4f);

    mClosed = startClosed;
    mClosing = false;
    mFailed = false;
    mNoMovesCounter = 0;
    delete mCloseCallback;
    mCloseCallback = nullptr;
    // Both ticks restart together. With an old mLastChainTick the difference in UpdateCombo would
    // be negative and the combo window would look open.
    mTick = 0;
    mLastChainTick = 0;
    mComboCount = 0;
    ResetChain();
    Call(gFieldShell.peopleReset);
    if (!startClosed)
        Call(gFieldShell.bonusSetEnabled, true);
}

// Drops the chain without exploding it. The pointer cell goes to (-1, -1), which matches no cell,
// so the next cell the pointer enters counts as new.
void FieldLive::ResetChain()
{
    PathStorage::GetInstance()->Clear();
    mPointerCell = FieldPosition(-1, -1);
    mChainOpen = false;
}

bool FieldLive::IsChainStarted() const { return PathStorage::GetInstance()->GetLength() > 0; }

double FieldLive::GetLockClearRatio() const
{
    if (mLockCount <= 0)
        return 1.0;
    // Converted to double before dividing, so 3 of 4 locks gives 0.75 and not 0.
    return static_cast<double>(mLocksCleared) / static_cast<double>(mLockCount);
}

void FieldLive::ClearBonusMarks()
{
    if (Ask(gFieldShell.bonusIsBombSelected) || Ask(gFieldShell.bonusIsHamerSelected) ||
        Ask(gFieldShell.bonusIsDestroySelected))
        ClearTargetMarks();
}

// While a chain is open, plain moves extend it. Otherwise the move previews the selected bonus
// tool by marking the cells around the pointer.
void FieldLive::MouseMove(int32_t x, int32_t y)
{
    mMouseX = x;
    mMouseY = y;
    if (mClosed)
        return;
    if (mChainOpen) {
        ExtendChainTo(x, y);
        return;
    }
    // Old marks go before the cell test, so they also vanish when the pointer leaves the grid.
    ClearBonusMarks();
    int32_t c = 0, r = 0;
    if (!PointToCell(x, y, &c, &r))
        return;
    if (Ask(gFieldShell.bonusIsBombSelected)) {
        // The bomb preview is the 3x3 block around the pointer. At an edge some of these
        // coordinates lie outside the grid and are still passed to MarkCellTarget.
        for (int32_t dc = -1; dc <= 1; ++dc)
            for (int32_t dr = -1; dr <= 1; ++dr)
                MarkCellTarget(c + dc, r + dr);
    } else if (Ask(gFieldShell.bonusIsHamerSelected)) {
        MarkCellTarget(c, r);
        MarkCellTarget(c - 1, r);
        MarkCellTarget(c + 1, r);
        MarkCellTarget(c, r - 1);
        MarkCellTarget(c, r + 1);
    } else if (Ask(gFieldShell.bonusIsDestroySelected)) {
        MarkKindTargets(GetBrickKind(c, r));
    }
}

// A press is tried in this order: the right button cancels tool and chain, a selected bonus tool
// is applied, a press on the last brick of an open chain finishes it, and anything else on a
// filled, idle cell starts a new chain.
void FieldLive::MouseDown(int32_t x, int32_t y, int button)
{
    mMouseX = x;
    mMouseY = y;
    if (mClosed)
        return;
    if (FieldRightButtonDown()) {
        Call(gFieldShell.bonusDeselect, true);
        ResetChain();
        ClearTargetMarks();
        return;
    }
    int32_t c = 0, r = 0;
    if (!PointToCell(x, y, &c, &r))
        return;
    ClearBonusMarks();
    // A tool that was applied consumes the press and restarts the no-moves countdown from zero.
    if (gFieldShell.bonusApplySelectedAt && gFieldShell.bonusApplySelectedAt(c, r)) {
        mNoMovesCounter = 0;
        return;
    }
    if (GetBrickKind(c, r) == kBrickEmpty || IsCellBusy(c, r))
        return;
    if (mChainOpen && PathStorage::GetInstance()->IsLast(c, r)) {
        // Cleared before the call, because MouseUp leaves an open chain alone and would return
        // without exploding it.
        mChainOpen = false;
        MouseUp(x, y, button);
        return;
    }
    ResetChain();
    mChainOpen = true;
    ShowSelectEffect(c, r, GetBrick(c, r));
    PlaySound("SOUND_BLOCK_SELECT1");
    // The pressed brick starts the chain at once: the first pointer event of a quick drag may
    // already lie in the next cell, and the pressed brick would be left out.
    mPointerCell = FieldPosition(c, r);
    PathStorage::GetInstance()->TryExtendTo(*this, c, r, GetBrick(c, r));
}

void FieldLive::ShowSelectSound(int32_t length)
{
    // A chain of one is silent here because MouseDown has already played the first select sound.
    // Lengths 2 to 9 have a sound each, and from 10 on they share one.
    if (length < 2)
        return;
    PlaySound(length >= 10 ? std::string("SOUND_BLOCK_SELECT10") : FormatText("SOUND_BLOCK_SELECT%d", length));
}

// Serves two ways of building a chain. In a drag, once the chain holds two bricks, mChainOpen is
// cleared so that letting go explodes it. After a single click the chain stays open and grows with
// plain moves until its last brick is pressed.
void FieldLive::ExtendChainTo(int32_t x, int32_t y)
{
    mMouseX = x;
    mMouseY = y;
    if (mClosed)
        return;
    PathStorage* chain = PathStorage::GetInstance();
    if (mChainOpen && FieldLeftButtonDown() && chain->GetLength() > 1)
        mChainOpen = false;
    Solver::GetInstance()->ResetHintTimer();
    int32_t c = 0, r = 0;
    if (!PointToCell(x, y, &c, &r))
        return;
    // Moves within the same cell are ignored, so a brick is offered to the chain once per visit
    // and its sound does not repeat.
    if (mPointerCell == FieldPosition(c, r))
        return;
    mPointerCell = FieldPosition(c, r);
    BrickBase* brick = GetBrick(c, r);
    if (brick->GetKind() == kBrickEmpty || IsCellBusy(c, r))
        return;
    const int32_t result = chain->TryExtendTo(*this, c, r, brick);
    if (result > 0) {
        if (chain->GetLength() > 1)
            ShowSelectEffect(c, r, brick);
        ShowSelectSound(chain->GetLength());
    } else if (result == 0 && chain->GetLength() == 0) {
        mPointerCell = FieldPosition(-1, -1);
        mChainOpen = false;
    }
}

void FieldLive::MouseUp(int32_t x, int32_t y, int)
{
    mMouseX = x;
    mMouseY = y;
    // An open chain outlives the release of the button; this is what makes building by clicks
    // possible.
    if (mChainOpen)
        return;
    mPointerCell = FieldPosition(-1, -1);
    if (FieldLeftButtonDown())
        return;
    PathStorage* chain = PathStorage::GetInstance();
    // Taken before ExplodeChain, which replaces the bricks the category comes from.
    const ChainCategory category = chain->GetCategory();
    int32_t locked = 0;
    // A counter rather than a flag, so a nested release does not end the outer one's state.
    ++mReleasing;
    if (ExplodeChain(&locked)) {
        PlaySound(ExplodeSound(category));
        if (locked > 0)
            PlaySound("SOUND_EXPLODE_PUZZLED_CELL");
        // The shift reads the chain's path and direction, so the chain is cleared only at the end.
        // Analyse follows the shift, since the new bricks decide how many moves are left and with
        // that the plus brick chance.
        ShiftAlongChain();
        Solver* solver = Solver::GetInstance();
        solver->Analyse(*this);
        TrySpawnPlusBrick(PlusBrickChance(solver->GetMoveCount()));
        // Set before UpdateCombo, so the elapsed time is zero there and the chain is added to the
        // combo rather than settling it.
        mLastChainTick = mTick;
        UpdateCombo();
    }
    --mReleasing;
    chain->Clear();
}

// The fewer moves remain, the likelier a plus brick: 70% with none left, down to 2% with four or
// more.
float FieldLive::PlusBrickChance(int32_t moves)
{
    switch (moves) {
    case 0: return 0.7f;
    case 1: return 0.6f;
    case 2: return 0.5f;
    case 3: return 0.2f;
    default: return 0.02f;
    }
}

// Grows by 0.5 per brick: 6 gives 1.5, 7 gives 2.0, 9 gives 3.0, and 10 or more stays at 3.5.
float FieldLive::LongChainMultiplier(int32_t length)
{
    if (length < 6)
        return 0.0f;
    if (length >= 10)
        return 3.5f;
    return 1.5f + 0.5f * static_cast<float>(length - 6);
}

// Pays out and explodes a chain of three or more; a shorter one returns false and changes nothing
// on the field. The locked cells met on the way are counted into *locked. The store keeps its
// path, which ShiftAlongChain still needs.
bool FieldLive::ExplodeChain(int32_t* locked)
{
    *locked = 0;
    PathStorage* chain = PathStorage::GetInstance();
    const int32_t length = chain->GetLength();
    if (length < 3)
        return false;
    // Read before the explosions replace the chain's bricks.
    const ChainCategory category = chain->GetCategory();
    int32_t total = 0;
    chain->Rewind();
    int32_t col = 0, row = 0;
    while (chain->Next(&col, &row)) {
        BrickBase* brick = GetBrick(col, row);
        // Lock state, values and kind are all read before ExplodeCell changes the cell.
        const bool isLocked = GetCell(col, row)->HasFlag(kCellFlagLocked1 | kCellFlagLocked2);
        if (isLocked)
            ++*locked;
        const int32_t gold = brick->GetGold();
        const int32_t food = brick->GetFood();
        const int32_t supplies = brick->GetSupplies();
        Call(gFieldShell.topAddGold, gold);
        Call(gFieldShell.topAddFood, food);
        Call(gFieldShell.topAddSupplies, supplies);
        Call(gFieldShell.peopleAddGold, gold);
        Call(gFieldShell.peopleAddFood, food);
        Call(gFieldShell.peopleAddSupplies, supplies);
        const int32_t sum = gold + food + supplies;
        total += sum;
        ChargeBonusByKind(brick->GetKind(), 1);
        ShowFloatingValue(isLocked ? sum * 2 : sum, col, row);
        ExplodeCell(col, row);
    }
    // Score counts bricks, not their values: a chain of 7 adds 7.
    Call(gFieldShell.topAddScore, length);

    const float multiplier = LongChainMultiplier(length);
    if (multiplier > 0.0f) {
        // Paid on top of the single bricks and rounded down: a total of 7 from six bricks gives
        // 10.5, so 10 more. Only the gold, food and supplies categories receive it.
        const int32_t bonus = static_cast<int32_t>(static_cast<float>(total) * multiplier);
        void (*top)(int32_t) = nullptr;
        void (*people)(int32_t) = nullptr;
        switch (category) {
        case ChainCategory_Gold: top = gFieldShell.topAddGold; people = gFieldShell.peopleAddGold; break;
        case ChainCategory_Food: top = gFieldShell.topAddFood; people = gFieldShell.peopleAddFood; break;
        case ChainCategory_Supplies: top = gFieldShell.topAddSupplies; people = gFieldShell.peopleAddSupplies; break;
        default: break;
        }
        if (category == ChainCategory_Gold || category == ChainCategory_Food || category == ChainCategory_Supplies) {
            Call(top, bonus);
            Call(people, bonus);
            ShowLongChainText(multiplier);
            PlaySound("SOUND_EXTRA_SCORE");
        }
    }
    Call(gFieldShell.peopleAddChain, length);
    return true;
}

// The hook's result picks the sound: 1 for the first activation, 2 or more for a further one, and
// anything lower stays silent.
void FieldLive::ChargeBonusByKind(int kind, int32_t n)
{
    if (!IsBonusKind(kind) || !gFieldShell.bonusAddChargeByKind)
        return;
    const int32_t reached = gFieldShell.bonusAddChargeByKind(kind, n);
    if (reached == 1)
        PlaySound("SOUND_BONUS_ACTIVATED");
    else if (reached >= 2)
        PlaySound("SOUND_BONUS_ACTIVATED_MORE");
}

// Has two callers. MouseUp calls it right after a chain, which raises the count; Update calls it
// once kComboTicks have passed without a chain, which pays the combo and resets it to zero.
void FieldLive::UpdateCombo()
{
    if (mTick - mLastChainTick < kComboTicks) {
        ++mComboCount;
        return;
    }
    if (mComboCount >= 3) {
        // Three chains at town stage 0 give 1 * 10 = 10, and four at stage 2 give 3 * 15 = 45.
        // Each resource the level allows gets the full award.
        const int32_t award = (GetTownStage() + 1) * (5 * mComboCount - 5);
        const Level* level = Level::GetInstance();
        if (level->AllowsGold())
            Call(gFieldShell.topAddGold, award);
        if (level->AllowsFood())
            Call(gFieldShell.topAddFood, award);
        if (level->AllowsSupplies())
            Call(gFieldShell.topAddSupplies, award);
        Call(gFieldShell.peopleAddCombo, mComboCount);
        ShowComboText(mComboCount);
        PlaySound("SOUND_COMBO");
    }
    mComboCount = 0;
}

bool FieldLive::TrySpawnPlusBrick(float chance)
{
    if (chance <= 0.0f || !(FieldRandomFloat(0.0f, 1.0f) < chance))
        return false;
    // Random probing with a limit: on a field with few filled, idle cells it gives up after 20
    // tries, so a passed chance does not guarantee a brick.
    for (int32_t attempt = 0; attempt < 20; ++attempt) {
        const int32_t c = FieldRandomInt(0, kFieldWidth - 1);
        const int32_t r = FieldRandomInt(0, kFieldHeight - 1);
        if (!IsFilledCell(c, r) || IsCellBusy(c, r))
            continue;
        if (!PlacePlusBrick(c, r))
            return false;
        // Analysed before the hint is shown, so the move count already includes the new brick if
        // the hint lets the game loop run.
        Solver::GetInstance()->Analyse(*this);
        PlaySound("SOUND_PLUS_APPEAR");
        if (gFieldShell.showHint) {
            int32_t x = 0, y = 0;
            CellTopLeft(c, r, &x, &y);
            gFieldShell.showHint(3, x + 18, y + 18);
        }
        return true;
    }
    return false;
}

void FieldLive::Update()
{
    UpdateAll();
    PathStorage::GetInstance()->AnimateTick();
    FieldGfx::Update();
    ++mTick;

    if (!mClosed) {
        Solver* solver = Solver::GetInstance();
        if (FieldLeftButtonDown()) {
            solver->ResetHintTimer();
        } else if (!mClosing) {
            // Without a timer hook the progress stays 0 and hints keep running; at 1 or above they
            // stop.
            const float progress = gFieldShell.timerGetProgress ? gFieldShell.timerGetProgress() : 0.0f;
            if (progress < 1.0f)
                solver->TickHint(*this);
        }

        if (solver->GetMoveCount() == 0) {
            if (mNoMovesCounter == 0) {
                PlaySound("SOUND_NO_MOVES");
                ShowNoMovesText();
            }
            // With no bonus tool ready the countdown jumps to 3400, leaving 100 ticks until
            // failure at 3500. With one ready it runs all 3500 ticks, and it jumps as soon as no
            // tool is ready any more.
            if (!Ask(gFieldShell.bonusAnyReady) && mNoMovesCounter < kNoMovesWarningStart)
                mNoMovesCounter = kNoMovesWarningStart;
            // Tested for equality, and the counter moves on afterwards, so failure is raised once
            // per countdown. Before that, multiples of 50 sound the warning, such as 3400 and
            // 3450.
            if (mNoMovesCounter == kNoMovesFail) {
                PlaySound("SOUND_LEVEL_FAILED");
                mFailed = true;
            } else if (mNoMovesCounter < kNoMovesFail && mNoMovesCounter % 50 == 0) {
                PlaySound("SOUND_MOVES_WARNING");
            }
            ++mNoMovesCounter;
        } else {
            mNoMovesCounter = 0;
        }

        if (mTick - mLastChainTick >= kComboTicks)
            UpdateCombo();
        return;
    }

    // mClosed is already true during a closing, but the final step waits until the field is idle
    // and the timer and top panels are fully hidden.
    if (mClosing && !IsBusy() && !Ask(gFieldShell.timerIsNotFullyHidden) && !Ask(gFieldShell.topIsNotFullyHidden)) {
        DisappearField(0.0f);
        mClosing = false;
        Call(gFieldShell.bonusSetEnabled, false);
        // Detached from the member before it runs, because a callback that calls StartLevel or
        // SetClosed would otherwise have itself deleted while running.
        baseCallback* callback = mCloseCallback;
        mCloseCallback = nullptr;
        if (callback)
            callback->Invoke();
        delete callback;
    }
}

void FieldLive::UpdatePartial(float ticks)
{
    UpdatePartialAll(ticks);
    FieldRender::UpdatePartial(ticks);
}

void FieldLive::Draw(Vrim::Graphics& g)
{
    FieldRender::Draw(g);
    if (mClosed)
        return;
    Solver::GetInstance()->Draw();
    PathStorage::GetInstance()->DrawArrows(g);
}

// Input is blocked as soon as a close is requested, while its callback waits for Update to finish
// the closing. A callback still pending from an earlier call is deleted without being run.
void FieldLive::SetClosed(bool close, baseCallback* callback, float delaySeconds)
{
    mClosing = close;
    delete mCloseCallback;
    mCloseCallback = callback;
    if (close && !mClosed) {
        DelayAll(delaySeconds);
    } else if (!close && mClosed) {
        Call(gFieldShell.bonusSetEnabled, true);
        AppearField(delaySeconds);
        baseCallback* now = mCloseCallback;
        mCloseCallback = nullptr;
        if (now)
            now->Invoke();
        delete now;
    }
    mClosed = close;
    Solver::GetInstance()->ResetHintTimer();
    ResetChain();
    ClearBonusMarks();
}

void FieldLive::CancelInput()
{
    if (mClosed)
        return;
    Solver::GetInstance()->ResetHintTimer();
    Call(gFieldShell.bonusDeselect, false);
    ClearBonusMarks();
    ResetChain();
}

// Works out each cell's border flags from its neighbours. A playable cell gets a side where the
// neighbour is not playable, and an outer corner where both sides and the diagonal are missing: in
// a fully playable grid, cell (0, 0) gets top, left and the top left corner. A cell that is not
// playable gets an inner corner between two adjoining playable neighbours, so a single gap gets
// all four.
void FieldLive::ComputeBorders()
{
    auto playable = [this](int32_t c, int32_t r) { return IsPlayableCell(c, r); };
    for (int32_t row = 0; row < kFieldHeight; ++row) {
        for (int32_t col = 0; col < kFieldWidth; ++col) {
            const bool up = playable(col, row - 1);
            const bool down = playable(col, row + 1);
            const bool left = playable(col - 1, row);
            const bool right = playable(col + 1, row);
            uint32_t flags = 0;
            if (playable(col, row)) {
                if (!up)
                    flags |= kBorderTop;
                if (!right)
                    flags |= kBorderRight;
                if (!left)
                    flags |= kBorderLeft;
                if (!down)
                    flags |= kBorderBottom;
                if (!up && !left && !playable(col - 1, row - 1))
                    flags |= kCornerTopLeft;
                if (!up && !right && !playable(col + 1, row - 1))
                    flags |= kCornerTopRight;
                if (!down && !left && !playable(col - 1, row + 1))
                    flags |= kCornerBottomLeft;
                if (!down && !right && !playable(col + 1, row + 1))
                    flags |= kCornerBottomRight;
            } else {
                if (left && up)
                    flags |= kInnerTopLeft;
                if (up && right)
                    flags |= kInnerTopRight;
                if (down && left)
                    flags |= kInnerBottomLeft;
                if (down && right)
                    flags |= kInnerBottomRight;
            }
            GetCell(col, row)->SetBorderFlag(flags);
        }
    }
}

// Works only while cheat keys are enabled. Digits 1 to 5 pass their own value on, and P acts on
// the last stored pointer position, as a key event carries none.
void FieldLive::KeyDown(int key)
{
    if (!FieldCheatKeys())
        return;
    if (key >= '1' && key <= '5') {
        Call(gFieldShell.bonusDebugCharge, key - '0');
    } else if (key == '0') {
        Call(gFieldShell.topAddGold, 50);
        Call(gFieldShell.topAddFood, 50);
        Call(gFieldShell.topAddSupplies, 50);
        Call(gFieldShell.topAddScore, 50);
    } else if (key == 'P') {
        int32_t c = 0, r = 0;
        if (PointToCell(mMouseX, mMouseY, &c, &r) && PlacePlusBrick(c, r)) {
            Solver::GetInstance()->Analyse(*this);
            PlaySound("SOUND_PLUS_APPEAR");
        }
    }
}
