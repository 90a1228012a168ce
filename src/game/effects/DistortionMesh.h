#pragma once
// A grid of textured vertices over an image, drawn as two textured triangles per cell: moving
// and colouring the vertices bends and fades the image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/Color.h"
#include "graphics/TexVertex.h"

namespace Vrim {
class Graphics;
class Image;
}

class DistortionMesh {
public:
    // Needs at least two columns and two rows.
    DistortionMesh(int columns, int rows);
    virtual ~DistortionMesh() = default;

    void SetImage(Vrim::Image* image) { mImage = image; }
    // Lays the grid over the source rectangle: texture coordinates from it, positions from (0, 0).
    void SetSourceRect(float x, float y, float width, float height);
    void FitImage();
    // Positions back on the grid of the last source rectangle; texture coordinates kept.
    void ResetVertices(const Vrim::Color& color);
    void SetVertexColor(int column, int row, const Vrim::Color& color);
    void ScaleAlpha(float factor);
    // mode 0: grid position + (x, y); 2: grid centre + (x, y); else (x, y) as given.
    void SetVertexPosition(int column, int row, float x, float y, int mode);
    void Draw(Vrim::Graphics* g) const;

    Vrim::TexVertex& At(int column, int row) { return mVertices[size_t(row * mColumns + column)]; }
    const Vrim::TexVertex& At(int column, int row) const { return mVertices[size_t(row * mColumns + column)]; }
    bool Contains(int column, int row) const { return column >= 0 && column < mColumns && row >= 0 && row < mRows; }

    std::vector<Vrim::TexVertex> mVertices;  // row-major
    int32_t mRows;
    int32_t mColumns;
    float mCellWidth = 0.0f;
    float mCellHeight = 0.0f;
    float mSourceX = 0.0f, mSourceY = 0.0f, mSourceWidth = 0.0f, mSourceHeight = 0.0f;
    Vrim::Image* mImage = nullptr;  // not owned
};
