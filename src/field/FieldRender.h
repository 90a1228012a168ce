/*
 * Keeps the pixel origin, cell size and field rectangle that turn a column and row into screen
 * points and back, beside two separate effect managers. Draw, Update, UpdatePartial and IsBusy are
 * virtual, so a derived class can extend how a frame is drawn and advanced.
 */
#pragma once
// The field's pixel geometry, its two effect lists and the drawing order of a frame.
#include "field/FieldBase.h"
#include "graphics/Rect.h"

class GfxManager;
class gfxBase;

namespace Vrim {
class Graphics;
}

// Virtual inheritance lets several such bases share one FieldBase object when a class combines
// them.
class FieldRender : public virtual FieldBase {
public:
    FieldRender();
    ~FieldRender() override;

    virtual void Draw(Vrim::Graphics& g);
    virtual void Update();
    virtual void UpdatePartial(float ticks);
    virtual bool IsBusy() const;

    void AddGfxUnder(gfxBase* effect);
    void AddGfxOver(gfxBase* effect);

    int32_t GetOriginX() const { return mOriginX; }
    int32_t GetOriginY() const { return mOriginY; }
    int32_t GetCellWidth() const { return mCellWidth; }
    int32_t GetCellHeight() const { return mCellHeight; }
    const Vrim::Rect& GetFieldRect() const { return mFieldRect; }
    void CellTopLeft(int32_t col, int32_t row, int32_t* x, int32_t* y) const;
    void CellCentre(int32_t col, int32_t row, int32_t* x, int32_t* y) const;
    // False for a point outside the field rectangle.
    bool PointToCell(int32_t x, int32_t y, int32_t* col, int32_t* row) const;

protected:
    int32_t mOriginX;
    int32_t mOriginY;
    int32_t mCellWidth;
    int32_t mCellHeight;
    Vrim::Rect mFieldRect;
    GfxManager* mGfxUnder;
    GfxManager* mGfxOver;
};
