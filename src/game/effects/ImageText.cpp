/*
 * Draws a text letter by letter so that each letter can move and fade on its own. ImageText turns
 * the text into image rectangles and widths from the font's first active layer; the two effects
 * take the letter centres from it when built and keep their own letter list in the same order,
 * since DrawLetter picks the rectangle by index. One LiveValue level drives each effect:
 * GfxParticledText raises it to 1, pauses and lowers it again with bursts of particles, while
 * GfxSwirlText runs it once from end to end with a pause in the middle.
 */
#include "game/effects/ImageText.h"

#include <algorithm>
#include <cmath>

#include "game/GameRandom.h"
#include "game/effects/EffectMath.h"
#include "game/effects/EffectsShell.h"
#include "graphics/FontData.h"
#include "graphics/Graphics.h"
#include "graphics/ImageFont.h"
#include "graphics/Transform2D.h"

namespace {

const char* const kLetterParticles = "letter_explode";

}  // namespace

ImageText::ImageText(const std::string& text, Vrim::Font* font, int x, int y)
    : mFont(dynamic_cast<Vrim::ImageFont*>(font)), mText(text), mX(x), mY(y)
{
    if (mFont) {
        // Measuring makes the font prepare its active layers.
        mFont->GetStringWidth(text);
        mFont->PrepareIfNeeded();
        mFont->GetHeight();
    }
    Layout();
}

void ImageText::Layout()
{
    mWidth = 0;
    mHeight = mFont ? mFont->GetHeight() : 0;
    mLetters.clear();
    // Without an image font or an active layer the list stays empty, and the drawing and letter
    // loops have nothing to do.
    if (!mFont || mFont->mActiveLayers.empty())
        return;
    const Vrim::ActiveFontLayer& layer = mFont->mActiveLayers.front();
    mImage = layer.mImage;
    for (char c : mText) {
        // The cast keeps characters above 127 from becoming negative indices where char is signed.
        // The mapped character is stored because both the rectangle and the width are looked up by
        // it.
        const uint8_t mapped = mFont->mFontData->mCharMap[uint8_t(c)];
        mLetters.push_back(LetterCel{layer.mCharRects[mapped], mapped});
        mWidth += GetLetterWidth(mapped);
    }
}

int ImageText::GetLetterWidth(uint8_t c) const { return mFont ? mFont->GetCharWidth(char(c)) : 0; }

void ImageText::Draw(Vrim::Graphics* g)
{
    g->PushState();
    g->SetTintImages(true);
    // (mX, mY) is the middle of the text: at mX 400 a text 120 wide starts at 340.
    float penX = float(mX) - float(mWidth) * 0.5f;
    const float penY = float(mY) - float(mHeight) * 0.5f;
    for (const LetterCel& letter : mLetters) {
        g->DrawImageRegionFloat(mImage, penX, penY, letter.mRect);
        penX += float(GetLetterWidth(letter.mChar));
    }
    g->PopState();
}

void ImageText::DrawLetter(Vrim::Graphics* g, int index, Vrim::Transform2D* transform)
{
    if (index < 0 || size_t(index) >= mLetters.size())
        return;
    g->DrawImageRegionWithTransformFloat(mImage, *transform, mLetters[size_t(index)].mRect, 0.0f, 0.0f);
}

std::vector<int> ImageText::LetterCentres() const
{
    std::vector<int> centres;
    // Letters stand 4 pixels further apart than in Draw, and starting 2 pixels per letter further
    // left keeps the row centred. Two letters 20 wide at mX 100 start at 76 and have their centres
    // at 86 and 110.
    int pen = mX - mWidth / 2 - 2 * int(mLetters.size());
    for (const LetterCel& letter : mLetters) {
        const int advance = GetLetterWidth(letter.mChar);
        centres.push_back(pen + advance / 2);
        pen += advance + 4;
    }
    return centres;
}

GfxParticledText::GfxParticledText(const std::string& text, Vrim::Font* font, int x, int y)
    : ImageText(text, font, x, y), mParticles(NewEffectParticles())
{
    const float top = float(mY) - float(mHeight) / 2.0f;
    for (int centre : LetterCentres())
        mLetterStates.push_back(Letter{float(centre), top, 0.0f});
}

GfxParticledText::~GfxParticledText() { delete mParticles; }

bool GfxParticledText::Start()
{
    const float count = float(mLetterStates.size());
    // Staggers the letters: four of them get 0, -0.25, -0.5 and -0.75. An empty text skips the
    // loop, so the count of 0 is never divided by.
    for (size_t i = 0; i < mLetterStates.size(); ++i)
        mLetterStates[i].mPhase = -float(i) / count;
    mLastSpawned = -1;
    mLevel.mTarget = 1.0f;
    mLevel.mRate = mAppearRate;
    return true;
}

int GfxParticledText::LetterAlpha(size_t index) const
{
    // Twice the level plus the phase, so a phase of -0.5 starts to show at level 0.25 and is
    // opaque at 0.75. As phases stay above -1 while appearing, all letters are opaque at level 1.
    // The result can leave 0 to 255, which Draw clamps.
    return TruncInt((2.0f * mLevel.mCurrent + mLetterStates[index].mPhase) * 255.0f);
}

void GfxParticledText::UpdatePartial(float ticks)
{
    if (mHold > 0.0f)
        mHold -= ticks;
    else
        mLevel.Update(ticks);
    for (size_t i = 0; i < mLetterStates.size(); ++i) {
        // Letters become visible in index order, so the last index is enough to give each one a
        // single burst. It advances even if Spawn fails, so a full set is not tried again for that
        // letter.
        if (LetterAlpha(i) > 0 && int32_t(i) > mLastSpawned && EffectParticleConfigKnown(kLetterParticles)) {
            mParticles->Spawn(kLetterParticles, mLetterStates[i].mX, mLetterStates[i].mY, 1);
            mLastSpawned = int32_t(i);
        }
    }
    mParticles->UpdatePartial(ticks);
}

int GfxParticledText::Update()
{
    // The level meets its target twice, at 1 after appearing and at 0 after vanishing; mExploding
    // tells the two apart. The effect then stays until its last emitter is gone.
    if (mLevel.mCurrent == mLevel.mTarget) {
        // The pause is given once: a hold run down to exactly 0 by whole ticks must not start
        // another one, or the letters would never burst.
        if (!mExploding && mHold == 0.0f && !mHeld) {
            mHold = 50.0f;
            mHeld = true;
        }
        if (mExploding && !mParticles->HasEmitters())
            return GFX_FINISHED;
    }
    if (mHold > 0.0f)
        return 0;
    // Reached with the level at 1 only after the pause has run out, because the update that grants
    // it returns above.
    if (mLevel.mCurrent != 1.0f || mExploding)
        return 0;
    mLevel.mTarget = 0.0f;
    mLevel.mRate = mVanishRate;
    mExploding = true;
    if (EffectParticleConfigKnown(kLetterParticles)) {
        // All letters burst at once here, each with half the emission.
        for (const Letter& letter : mLetterStates)
            mParticles->Spawn(kLetterParticles, letter.mX, letter.mY, 2);
    }
    // A common phase of -1 makes the letters fade together: alpha is 255 at level 1 and already 0
    // at level 0.5.
    for (Letter& letter : mLetterStates)
        letter.mPhase = -1.0f;
    return 0;
}

void GfxParticledText::Draw(Vrim::Graphics* g)
{
    g->PushState();
    g->SetTintImages(true);
    for (size_t i = 0; i < mLetterStates.size(); ++i) {
        Vrim::Transform2D transform;
        transform.Translate(mLetterStates[i].mX, mLetterStates[i].mY);
        g->SetColor(Vrim::Color(255, 255, 255, std::clamp(LetterAlpha(i), 0, 255)));
        DrawLetter(g, int(i), &transform);
    }
    g->PopState();
    // Drawn after the letters so that the particles lie over them.
    mParticles->Draw(g);
}

GfxSwirlText::GfxSwirlText(const std::string& text, Vrim::Font* font, int x, int y)
    : ImageText(text, font, x, y)
{
    const float top = float(mY - mHeight / 2);
    for (int centre : LetterCentres())
        mSwirlLetters.push_back(Letter{0.0f, 0.0f, float(centre), top, 0.0f});
}

bool GfxSwirlText::Start()
{
    mLevel.mTarget = 1.0f;
    mLevel.mRate = 0.008f;
    for (Letter& letter : mSwirlLetters) {
        // Each letter starts up to 100 pixels from its place on both axes and spins by 1 to 5
        // radians in a random direction.
        letter.mStartX = RandomFloat(letter.mFinalX - 100.0f, letter.mFinalX + 100.0f);
        letter.mStartY = RandomFloat(letter.mFinalY - 100.0f, letter.mFinalY + 100.0f);
        const float factor = RandomFloat(1.0f, 5.0f);
        letter.mSpin = float(RandomSign()) * factor;
    }
    return true;
}

void GfxSwirlText::UpdatePartial(float ticks)
{
    // The window from 0.49 to 0.51 is wider than a step of 0.008, so whole ticks cannot jump over
    // it: the level stops at 0.496 until the hold is used up.
    if (mHold > 0.0f && std::fabs(mLevel.mCurrent - 0.5f) <= 0.01f)
        mHold -= ticks;
    else
        mLevel.Update(ticks);
}

int GfxSwirlText::Update() { return mLevel.mCurrent == mLevel.mTarget ? GFX_FINISHED : 0; }

void GfxSwirlText::Draw(Vrim::Graphics* g)
{
    // Rises from 0 to 1 at the middle of the level and falls back, driving size, alpha, position
    // and turn together. At 1 a letter is upright in its final place; afterwards it returns the
    // way it came.
    const float s = std::sin(mLevel.mCurrent * 3.1415925f);
    g->PushState();
    g->SetTintImages(true);
    g->SetAlphaScale(s);
    g->SetColor(mColor);
    for (size_t i = 0; i < mSwirlLetters.size(); ++i) {
        const Letter& letter = mSwirlLetters[i];
        Vrim::Transform2D transform;
        transform.Scale(s, s);
        // The turn unwinds as the letter nears its place: with a spin of 4, half way in it is
        // still turned by 2 radians.
        transform.RotateRadians((1.0f - s) * letter.mSpin);
        transform.Translate(letter.mStartX + (letter.mFinalX - letter.mStartX) * s,
                            letter.mStartY + (letter.mFinalY - letter.mStartY) * s);
        DrawLetter(g, int(i), &transform);
    }
    g->PopState();
}
