/*
 * Gives the image base class its default behaviour: most drawing operations have empty bodies for
 * derived images to override, while outlines and spans are broken down into FillRect calls. A
 * derived image that overrides FillRect alone therefore gets both of those as well. The rest cuts
 * the picture into equal cells and manages the animation, which each image owns separately.
 */
#include "graphics/Image.h"

#include "graphics/ImageAnimation.h"

namespace Vrim {

Image::Image() = default;

Image::~Image()
{
    delete mAnimation;
}

bool Image::FillPolygonHW(const void*, int, const Rect*, const Color&, DrawMode, int, int, int)
{
    return false;
}

void Image::FillRect(const Rect&, const Color&, DrawMode) {}

// The horizontal strips take the corners and the vertical ones start a row lower, so no pixel is
// painted twice, which would show with a translucent colour. For width 4 and height 3 the outline
// covers 5 columns and 4 rows, with vertical strips 2 high.
void Image::DrawRect(const Rect& r, const Color& color, DrawMode drawMode)
{
    FillRect(Rect(r.mX, r.mY, r.mWidth + 1, 1), color, drawMode);
    FillRect(Rect(r.mX, r.mY + r.mHeight, r.mWidth + 1, 1), color, drawMode);
    FillRect(Rect(r.mX, r.mY + 1, 1, r.mHeight - 1), color, drawMode);
    FillRect(Rect(r.mX + r.mWidth, r.mY + 1, 1, r.mHeight - 1), color, drawMode);
}

void Image::ClearRect(const Rect&) {}

void Image::DrawLine(double, double, double, double, const Color&, DrawMode) {}

void Image::DrawLineAntiAliased(double, double, double, double, const Color&, DrawMode) {}

void Image::FillSpans(const Span* spans, int count, const Color& color, DrawMode drawMode)
{
    for (int i = 0; i < count; ++i)
        FillRect(Rect(spans[i].x, spans[i].y, spans[i].width, 1), color, drawMode);
}

void Image::FillSpansCoverage(const Span*, int, const Color&, DrawMode, const uint8_t*, int, int,
                              int, int)
{
}

void Image::Blt(Image*, int, int, const Rect&, const Color&, DrawMode) {}

void Image::BltFloat(Image*, float, float, const Rect&, const Rect&, const Color&, DrawMode) {}

void Image::BltRotated(Image*, float, float, const Rect&, const Rect&, const Color&, DrawMode,
                       double, float, float)
{
}

void Image::StretchBlt(Image*, const Rect&, const Rect&, const Rect&, const Color&, DrawMode, bool)
{
}

void Image::BltTransformed(Image*, float, float, const Matrix3x3&, const Rect&, const Color&,
                           DrawMode, const Rect&, bool)
{
}

void Image::DrawTexturedTriangles(Image*, const TexVertex (*)[3], int, const Rect&, const Color&,
                                  DrawMode, float, float, bool)
{
}

void Image::BltFlipped(Image*, int, int, const Rect&, const Color&, DrawMode) {}

void Image::StretchBltFlipped(Image*, const Rect&, const Rect&, const Rect&, const Color&,
                              DrawMode, bool)
{
}

Rect Image::GetCellRect(int index) const
{
    int cw = GetCellWidth();
    int ch = GetCellHeight();
    // Cells run row by row. With 4 columns of 32 by 32 cells, index 6 is column 2 of row 1, at
    // (64, 32). The index is not checked against the grid.
    return Rect((index % mCols) * cw, (index / mCols) * ch, cw, ch);
}

void Image::CopyGridFrom(const Image& other)
{
    mRows = other.mRows;
    mCols = other.mCols;
    mCellCount = other.mCellCount;
    // Equal pointers mean that both are null or that an image is copied onto itself; in the latter
    // case the delete below would destroy the source before it is read.
    if (mAnimation == other.mAnimation)
        return;
    delete mAnimation;
    mAnimation = other.mAnimation ? new ImageAnimation(*other.mAnimation) : nullptr;
}

} // namespace Vrim
