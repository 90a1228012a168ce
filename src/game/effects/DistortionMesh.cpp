/*
 * Draws an image through a grid of vertices that can be moved and coloured one by one, which bends
 * the picture. SetSourceRect sets the texture coordinates and the cell size that the later
 * position calls rely on, so it or FitImage comes first.
 */
#include "game/effects/DistortionMesh.h"

#include "game/effects/EffectMath.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "raster/TriangleRasterizer.h"

DistortionMesh::DistortionMesh(int columns, int rows)
    : mVertices(size_t(columns > 0 && rows > 0 ? columns * rows : 0), Vrim::TexVertex{0, 0, 0, 0, 0xFFFFFFFFu}),
      mRows(rows), mColumns(columns)
{
    Vrim::InitTriangleRasters();
}

// With a 256 wide image, 5 columns, x = 64 and width 128, a cell is 32 wide; column 4 gets u =
// (128 + 64) / 256 = 0.75 and position 128. Positions start at 0 whatever x is.
void DistortionMesh::SetSourceRect(float x, float y, float width, float height)
{
    mSourceX = x;
    mSourceY = y;
    mSourceWidth = width;
    mSourceHeight = height;
    const float tw = mImage ? float(mImage->GetWidth()) : width;
    const float th = mImage ? float(mImage->GetHeight()) : height;
    mCellWidth = width / float(mColumns - 1);
    mCellHeight = height / float(mRows - 1);
    for (int r = 0; r < mRows; ++r) {
        for (int c = 0; c < mColumns; ++c) {
            Vrim::TexVertex& v = At(c, r);
            v.u = (float(c) * mCellWidth + x) / tw;
            v.v = (float(r) * mCellHeight + y) / th;
            v.x = float(c) * mCellWidth;
            v.y = float(r) * mCellHeight;
        }
    }
}

void DistortionMesh::FitImage()
{
    if (mImage)
        SetSourceRect(0.0f, 0.0f, float(mImage->GetWidth()), float(mImage->GetHeight()));
}

void DistortionMesh::ResetVertices(const Vrim::Color& color)
{
    const uint32_t argb = color.ToARGB();
    for (int r = 0; r < mRows; ++r) {
        for (int c = 0; c < mColumns; ++c) {
            Vrim::TexVertex& v = At(c, r);
            v.x = float(c) * mCellWidth;
            v.y = float(r) * mCellHeight;
            v.color = argb;
        }
    }
}

void DistortionMesh::SetVertexColor(int column, int row, const Vrim::Color& color)
{
    if (Contains(column, row))
        At(column, row).color = color.ToARGB();
}

// Works on the current colours, so calls add up: 0.5 twice takes alpha 200 to 100 and then 50.
void DistortionMesh::ScaleAlpha(float factor)
{
    for (Vrim::TexVertex& v : mVertices) {
        Vrim::Color color(v.color, true);
        color.mAlpha = TruncInt(float(color.mAlpha) * factor);
        v.color = color.ToARGB();
    }
}

// Mode 0 offsets from the vertex's undistorted place and mode 2 from the mesh centre; other modes
// take x and y as they are.
void DistortionMesh::SetVertexPosition(int column, int row, float x, float y, int mode)
{
    if (!Contains(column, row))
        return;
    Vrim::TexVertex& v = At(column, row);
    if (mode == 0) {
        x += float(column) * mCellWidth;
        y += float(row) * mCellHeight;
    } else if (mode == 2) {
        x += float(mColumns - 1) * mCellWidth * 0.5f;
        y += float(mRows - 1) * mCellHeight * 0.5f;
    }
    v.x = x;
    v.y = y;
}

// Both triangles of a cell share the diagonal from a to d.
void DistortionMesh::Draw(Vrim::Graphics* g) const
{
    for (int r = 0; r + 1 < mRows; ++r) {
        for (int c = 0; c + 1 < mColumns; ++c) {
            const Vrim::TexVertex &a = At(c, r), &b = At(c + 1, r), &d = At(c + 1, r + 1), &e = At(c, r + 1);
            g->DrawTexturedTriangle(mImage, a, b, d);
            g->DrawTexturedTriangle(mImage, a, d, e);
        }
    }
}
