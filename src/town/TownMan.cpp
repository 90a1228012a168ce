/*
 * Loads one person's texts, pictures and bonus thresholds from his "People" entry and animates his
 * picture. Update advances the animator, and Draw and GetFrameRect both read the frame it has
 * reached, so a caller that draws the picture itself, as the airship does, can show the same cell.
 */
#include "town/TownMan.h"

#include <tinyxml.h>

#include "graphics/Animator.h"
#include "graphics/Image.h"
#include "town/TownFile.h"
#include "town/TownShell.h"

TownMan::TownMan(const std::string& name, int id) : mId(id)
{
    mElement = FindTownEntry("People", name);
    if (mElement) {
        mName = TownChildText(mElement, "Name");
        mComments = TownChildText(mElement, "Comments");
        if (mElement->FirstChildElement("Image")) {
            mImage = TownImageById(TownChildAttribute(mElement, "Image", "id"));
            TownChildInt(mElement, "Image", "x", &mX);
            TownChildInt(mElement, "Image", "y", &mY);
        }
        if (mElement->FirstChildElement("ImagePreview"))
            mPreviewImage = TownImageById(TownChildAttribute(mElement, "ImagePreview", "id"));
        // A threshold whose element is missing keeps its default of -1.
        TownChildInt(mElement, "ChainLength", "val", &mChainLength);
        TownChildInt(mElement, "ComboLength", "val", &mComboLength);
        TownChildInt(mElement, "LevelGold", "val", &mLevelGold);
        TownChildInt(mElement, "LevelFood", "val", &mLevelFood);
        TownChildInt(mElement, "LevelSupplies", "val", &mLevelSupplies);
        TownChildInt(mElement, "LevelCells", "val", &mLevelCells);
        TownChildInt(mElement, "LevelCombos", "val", &mLevelCombos);
    }
    // The animator is created even without an entry or an image, because Update and Draw use it
    // unchecked. It comes after the loading so that SetImage receives the final mImage.
    mAnimator = new Vrim::Animator();
    mAnimator->SetImage(mImage);
}

TownMan::~TownMan() { delete mAnimator; }

void TownMan::Update() { mAnimator->Update(); }

void TownMan::Draw(Vrim::Graphics* g) { mAnimator->Draw(g, mX, mY); }

Vrim::Rect TownMan::GetFrameRect() const
{
    if (!mImage)
        return Vrim::Rect(0, 0, 0, 0);
    // A picture with a single frame uses cell 0, whatever mFrame holds.
    return mImage->GetCellRect(mAnimator->mFrameCount == 1 ? 0 : mAnimator->mFrame);
}
