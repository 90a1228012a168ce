/*
 * Draws rectangles, lines, text and images onto one destination image, using the state inherited
 * from GraphicsState: translation, scale about an origin, clip rectangle, colour and alpha scale.
 * A typical call adds the translation, converts to whole pixels, trims against the clip and hands
 * the rest to the destination image; float, rotated and stretched calls pass the clip along
 * instead. The cell, nine-slice and transform calls reduce to these simpler draws. State set
 * earlier affects later draws, so it can be saved with PushState and restored with PopState, or
 * changed on a copy that is thrown away.
 */
#include "graphics/Graphics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "graphics/Font.h"

namespace Vrim {

// Stands in for a null destination, so the drawing methods can use mDestImage without testing it.
Image Graphics::NullImage;

namespace {

// Shared by every Graphics. While it is null, no image counts as an accelerated target.
Graphics::Accelerated3DTest gAccelerated3DTest = nullptr;

// Truncation toward zero, saturating where the value leaves the int range.
template <typename F>
int Trunc(F v)
{
    // The negated comparison also catches NaN, for which every comparison is false; it becomes 0.
    // Converting NaN or an out-of-range value straight to int would be undefined behaviour.
    if (!(v > F(std::numeric_limits<int>::min())))
        return v != v ? 0 : std::numeric_limits<int>::min();
    // As a float the largest int rounds up to 2147483648, which no longer fits, so a value equal
    // to the bound must saturate as well.
    if (!(v < F(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return int(v);
}

} // namespace

// Call this before creating a Graphics: the constructor stores the answer in mAccelerated3D, and
// objects that already exist keep theirs. DrawTransformed asks the test afresh.
void Graphics::SetAccelerated3DTest(Accelerated3DTest test)
{
    gAccelerated3DTest = test;
}

// The callback is never handed a null pointer or NullImage, so it need not handle either.
bool Graphics::IsAccelerated3DTarget(Image* image)
{
    return gAccelerated3DTest && image && image != &NullImage && gAccelerated3DTest(image);
}

Graphics::Graphics(Image* destination)
{
    mDestImage = destination ? destination : &NullImage;
    mClipRect = Rect(0, 0, mDestImage->GetWidth(), mDestImage->GetHeight());
    mAccelerated3D = IsAccelerated3DTarget(mDestImage);
}

// Copies the GraphicsState part only; whatever Graphics itself declares starts from its default.
// DrawNineSliceRegion relies on this to get a copy whose clip it can narrow.
Graphics::Graphics(const Graphics& other) : GraphicsState(other) {}

// The caller owns the returned object and must delete it. It draws to the same destination image.
Graphics* Graphics::Clone() const
{
    return new Graphics(*this);
}

void Graphics::PushState()
{
    mStateStack.push_back(*this);
}

// An unmatched call leaves the state as it is. The saved state is copied before pop_back, which
// destroys the element that back() refers to.
void Graphics::PopState()
{
    if (mStateStack.empty())
        return;
    CopyFrom(mStateStack.back());
    mStateStack.pop_back();
}

// Takes the colour with its unscaled alpha. With an alpha scale of 0.5, an alpha of 200 is stored
// as 100 in mColor, while mUnscaledAlpha keeps 200.
void Graphics::SetColor(const Color& color)
{
    mColor = color;
    mUnscaledAlpha = color.mAlpha;
    if (mAlphaScale != 1.0f)
        mColor.mAlpha = Trunc(float(color.mAlpha) * mAlphaScale);
}

// Factors replace one another and do not accumulate. The old factor has to be divided out before
// mAlphaScale is overwritten: going from 0.5 to 0.25 with a stored alpha of 100 gives 100 / 0.5 =
// 200, then 200 * 0.25 = 50.
void Graphics::SetAlphaScale(float scale)
{
    if (mAlphaScale != 1.0f) {
        // After a factor of 0 the alpha cannot be divided back; the kept one stands in.
        mColor.mAlpha = mAlphaScale != 0.0f ? Trunc(float(mColor.mAlpha) / mAlphaScale) : mUnscaledAlpha;
    }
    mAlphaScale = scale;
    if (scale != 1.0f)
        mColor.mAlpha = Trunc(float(mColor.mAlpha) * scale);
}

void Graphics::Translate(int x, int y)
{
    mTransX += float(x);
    mTransY += float(y);
}

void Graphics::TranslateFloat(float x, float y)
{
    mTransX += x;
    mTransY += y;
}

// The origin is fixed in destination coordinates with the translation in force now. A later
// Translate moves what is drawn but not this origin, so the order of the two calls matters.
void Graphics::SetScale(float sx, float sy, float originX, float originY)
{
    mScaleX = sx;
    mScaleY = sy;
    mScaleOrigX = originX + mTransX;
    mScaleOrigY = originY + mTransY;
}

// The clip can only shrink here; ResetClip or PopState widens it again. The position is
// translated, but neither position nor size is scaled.
void Graphics::IntersectClip(int x, int y, int w, int h)
{
    mClipRect = mClipRect.Intersection(Rect(Trunc(float(x) + mTransX), Trunc(float(y) + mTransY), w, h));
}

void Graphics::ResetClip()
{
    mClipRect = Rect(0, 0, mDestImage->GetWidth(), mDestImage->GetHeight());
}

void Graphics::FillRect(int x, int y, int w, int h)
{
    if (mColor.mAlpha == 0)
        return;
    Rect r;
    if (!IsScaled()) {
        r = Rect(Trunc(float(x) + mTransX), Trunc(float(y) + mTransY), w, h);
    } else {
        // Distances from the scale origin are scaled and rounded down, then the origin is added
        // back. With origin 4 and scale 1.5, x = 7 gives floor(3 * 1.5) + 4 = 8, and a width of 3
        // gives floor(4.5) = 4.
        r.mX = Trunc(std::floor((float(x) + mTransX - mScaleOrigX) * mScaleX) + mScaleOrigX);
        r.mY = Trunc(std::floor((float(y) + mTransY - mScaleOrigY) * mScaleY) + mScaleOrigY);
        r.mWidth = Trunc(std::floor(float(w) * mScaleX));
        r.mHeight = Trunc(std::floor(float(h) * mScaleY));
    }
    mDestImage->FillRect(r.Intersection(mClipRect), mColor, mDrawMode);
}

void Graphics::DrawRect(int x, int y, int w, int h)
{
    if (mColor.mAlpha == 0)
        return;
    int X = Trunc(float(x) + mTransX), Y = Trunc(float(y) + mTransY);
    // The right and bottom edges lie on x + w and y + h, so the outline covers one more column and
    // row than w and h: a width of 10 touches 11 columns.
    Rect outline(X, Y, w + 1, h + 1);
    if (outline.Intersection(mClipRect) == outline) {
        mDestImage->DrawRect(Rect(X, Y, w, h), mColor, mDrawMode);
        return;
    }
    // These calls pass the untranslated x and y because FillRect adds the translation itself. The
    // horizontal edges include the corners and the vertical ones leave them out, so a translucent
    // colour is not blended twice there.
    FillRect(x, y, w + 1, 1);
    FillRect(x, y + h, w + 1, 1);
    FillRect(x, y + 1, 1, h - 1);
    FillRect(x + w, y + 1, 1, h - 1);
}

// Cuts the line to the clip, first by x and then by y, sorting the ends before each pass so that
// only the lower end can fall short and only the higher one overshoot. Returns false, with the
// arguments untouched, if nothing is left. On success the two ends may come back exchanged.
bool Graphics::ClipLine(double& x1, double& y1, double& x2, double& y2) const
{
    const double cx = mClipRect.mX, cy = mClipRect.mY;
    const double right = double(mClipRect.mX) + mClipRect.mWidth;
    const double bottom = double(mClipRect.mY) + mClipRect.mHeight;
    double xa = x1, ya = y1, xb = x2, yb = y2;
    if (xa > xb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
    }
    if (xa < cx) {
        if (xb < cx)
            return false;
        // The divisor cannot be zero: xa is below the edge and xb is not. The other three cuts are
        // guarded in the same way.
        ya += (yb - ya) / (xb - xa) * (cx - xa);
        xa = cx;
    }
    if (xb >= right) {
        if (xa >= right)
            return false;
        // The far edge is exclusive, so the end moves to the last column inside. With a clip 100
        // wide starting at 0, a line from (90, 10) to (110, 30) gets yb = 30 + 1 * (99 - 110) = 19
        // and ends at (99, 19).
        yb += (yb - ya) / (xb - xa) * (right - 1 - xb);
        xb = right - 1;
    }
    if (ya > yb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
    }
    if (ya < cy) {
        if (yb < cy)
            return false;
        xa += (xb - xa) / (yb - ya) * (cy - ya);
        ya = cy;
    }
    if (yb >= bottom) {
        if (ya >= bottom)
            return false;
        xb += (xb - xa) / (yb - ya) * (bottom - 1 - yb);
        yb = bottom - 1;
    }
    x1 = xa;
    y1 = ya;
    x2 = xb;
    y2 = yb;
    return true;
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2)
{
    double ax = float(x1) + mTransX, ay = float(y1) + mTransY;
    double bx = float(x2) + mTransX, by = float(y2) + mTransY;
    if (ClipLine(ax, ay, bx, by))
        mDestImage->DrawLine(ax, ay, bx, by, mColor, mDrawMode);
}

void Graphics::DrawString(const std::string& text, int x, int y)
{
    if (mFont)
        mFont->DrawString(this, x, y, text, mColor, mClipRect);
}

void Graphics::DrawImage(Image* image, int x, int y)
{
    if (!image)
        return;
    if (IsScaled()) {
        DrawImageRegion(image, x, y, Rect(0, 0, image->GetWidth(), image->GetHeight()));
        return;
    }
    int X = Trunc(float(x) + mTransX), Y = Trunc(float(y) + mTransY);
    Rect r = Rect(X, Y, image->GetWidth(), image->GetHeight()).Intersection(mClipRect);
    if (r.mWidth < 1 || r.mHeight < 1)
        return;
    // What the clip removes at the left or top is skipped in the source too. An image placed at X
    // = -5 with the clip starting at 0 is drawn at 0 from its column 5.
    mDestImage->Blt(image, r.mX, r.mY, Rect(r.mX - X, r.mY - Y, r.mWidth, r.mHeight), ImageColor(), mDrawMode);
}

namespace {

// The source must lie inside the image; a negative origin would read before its first pixel.
bool SourceInside(const Image* image, const Rect& source)
{
    // The sums are made in 64 bits, since an origin near the int limit plus a size would overflow
    // an int and could pass the test.
    return source.mX >= 0 && source.mY >= 0 && int64_t(source.mX) + source.mWidth <= image->GetWidth() &&
           int64_t(source.mY) + source.mHeight <= image->GetHeight();
}

} // namespace

// A source that reaches outside the image is not trimmed; the whole draw is dropped.
void Graphics::DrawImageRegion(Image* image, int x, int y, const Rect& source)
{
    if (!image || !SourceInside(image, source))
        return;
    int X = Trunc(float(x) + mTransX), Y = Trunc(float(y) + mTransY);
    if (IsScaled()) {
        // Sizes round up here, unlike in FillRect: a source 3 wide at scale 1.5 becomes 5 pixels.
        // The position is already truncated to whole pixels before it is scaled.
        Rect dest(Trunc(std::floor((float(X) - mScaleOrigX) * mScaleX) + mScaleOrigX),
                  Trunc(std::floor((float(Y) - mScaleOrigY) * mScaleY) + mScaleOrigY),
                  Trunc(std::ceil(float(source.mWidth) * mScaleX)), Trunc(std::ceil(float(source.mHeight) * mScaleY)));
        mDestImage->StretchBlt(image, dest, source, mClipRect, ImageColor(), mDrawMode, mUnfilteredStretch);
        return;
    }
    Rect r = Rect(X, Y, source.mWidth, source.mHeight).Intersection(mClipRect);
    if (r.mWidth < 1 || r.mHeight < 1)
        return;
    Rect moved(source.mX + r.mX - X, source.mY + r.mY - Y, r.mWidth, r.mHeight);
    mDestImage->Blt(image, r.mX, r.mY, moved, ImageColor(), mDrawMode);
}

void Graphics::DrawImageFloat(Image* image, float x, float y)
{
    if (image)
        DrawImageRegionFloat(image, x, y, Rect(0, 0, image->GetWidth(), image->GetHeight()));
}

void Graphics::DrawImageRegionFloat(Image* image, float x, float y, const Rect& source)
{
    // The translation keeps its fraction here, so the image can land between pixels.
    if (image)
        mDestImage->BltFloat(image, x + mTransX, y + mTransY, source, mClipRect, ImageColor(), mDrawMode);
}

void Graphics::DrawImageStretched(Image* image, const Rect& destination, const Rect& source)
{
    if (!image)
        return;
    Rect dest(Trunc(float(destination.mX) + mTransX), Trunc(float(destination.mY) + mTransY), destination.mWidth,
              destination.mHeight);
    mDestImage->StretchBlt(image, dest, source, mClipRect, ImageColor(), mDrawMode, mUnfilteredStretch);
}

void Graphics::DrawImageStretchedFlipped(Image* image, const Rect& destination, const Rect& source, bool mirror)
{
    if (!mirror) {
        DrawImageStretched(image, destination, source);
        return;
    }
    if (!image)
        return;
    Rect dest(Trunc(float(destination.mX) + mTransX), Trunc(float(destination.mY) + mTransY), destination.mWidth,
              destination.mHeight);
    mDestImage->StretchBltFlipped(image, dest, source, mClipRect, ImageColor(), mDrawMode, mUnfilteredStretch);
}

void Graphics::DrawImageFlipped(Image* image, int x, int y, const Rect& source, bool mirror)
{
    if (!mirror) {
        DrawImageRegion(image, x, y, source);
        return;
    }
    if (!image || !SourceInside(image, source))
        return;
    int X = Trunc(float(x) + mTransX), Y = Trunc(float(y) + mTransY);
    Rect r = Rect(X, Y, source.mWidth, source.mHeight).Intersection(mClipRect);
    if (r.mWidth < 1 || r.mHeight < 1)
        return;
    // In a mirrored image the left of the destination shows the right end of the source, so the
    // columns to drop are counted from there. For a source of 10 columns from 0 at X = -3, with 7
    // visible, the start is 0 + 10 - 3 - 7 = 0: columns 0 to 6 are drawn and the last three
    // dropped.
    Rect clipped(source.mX + source.mWidth - (r.mX - X) - r.mWidth, source.mY + r.mY - Y, r.mWidth, r.mHeight);
    mDestImage->BltFlipped(image, r.mX, r.mY, clipped, ImageColor(), mDrawMode);
}

void Graphics::DrawImageRotatedFloat(Image* image, float x, float y, double angle, float centerX, float centerY,
                                     const Rect* source)
{
    if (!image)
        return;
    Rect src = source ? *source : Rect(0, 0, image->GetWidth(), image->GetHeight());
    mDestImage->BltRotated(image, x + mTransX, y + mTransY, src, mClipRect, ImageColor(), mDrawMode, angle,
                           centerX, centerY);
}

void Graphics::DrawImageRotatedAbout(Image* image, int x, int y, double angle, int centerX, int centerY,
                                     const Rect* source)
{
    DrawImageRotatedFloat(image, float(x), float(y), angle, float(centerX), float(centerY), source);
}

void Graphics::DrawImageRotated(Image* image, int x, int y, double angle, const Rect* source)
{
    if (!image)
        return;
    // The centre is relative to the source rectangle, not the image, and is halved in whole
    // pixels: a width of 5 turns about 2.
    int cx = source ? source->mWidth / 2 : image->GetWidth() / 2;
    int cy = source ? source->mHeight / 2 : image->GetHeight() / 2;
    DrawImageRotatedFloat(image, float(x), float(y), angle, float(cx), float(cy), source);
}

void Graphics::DrawImageWithMatrix(Image* image, const Matrix3x3& matrix, const Rect& source, float x, float y)
{
    if (image)
        mDestImage->BltTransformed(image, x + mTransX, y + mTransY, matrix, mClipRect, ImageColor(), mDrawMode,
                                   source, mBilinearFiltering);
}

void Graphics::DrawTexturedTriangle(Image* image, const TexVertex& v1, const TexVertex& v2, const TexVertex& v3)
{
    if (!image)
        return;
    const TexVertex triangle[1][3] = {{v1, v2, v3}};
    mDestImage->DrawTexturedTriangles(image, triangle, 1, mClipRect, ImageColor(), mDrawMode, mTransX, mTransY,
                                      mBilinearFiltering);
}

// Picks the simplest draw that can express the transform: matrix, rotation, plain copy, mirrored
// copy or stretch. FloatPositions selects whether the rotated and plain draws keep fractional
// positions or truncate them.
template <bool FloatPositions>
void Graphics::DrawTransformed(Image* image, const Transform2D& transform, const Rect& source, float x, float y)
{
    if (!image)
        return;
    Transform2D t = transform; // building the matrix changes the transform
    if (t.mComplex || (FloatPositions && IsAccelerated3DTarget(mDestImage))) {
        DrawImageWithMatrix(image, t.GetMatrix(), source, x, y);
        return;
    }
    const float hw = float(source.mWidth) * 0.5f, hh = float(source.mHeight) * 0.5f;
    if (t.mRotated) {
        // The point (x, y) plus the post offset is where the pivot goes, and the pre offset shifts
        // the image under it. With a source 10 wide, mPreX = 2, mPostX = 0 and x = 100, cx is 3
        // and px is 97.5, truncated to 97 in the integer variant, which puts the pivot at 100.
        float cx = hw - t.mPreX, cy = hh - t.mPreY;
        float px = x + t.mPostX - cx + 0.5f, py = y + t.mPostY - cy + 0.5f;
        if (FloatPositions)
            DrawImageRotatedFloat(image, px, py, t.mRotation, cx, cy, &source);
        else
            DrawImageRotatedAbout(image, Trunc(px), Trunc(py), t.mRotation, Trunc(cx), Trunc(cy), &source);
        return;
    }
    if (!t.mScaled) {
        // x and y name the centre of the drawn image, hence the half size taken off. Without
        // offsets, a source 11 wide at x = 100 starts at 100 - 5.5 + 0.5 = 95 and covers columns
        // 95 to 105.
        float px = x + t.mPreX + t.mPostX - hw + 0.5f, py = y + t.mPreY + t.mPostY - hh + 0.5f;
        if (FloatPositions)
            DrawImageRegionFloat(image, px, py, source);
        else
            DrawImageRegion(image, Trunc(px), Trunc(py), source);
        return;
    }
    if (t.mScaleX == -1.0f && t.mScaleY == 1.0f) {
        DrawImageFlipped(image, Trunc(x + t.mPreX + t.mPostX - hw + 0.5f), Trunc(y + t.mPreY + t.mPostY - hh + 0.5f),
                         source, true);
        return;
    }
    float sw = hw * t.mScaleX, sh = hh * t.mScaleY;
    Rect dest(Trunc(x + t.mPostX - sw), Trunc(y + t.mPostY - sh), Trunc(sw + sw), Trunc(sh + sh));
    DrawImageStretchedFlipped(image, dest, source, t.mScaleX == -1.0f);
}

void Graphics::DrawImageWithTransform(Image* image, const Transform2D& transform, float x, float y)
{
    if (image)
        DrawTransformed<false>(image, transform, Rect(0, 0, image->GetWidth(), image->GetHeight()), x, y);
}

void Graphics::DrawImageRegionWithTransform(Image* image, const Transform2D& transform, const Rect& source, float x,
                                            float y)
{
    DrawTransformed<false>(image, transform, source, x, y);
}

void Graphics::DrawImageWithTransformFloat(Image* image, const Transform2D& transform, float x, float y)
{
    if (image)
        DrawTransformed<true>(image, transform, Rect(0, 0, image->GetWidth(), image->GetHeight()), x, y);
}

void Graphics::DrawImageRegionWithTransformFloat(Image* image, const Transform2D& transform, const Rect& source,
                                                 float x, float y)
{
    DrawTransformed<true>(image, transform, source, x, y);
}

void Graphics::DrawImageCell(Image* image, int x, int y, int column, int row)
{
    if (!image || row < 0 || row >= image->mRows || column < 0 || column >= image->mCols)
        return;
    int cw = image->GetCellWidth(), ch = image->GetCellHeight();
    DrawImageRegion(image, x, y, Rect(column * cw, row * ch, cw, ch));
}

// Cells are numbered along the rows: with 4 columns, cell 6 is column 2 of row 1. A negative
// number yields a negative column or row, which DrawImageCell rejects.
void Graphics::DrawImageCellIndex(Image* image, int x, int y, int cell)
{
    if (image)
        DrawImageCell(image, x, y, cell % image->mCols, cell / image->mCols);
}

void Graphics::DrawImageCellStretched(Image* image, const Rect& destination, int column, int row)
{
    if (!image || row < 0 || row >= image->mRows || column < 0 || column >= image->mCols)
        return;
    int cw = image->GetCellWidth(), ch = image->GetCellHeight();
    DrawImageStretched(image, destination, Rect(column * cw, row * ch, cw, ch));
}

void Graphics::DrawImageCellIndexStretched(Image* image, const Rect& destination, int cell)
{
    if (image)
        DrawImageCellStretched(image, destination, cell % image->mCols, cell / image->mCols);
}

// Keeps the four corners at their source size and repeats the edges and the middle to fill the
// destination. They are tiled, not stretched.
void Graphics::DrawNineSliceRegion(const Rect& source, const Rect& destination, Image* image)
{
    if (!image || source.mWidth < 1 || source.mHeight < 1)
        return;
    // The corners get a third rounded down and the middle takes the remainder, so mw and mh are at
    // least 1 and can be divided by. A width of 10 splits into 3, 4 and 3; a width of 2 into 0, 2
    // and 0.
    const int cw = source.mWidth / 3, ch = source.mHeight / 3;
    const int mw = source.mWidth - 2 * cw, mh = source.mHeight - 2 * ch;
    // Rounds up so that a partial tile still covers the rest. For a destination 29 wide with cw =
    // 3 and mw = 4, (23 + 3) / 4 gives 6 tiles, 24 pixels for a gap of 23. If the corners alone
    // fill the width, the count is zero or less and the loops do not run.
    const int across = (destination.mWidth - 2 * cw + mw - 1) / mw;
    const int down = (destination.mHeight - 2 * ch + mh - 1) / mh;
    const Rect& d = destination;
    // IntersectClip does not scale its rectangle, so under a horizontal scale it would cut the
    // enlarged tiles at the wrong place.
    const bool narrow = mScaleX == 1.0f;

    {
        // The narrowed clip lives only in this copy, so the surplus of the last tiles is cut off
        // and the caller's clip needs no restoring.
        Graphics g(*this);
        if (narrow)
            g.IntersectClip(d.mX + cw, d.mY + ch, d.mWidth - 2 * cw, d.mHeight - 2 * ch);
        for (int i = 0; i < across; ++i)
            for (int j = 0; j < down; ++j)
                g.DrawImageRegion(image, d.mX + cw + i * mw, d.mY + ch + j * mh,
                                  Rect(source.mX + cw, source.mY + ch, mw, mh));
    }
    {
        // A fresh copy is needed, because the clip of the middle part would hide the edges. This
        // one limits the side tiles to the height between the corners.
        Graphics g(*this);
        if (narrow)
            g.IntersectClip(d.mX, d.mY + ch, d.mWidth, d.mHeight - 2 * ch);
        for (int j = 0; j < down; ++j) {
            g.DrawImageRegion(image, d.mX, d.mY + ch + j * mh, Rect(source.mX, source.mY + ch, cw, mh));
            g.DrawImageRegion(image, d.mX + d.mWidth - cw, d.mY + ch + j * mh,
                              Rect(source.mX + cw + mw, source.mY + ch, cw, mh));
        }
    }
    {
        Graphics g(*this);
        if (narrow)
            g.IntersectClip(d.mX + cw, d.mY, d.mWidth - 2 * cw, d.mHeight);
        for (int i = 0; i < across; ++i) {
            g.DrawImageRegion(image, d.mX + cw + i * mw, d.mY, Rect(source.mX + cw, source.mY, mw, ch));
            g.DrawImageRegion(image, d.mX + cw + i * mw, d.mY + d.mHeight - ch,
                              Rect(source.mX + cw, source.mY + ch + mh, mw, ch));
        }
    }
    // The corners use the original clip and come last, so they lie over the edges where a small
    // destination makes them overlap.
    DrawImageRegion(image, d.mX, d.mY, Rect(source.mX, source.mY, cw, ch));
    DrawImageRegion(image, d.mX + d.mWidth - cw, d.mY, Rect(source.mX + cw + mw, source.mY, cw, ch));
    DrawImageRegion(image, d.mX, d.mY + d.mHeight - ch, Rect(source.mX, source.mY + ch + mh, cw, ch));
    DrawImageRegion(image, d.mX + d.mWidth - cw, d.mY + d.mHeight - ch,
                    Rect(source.mX + cw + mw, source.mY + ch + mh, cw, ch));
}

void Graphics::DrawNineSlice(const Rect& destination, Image* image)
{
    if (image)
        DrawNineSliceRegion(Rect(0, 0, image->GetWidth(), image->GetHeight()), destination, image);
}

} // namespace Vrim
