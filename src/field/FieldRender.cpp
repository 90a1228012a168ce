/*
 * Holds the field's place on screen, converts between cells and pixels, and paints the grid with
 * one effect layer beneath the bricks and one above them. The constructor copies the geometry from
 * BrickHelper, and both drawing and hit testing rely on that copy. Update and UpdatePartial
 * advance the two effect layers only.
 */
#include "field/FieldRender.h"

#include "field/BrickHelper.h"
#include "game/GfxManager.h"
#include "graphics/Graphics.h"

// BrickHelper must be ready by now; its values are read once, so a later change there does not
// move the field. Cells are square, and the two effect managers belong to this object.
FieldRender::FieldRender()
{
    const BrickHelper* helper = BrickHelper::GetInstance();
    mOriginX = helper->GetFieldOriginX();
    mOriginY = helper->GetFieldOriginY();
    mCellWidth = helper->GetCellSize();
    mCellHeight = mCellWidth;
    mFieldRect = Vrim::Rect(mOriginX, mOriginY, kFieldWidth * mCellWidth, kFieldHeight * mCellHeight);
    mGfxUnder = new GfxManager();
    mGfxOver = new GfxManager();
}

FieldRender::~FieldRender()
{
    delete mGfxUnder;
    delete mGfxOver;
}

void FieldRender::CellTopLeft(int32_t col, int32_t row, int32_t* x, int32_t* y) const
{
    *x = mOriginX + col * mCellWidth;
    *y = mOriginY + row * mCellHeight;
}

void FieldRender::CellCentre(int32_t col, int32_t row, int32_t* x, int32_t* y) const
{
    CellTopLeft(col, row, x, y);
    *x += mCellWidth / 2;
    *y += mCellHeight / 2;
}

// On failure col and row stay untouched. The right and bottom edges are exclusive.
bool FieldRender::PointToCell(int32_t x, int32_t y, int32_t* col, int32_t* row) const
{
    if (mCellWidth <= 0 || mCellHeight <= 0)
        return false;
    // Has to precede the division, which rounds toward zero: a point 5 pixels left of the field
    // would otherwise count as column 0.
    if (x < mFieldRect.mX || y < mFieldRect.mY || x >= mFieldRect.mX + mFieldRect.mWidth ||
        y >= mFieldRect.mY + mFieldRect.mHeight)
        return false;
    *col = (x - mOriginX) / mCellWidth;
    *row = (y - mOriginY) / mCellHeight;
    return true;
}

void FieldRender::AddGfxUnder(gfxBase* effect) { mGfxUnder->Add(effect, false); }
void FieldRender::AddGfxOver(gfxBase* effect) { mGfxOver->Add(effect, false); }

void FieldRender::Draw(Vrim::Graphics& g)
{
    g.PushState();
    for (int32_t row = 0; row < kFieldHeight; ++row) {
        for (int32_t col = 0; col < kFieldWidth; ++col) {
            if (GetCellKind(col, row) == kCellHole)
                continue;
            int32_t x = 0, y = 0;
            CellTopLeft(col, row, &x, &y);
            g.Translate(x, y);
            GetCell(col, row)->Draw(g);
            // Takes back the shift, since translations add up from cell to cell.
            g.Translate(-x, -y);
        }
    }
    // A pass of its own, so borders lie over all cells. It does not skip holes, because cells
    // outside the playable area can carry inner corners.
    for (int32_t row = 0; row < kFieldHeight; ++row) {
        for (int32_t col = 0; col < kFieldWidth; ++col) {
            int32_t x = 0, y = 0;
            CellTopLeft(col, row, &x, &y);
            g.Translate(x, y);
            GetCell(col, row)->DrawBorders(g);
            g.Translate(-x, -y);
        }
    }
    mGfxUnder->Draw(&g);
    for (int32_t row = 0; row < kFieldHeight; ++row)
        for (int32_t col = 0; col < kFieldWidth; ++col)
            if (GetBrickKind(col, row) != kBrickEmpty)
                GetBrick(col, row)->Draw(g);
    mGfxOver->Draw(&g);
    g.PopState();
}

void FieldRender::Update()
{
    mGfxUnder->Update();
    mGfxOver->Update();
}

void FieldRender::UpdatePartial(float ticks)
{
    mGfxUnder->UpdatePartial(ticks);
    mGfxOver->UpdatePartial(ticks);
}

// Busy as long as either layer still holds an effect.
bool FieldRender::IsBusy() const { return !mGfxUnder->IsEmpty() || !mGfxOver->IsEmpty(); }
