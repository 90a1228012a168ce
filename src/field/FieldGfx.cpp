/*
 * Turns field events into sounds, particles and effect objects, and runs the fades that bring the
 * whole field in and out. The Show methods work out a place from column and row, build an effect
 * and hand it over for drawing, some taking their image from the brick in the slot at that moment.
 * Where gFieldShell supplies a hook for a score or text effect, the hook builds it in place of the
 * default class. Callbacks travel with the effects, which is how FieldActions learns that a
 * flight, delay or strike is over.
 */
#include "field/FieldGfx.h"

#include "field/BrickHelper.h"
#include "field/Bricks.h"
#include "field/FieldShell.h"
#include "files/Utilities.h"
#include "game/Callback.h"
#include "game/GfxManager.h"
#include "game/effects/EffectsShell.h"
#include "game/effects/GfxEffects.h"
#include "game/effects/GfxFluids.h"
#include "game/effects/ImageText.h"
#include "game/particles/GlobalParticles.h"

namespace {

const char kBoardFont[] = "FONT_BOARD_TEXT";

// The sheet of the brick's kind; null for no brick or a kind without one.
Vrim::Image* BrickImage(const BrickBase* brick)
{
    // Starts as null so that a kind for which no image is filled in gives null.
    Vrim::Image* image = nullptr;
    if (brick)
        BrickHelper::GetInstance()->GetBrickImage(brick->GetKind(), &image);
    return image;
}

}  // namespace

void FieldGfx::Update()
{
    FieldRender::Update();
    UpdateSounds();
}

bool FieldGfx::IsBusy() const
{
    if (FieldRender::IsBusy())
        return true;
    // Without the global object there is no global effect to wait for.
    if (GlobalParticles::PeekInstance() && HasGlobalGfx())
        return true;
    // Asks the bricks and cells directly instead of IsCellBusy, so the marks kept by FieldActions
    // do not count here.
    for (int32_t row = 0; row < kFieldHeight; ++row)
        for (int32_t col = 0; col < kFieldWidth; ++col)
            if (GetBrick(col, row)->IsBusy() || GetCell(col, row)->IsBusy())
                return true;
    return false;
}

void FieldGfx::HideAllNow()
{
    for (int32_t row = 0; row < kFieldHeight; ++row) {
        for (int32_t col = 0; col < kFieldWidth; ++col) {
            CellBase* cell = GetCell(col, row);
            BrickBase* brick = GetBrick(col, row);
            // Old effects are stopped before the hide starts; in the other order the stop could
            // drop the new effect as well.
            cell->StopEffects();
            brick->StopEffects();
            brick->SetCell(col, row);
            cell->StartEffect(CellEffect_HideNow);
            brick->StartEffect(BrickEffect_HideNow, false);
        }
    }
}

void FieldGfx::DelayAll(float seconds)
{
    for (int32_t row = 0; row < kFieldHeight; ++row) {
        for (int32_t col = 0; col < kFieldWidth; ++col) {
            GetCell(col, row)->StartTimedEffect(CellEffect_Wait, seconds);
            GetBrick(col, row)->StartTimedEffect(BrickEffect_Wait, seconds, false);
        }
    }
}

void FieldGfx::AppearField(float delay)
{
    if (delay > 0.0f)
        DelayAll(delay);
    // A negative delay brings the field in without the sound; zero plays it but skips DelayAll.
    if (delay >= 0.0f)
        PlaySoundDelayed("SOUND_FIELD_APPEAR", delay);
    const bool fromEdges = FieldRandomBelow(2) == 1;
    for (int32_t row = 0; row < kFieldHeight; ++row) {
        for (int32_t col = 0; col < kFieldWidth; ++col) {
            float wait;
            if (fromEdges) {
                // Distance to the nearer side, in cells, so the field opens from its edges towards
                // the middle. Column 10, row 2 gives 5 and 2, a wait of 0.2 s; the longest is 7 *
                // 5 * 0.02 = 0.7 s.
                const int32_t a = col < kFieldWidth / 2 ? col : kFieldWidth - 1 - col;
                const int32_t b = row < kFieldHeight / 2 ? row : kFieldHeight - 1 - row;
                wait = static_cast<float>(a * b) * 0.02f;
            } else {
                // Spreads from the top left corner: row 0 and column 0 start at once, while column
                // 15, row 11 waits 165 * 0.005 = 0.825 s.
                wait = static_cast<float>(col * row) * 0.005f;
            }
            CellBase* cell = GetCell(col, row);
            cell->StartTimedEffect(CellEffect_Wait, wait);
            cell->StartTimedEffect(CellEffect_FadeIn, 0.4f);
            BrickBase* brick = GetBrick(col, row);
            // The extra 0.3 s lets each cell begin to show before its brick does.
            brick->StartTimedEffect(BrickEffect_Wait, wait + 0.3f, false);
            brick->StartTimedEffect(BrickEffect_FadeIn, 0.5f, false);
        }
    }
}

void FieldGfx::DisappearField(float delay)
{
    if (delay > 0.0f)
        DelayAll(delay);
    PlaySoundDelayed("SOUND_FIELD_DISAPPEAR", delay);
    for (int32_t row = 0; row < kFieldHeight; ++row) {
        for (int32_t col = 0; col < kFieldWidth; ++col) {
            CellBase* cell = GetCell(col, row);
            // Cells leave in a spread from column 0 and row 0, up to 0.825 s late. Bricks get no
            // such wait, so they do not follow the spread.
            cell->StartTimedEffect(CellEffect_Wait, static_cast<float>(col * row) * 0.005f);
            cell->StartTimedEffect(CellEffect_FadeOut, 0.4f);
            BrickBase* brick = GetBrick(col, row);
            brick->StartTimedEffect(BrickEffect_FadeOut, 0.5f, true);
            brick->StartTimedEffect(BrickEffect_FadeOut, 0.5f, false);
        }
    }
}

void FieldGfx::ShowSelectEffect(int32_t col, int32_t row, BrickBase* brick)
{
    brick->StartEffect(BrickEffect_Wobble, false);
    int32_t x = 0, y = 0;
    CellCentre(col, row, &x, &y);
    AddGfxOver(new GfxBrickExpand(x, y, BrickImage(brick)));
}

void FieldGfx::ShowFloatingValue(int32_t value, int32_t col, int32_t row)
{
    // Zero and negative values show nothing.
    if (value <= 0)
        return;
    int32_t x = 0, y = 0;
    CellCentre(col, row, &x, &y);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    AddGfxOver(gFieldShell.gfxFlyScore ? gFieldShell.gfxFlyScore(value, fx, fy) : new GfxFlyScore(value, fx, fy));
}

// Call this while the brick is still in its slot, since the image comes from there.
void FieldGfx::ShowBrickExplosion(int32_t col, int32_t row)
{
    int32_t x = 0, y = 0;
    CellCentre(col, row, &x, &y);
    SpawnParticles("brick_explode", x, y);
    AddGfxUnder(new GfxBrickExplode(x, y, BrickImage(GetBrick(col, row))));
}

void FieldGfx::ShowBonusLive(int32_t col, int32_t row)
{
    int32_t x = 0, y = 0;
    CellCentre(col, row, &x, &y);
    SpawnParticles("bonus_live", x, y);
}

// ExplodeCell passes level 1 for kCellFlagLocked2 and 0 for kCellFlagLocked1.
void FieldGfx::ShowLockBreak(int level, int32_t col, int32_t row)
{
    int32_t x = 0, y = 0;
    CellCentre(col, row, &x, &y);
    AddGfxOver(new GfxCellExplode(level, x, y));
}

void FieldGfx::ShowProgressFly(int32_t col, int32_t row, float value)
{
    int32_t x = 0, y = 0;
    CellCentre(col, row, &x, &y);
    AddGlobalGfx(new GfxTimerFluids(x, y, value), false);
}

// Takes the kind instead of reading a slot, so the image does not depend on what the grid holds at
// either end. Both ends are top left corners, unlike the centres used by most effects here.
void FieldGfx::FlyBrick(int kind, int32_t fromCol, int32_t fromRow, int32_t toCol, int32_t toRow, baseCallback* done)
{
    Vrim::Image* image = nullptr;
    BrickHelper::GetInstance()->GetBrickImage(kind, &image);
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    CellTopLeft(fromCol, fromRow, &x1, &y1);
    CellTopLeft(toCol, toRow, &x2, &y2);
    AddGfxOver(new GfxFlyingBrick(image, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                  static_cast<float>(y2), done));
}

void FieldGfx::ShowSwapStart(const FieldPosition& a, const FieldPosition& b, baseCallback* done)
{
    // The delay alone carries the callback; the two expanding images are decoration. They show the
    // bricks as they stand before the swap, which happens later in the callback.
    AddGfxOver(new GfxDelay(FieldRandomFloat(0.2f, 1.0f), done));
    for (const FieldPosition& p : {a, b}) {
        int32_t x = 0, y = 0;
        CellCentre(p.col, p.row, &x, &y);
        AddGfxOver(new GfxBrickExpand(x, y, BrickImage(GetBrick(p.col, p.row))));
    }
}

void FieldGfx::LaunchStrike(int32_t col, int32_t row, baseCallback* done)
{
    int32_t x = 0, y = 0;
    CellTopLeft(col, row, &x, &y);
    // Halving as float keeps the half pixel of an odd cell size: a width of 45 gives 22.5.
    const float cx = static_cast<float>(x) + static_cast<float>(mCellWidth) / 2.0f;
    const float cy = static_cast<float>(y) + static_cast<float>(mCellHeight) / 2.0f;
    auto* stream = new GfxFluids(398.0f, 536.0f, cx, cy, done);
    // The random start keeps strikes launched in one call, as ApplyLightning does, from all
    // setting off together.
    stream->AddStartDelay(FieldRandomFloat(0.0f, 1.2f));
    AddGfxOver(stream);
}

// Counts below 4 share the plain key and counts of 6 or more share the last one, so 9 gives
// "combo6".
const char* FieldGfx::ComboTextKey(int32_t count)
{
    if (count < 4)
        return "combo";
    if (count == 4)
        return "combo4";
    if (count == 5)
        return "combo5";
    return "combo6";
}

// The caller receives a new effect and must hand it on, as the callers here do with AddGfxOver.
// The hold time reaches the hook as an argument and the default effect through mHold.
gfxBase* FieldGfx::MakeSwirlText(const std::string& text, int32_t holdTicks) const
{
    const int32_t x = FieldScreenWidth() / 2, y = FieldScreenHeight() / 2;
    if (gFieldShell.gfxSwirlText)
        return gFieldShell.gfxSwirlText(text, kBoardFont, x, y, holdTicks);
    auto* swirl = new GfxSwirlText(text, EffectFontById(kBoardFont), x, y);
    swirl->mHold = static_cast<float>(holdTicks);
    return swirl;
}

void FieldGfx::ShowComboText(int32_t count)
{
    const std::string text = FormatText("%s %d", FieldText(ComboTextKey(count)).c_str(), count);
    AddGfxOver(MakeSwirlText(text, 150));
}

void FieldGfx::ShowLongChainText(float multiplier)
{
    // The number picks one of the text variants, so a 2 looks up "long_chain2". A multiplier of
    // 2.5 then adds "x2.5" to that text.
    const std::string key = FormatText("long_chain%d", FieldRandomInt(1, 3));
    const std::string text = FormatText("%s x%.1f", FieldText(key).c_str(), static_cast<double>(multiplier));
    const float x = static_cast<float>(FieldScreenWidth() / 2), y = static_cast<float>(FieldScreenHeight() / 2);
    constexpr float kRise = 65.0f, kSpeed = 0.004f;
    // Hook and default effect get the same rise and speed, so a change to either constant reaches
    // both.
    if (gFieldShell.gfxFlyText) {
        AddGfxOver(gFieldShell.gfxFlyText(text, x, y, kBoardFont, kRise, kSpeed));
        return;
    }
    auto* fly = new GfxFlyText(text, x, y, EffectFontById(kBoardFont));
    fly->SetRise(kRise);
    fly->mSpeed = kSpeed;
    AddGfxOver(fly);
}

// Held for 200 ticks, 50 more than a combo text.
void FieldGfx::ShowNoMovesText() { AddGfxOver(MakeSwirlText(FieldText("no_moves"), 200)); }
