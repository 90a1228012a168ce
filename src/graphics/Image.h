/*
 * Defines the common base through which pictures and drawing targets are handled. The target is
 * the object a drawing method is called on, and the picture drawn is passed in as the source. Size
 * and grid are plain public fields, and the cell size is worked out from them at each call, so a
 * change to either takes effect at once.
 */
#pragma once
#include <cstdint>
#include <string>

#include "graphics/Color.h"
#include "graphics/DrawMode.h"
#include "graphics/Matrix3x3.h"
#include "graphics/Rect.h"
#include "graphics/Span.h"
#include "graphics/TexVertex.h"

namespace Vrim {

// A forward declaration is enough for the pointer member, but the destructor has to be defined
// where the full type is known.
class ImageAnimation;

// A drawable picture with a cell grid for sprite sheets. Every drawing operation of a plain
// Image draws nothing.
class Image {
public:
    Image();
    // A member-wise copy would leave two images owning one animation, and both would delete it.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    // Virtual so that deleting a derived image through an Image pointer runs its own destructor
    // too.
    virtual ~Image();

    // Hardware polygon fill of the display; the arguments are passed through. False: none.
    virtual bool FillPolygonHW(const void* points, int count, const Rect* clip, const Color& color,
                               DrawMode drawMode, int tx, int ty, int flags);
    // The base versions of DrawRect and FillSpans end up here, so an override of this one changes
    // them as well.
    virtual void FillRect(const Rect& rect, const Color& color, DrawMode drawMode);
    virtual void DrawRect(const Rect& rect, const Color& color, DrawMode drawMode);
    virtual void ClearRect(const Rect& rect);
    virtual void DrawLine(double x1, double y1, double x2, double y2, const Color& color,
                          DrawMode drawMode);
    virtual void DrawLineAntiAliased(double x1, double y1, double x2, double y2,
                                     const Color& color, DrawMode drawMode);
    virtual void FillSpans(const Span* spans, int count, const Color& color, DrawMode drawMode);
    virtual void FillSpansCoverage(const Span* spans, int count, const Color& color,
                                   DrawMode drawMode, const uint8_t* coverage, int coverX,
                                   int coverY, int coverPitch, int reserved);
    // There is no clip parameter here, unlike in BltFloat: a caller that clips has to trim srcRect
    // and shift x and y beforehand.
    virtual void Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                     DrawMode drawMode);
    virtual void BltFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                          const Color& color, DrawMode drawMode);
    virtual void BltRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                            const Color& color, DrawMode drawMode, double angle, float centerX,
                            float centerY);
    virtual void StretchBlt(Image* source, const Rect& destRect, const Rect& srcRect,
                            const Rect& clip, const Color& color, DrawMode drawMode,
                            bool fastStretch);
    virtual void BltTransformed(Image* source, float x, float y, const Matrix3x3& matrix,
                                const Rect& clip, const Color& color, DrawMode drawMode,
                                const Rect& srcRect, bool bilinear);
    virtual void DrawTexturedTriangles(Image* source, const TexVertex (*triangles)[3], int count,
                                       const Rect& clip, const Color& color, DrawMode drawMode,
                                       float tx, float ty, bool bilinear);
    virtual void BltFlipped(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                            DrawMode drawMode);
    virtual void StretchBltFlipped(Image* source, const Rect& destRect, const Rect& srcRect,
                                   const Rect& clip, const Color& color, DrawMode drawMode,
                                   bool fastStretch);

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    // Integer division: a sheet 100 wide with 3 columns has cells of 33, and the last pixel column
    // belongs to none. The column count must not be 0.
    int GetCellWidth() const { return mWidth / mCols; }
    int GetCellHeight() const { return mHeight / mRows; }
    Rect GetCellRect(int index) const;
    // Rows, columns, cell count and a deep copy of the animation (or none).
    void CopyGridFrom(const Image& other);
    // Static and tolerant of null, so a blit can call it before it has checked its source.
    static void MarkDrawn(Image* source)
    {
        if (source != nullptr)
            source->mDrawn = 1;
    }

    std::string mPath;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    // One row and one column make the whole picture a single cell and keep the divisions above
    // valid from the start.
    int32_t mRows = 1;
    int32_t mCols = 1;
    // Stored on its own: nothing in this class derives it from rows times columns, so whoever sets
    // the grid sets this too.
    int32_t mCellCount = 1;
    ImageAnimation* mAnimation = nullptr; // owned
    // Set to 1 on the source of every blit, before anything else; nothing in the game reads it.
    uint8_t mDrawn = 0;
};

} // namespace Vrim
