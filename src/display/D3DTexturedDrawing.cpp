// Images drawn through their texture grids: screen-aligned quads, transformed and clipped quads,
// and textured triangle lists cut at the pieces' borders.
#include <algorithm>
#include <cmath>

#include "display/D3DInterface.h"
#include "display/D3DVertex.h"
#include "display/TextureGrid.h"
#include "graphics/MemoryImage.h"
#include "graphics/TexVertex.h"

namespace Vrim {

using namespace plat;

namespace {

// Sets position, texture coordinates and colour only; the remaining fields keep what a fresh
// TLVertex holds.
TLVertex Textured(float x, float y, float u, float v, uint32_t diffuse)
{
    TLVertex t;
    t.sx = x;
    t.sy = y;
    t.tu = u;
    t.tv = v;
    t.color = diffuse;
    return t;
}

// The part of src inside the image, and how far its corner moved.
bool ClipSourceToImage(const Rect& src, int imageWidth, int imageHeight, Rect& inside, int& dx,
                       int& dy)
{
    // For a src at (-5, 0) sized 20x10 on a 64x64 image, inside becomes (0, 0, 15, 10), dx 5 and
    // dy 0. Without an overlap the three outputs are not written, so callers must stop on false.
    const int left = std::max(src.mX, 0), top = std::max(src.mY, 0);
    const int right = std::min(src.mX + src.mWidth, imageWidth);
    const int bottom = std::min(src.mY + src.mHeight, imageHeight);
    if (right <= left || bottom <= top)
        return false;
    inside = Rect(left, top, right - left, bottom - top);
    dx = left - src.mX;
    dy = top - src.mY;
    return true;
}

// Visits the parts of src that lie in one piece each, row by row; local positions are offsets
// from src's corner.
template <typename Visit>
void WalkPieces(TextureGrid& grid, const Rect& src, Visit visit)
{
    int sy = src.mY;
    while (sy < src.mY + src.mHeight) {
        int sx = src.mX;
        int rowHeight = 0;
        while (sx < src.mX + src.mWidth) {
            // FindPiece is given the whole remaining size in w and h, and the walk moves on by
            // what it leaves there. With a piece border at 64, a src starting at 50 and 40 wide is
            // visited as 14 and then 26 pixels.
            int w = src.mX + src.mWidth - sx, h = src.mY + src.mHeight - sy;
            float uLeft, vTop, uRight, vBottom;
            DirectDrawSurface* texture =
                grid.FindPiece(sx, sy, &w, &h, &uLeft, &vTop, &uRight, &vBottom);
            if (w <= 0 || h <= 0)
                break;
            visit(texture, sx - src.mX, sy - src.mY, w, h, uLeft, vTop, uRight, vBottom);
            sx += w;
            // The walk steps down by the height of the last piece visited, so the pieces of one
            // row have to report the same height.
            rowHeight = h;
        }
        // Nothing was found at the start of this row; going on would repeat the same sy forever.
        if (rowHeight <= 0)
            return;
        sy += rowHeight;
    }
}

} // namespace

void TextureGrid::DrawQuads(Direct3DDevice* device, float x, float y, const Rect& src,
                            uint32_t diffuse)
{
    Rect inside;
    int ox, oy;
    if (src.mWidth <= 0 || src.mHeight <= 0 ||
        !ClipSourceToImage(src, mImageWidth, mImageHeight, inside, ox, oy))
        return;
    // Trimming moved the source corner, so the destination moves by the same amount and the
    // visible pixels stay where the full rectangle would have put them.
    x += float(ox);
    y += float(oy);
    WalkPieces(*this, inside,
               [&](DirectDrawSurface* texture, int lx, int ly, int w, int h, float uLeft,
                   float vTop, float uRight, float vBottom) {
                   // Direct3D 7 has pixel centres at whole coordinates; the half-pixel shift makes
                   // texels fall on pixels instead of between them.
                   const float dx = x + float(lx) - 0.5f, dy = y + float(ly) - 0.5f;
                   const TLVertex strip[4] = {
                       Textured(dx, dy, uLeft, vTop, diffuse),
                       Textured(dx, dy + float(h), uLeft, vBottom, diffuse),
                       Textured(dx + float(w), dy, uRight, vTop, diffuse),
                       Textured(dx + float(w), dy + float(h), uRight, vBottom, diffuse),
                   };
                   D3DInterface::CheckResult(device->SetTexture(0, texture), "SetTexture gTexture");
                   D3DInterface::CheckResult(
                       device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, strip, 4, 0),
                       "DrawPrimitive (Tri) 1");
               });
}

// Transforms the corners of each piece separately and cuts only the pieces that need it; a null
// clip means no cutting. tx and ty are added after the matrix, so it neither turns nor scales
// them.
void TextureGrid::DrawTransformed(Direct3DDevice* device, const Matrix3x3& matrix,
                                  const Rect& src, uint32_t diffuse, const Rect* clip, float tx,
                                  float ty, bool centered)
{
    Rect inside;
    int ox, oy;
    if (src.mWidth <= 0 || src.mHeight <= 0 ||
        !ClipSourceToImage(src, mImageWidth, mImageHeight, inside, ox, oy))
        return;
    // Half of the full src size, not of the trimmed part, so an image cut at its border still
    // turns about the middle of the requested rectangle.
    const float originX = centered ? -float(src.mWidth) / 2 : 0.0f;
    const float originY = centered ? -float(src.mHeight) / 2 : 0.0f;
    const float shift = centered ? 0.0f : 0.5f;
    WalkPieces(*this, inside,
               [&](DirectDrawSurface* texture, int px, int py, int w, int h, float uLeft,
                   float vTop, float uRight, float vBottom) {
                   // ox and oy put back what trimming removed; px and py place the piece within
                   // the trimmed part. For a centred src 20 wide at x -5, the first piece starts
                   // at -10 + 5 = -5.
                   const float lx = originX + float(ox + px), ly = originY + float(oy + py);
                   const float cx[4] = {lx, lx, lx + float(w), lx + float(w)};
                   const float cy[4] = {ly, ly + float(h), ly, ly + float(h)};
                   const float cu[4] = {uLeft, uLeft, uRight, uRight};
                   const float cv[4] = {vTop, vBottom, vTop, vBottom};
                   TLVertex corner[4];
                   bool needsClip = false;
                   for (int i = 0; i < 4; ++i) {
                       float X, Y;
                       matrix.TransformPoint(cx[i], cy[i], X, Y);
                       corner[i] = Textured(X + tx - shift, Y + ty - shift, cu[i], cv[i], diffuse);
                       if (clip) {
                           const float sx = corner[i].sx, sy = corner[i].sy;
                           // Right and bottom are exclusive: with mX 0 and mWidth 100, a corner at
                           // x 100 counts as outside.
                           const bool in = sx >= float(clip->mX) && sy >= float(clip->mY) &&
                                           sx < float(clip->mX + clip->mWidth) &&
                                           sy < float(clip->mY + clip->mHeight);
                           needsClip |= !in;
                       }
                   }
                   D3DInterface::CheckResult(device->SetTexture(0, texture), "SetTexture gTexture");
                   // The clip rectangle is convex, so four corners inside mean the whole quad is
                   // inside.
                   if (!needsClip) {
                       D3DInterface::CheckResult(device->DrawPrimitive(D3DPT_TRIANGLESTRIP,
                                                                       D3DFVF_TLVERTEX, corner, 4,
                                                                       0),
                                                 "DrawPrimitive (Tri) 3");
                       // Leaves only the lambda; WalkPieces continues with the next piece.
                       return;
                   }
                   // The corners are in strip order, but cutting follows the outline, so the last
                   // two are swapped: 0, 1, 3, 2. Unswapped, the outline would cross itself. clip
                   // is not null here, because needsClip is set only when there is one.
                   VertexList polygon;
                   polygon.Add(corner[0]);
                   polygon.Add(corner[1]);
                   polygon.Add(corner[3]);
                   polygon.Add(corner[2]);
                   D3DInterface::DrawClippedPolygon(polygon, clip, device);
               });
}

namespace {

// The part of the polygon inside the rectangle: left and top edges included, right and bottom
// left out.
void ClipToRect(VertexList& polygon, const Rect& clip)
{
    // The passes append to their target, so each list is emptied before it is written again. Four
    // passes bring the result back into polygon. Component 0 is sx, 1 is sy.
    VertexList other;
    ClipPolygonKeepAtLeast(0, float(clip.mX), polygon, other);
    polygon.Clear();
    ClipPolygonKeepAtLeast(1, float(clip.mY), other, polygon);
    other.Clear();
    ClipPolygonKeepBelow(0, float(clip.mX + clip.mWidth), polygon, other);
    polygon.Clear();
    ClipPolygonKeepBelow(1, float(clip.mY + clip.mHeight), other, polygon);
}

// Uses the same half-open borders as ClipToRect; the two must agree on what lies inside.
bool Inside(const TLVertex& v, const Rect& clip)
{
    return v.sx >= float(clip.mX) && v.sy >= float(clip.mY) &&
           v.sx < float(clip.mX + clip.mWidth) && v.sy < float(clip.mY + clip.mHeight);
}

} // namespace

// Takes one of two ways: a grid whose scales are at most 1 is drawn from its first texture in
// batches, a larger one has every triangle cut into a part per piece. Vertex positions are moved
// by tx and ty alone, without a half-pixel shift.
void TextureGrid::DrawTriangles(Direct3DDevice* device, const TexVertex* vertices,
                                int triangleCount, uint32_t drawColour, float tx, float ty,
                                const Rect* clip)
{
    if (!vertices || triangleCount <= 0 || mPieces.empty())
        return;
    // Scaling makes texture coordinates count pieces: with mUScale 2.5, a u of 0.5 becomes 1.25, a
    // quarter into the second column. A vertex colour of 0 stands for drawColour, so fully
    // transparent black cannot be given per vertex.
    auto vertexOf = [&](const TexVertex& v) {
        return Textured(tx + v.x, ty + v.y, v.u * mUScale, v.v * mVScale,
                        v.color != 0 ? v.color : drawColour);
    };
    if (mUScale <= 1.0f && mVScale <= 1.0f) {
        D3DInterface::CheckResult(device->SetTexture(0, mPieces[0].mTexture),
                                  "SetTexture gTexture");
        constexpr int kBatch = 100;
        VertexList batch;
        auto flush = [&] {
            if (batch.Count() == 0)
                return;
            D3DInterface::CheckResult(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX,
                                                            batch.Data(), uint32_t(batch.Count()),
                                                            0),
                                      "DrawPrimitive (TriList)");
            batch.Clear();
        };
        VertexList polygon;
        for (int t = 0; t < triangleCount; ++t) {
            TLVertex tri[3];
            for (int k = 0; k < 3; ++k)
                tri[k] = vertexOf(vertices[3 * t + k]);
            // One vertex outside is enough to leave the batch. The batch goes out first because
            // overlapping or blended triangles depend on drawing order.
            if (clip && !(Inside(tri[0], *clip) && Inside(tri[1], *clip) && Inside(tri[2], *clip))) {
                // Cut at the clip rectangle, drawn in its place among the batched ones.
                flush();
                polygon.Clear();
                for (const TLVertex& v : tri)
                    polygon.Add(v);
                D3DInterface::DrawClippedPolygon(polygon, clip, device);
                continue;
            }
            for (const TLVertex& v : tri)
                batch.Add(v);
            // The count grows by three from zero, so it meets 300 exactly and no triangle is split
            // between two draws.
            if (batch.Count() == 3 * kBatch)
                flush();
        }
        // Sends the last, partly filled batch.
        flush();
        return;
    }
    const TexturePiece& first = mPieces[0];
    VertexList polygon;
    for (int t = 0; t < triangleCount; ++t) {
        TLVertex tri[3];
        for (int k = 0; k < 3; ++k)
            tri[k] = vertexOf(vertices[3 * t + k]);
        const float lowU = std::min({mUScale, tri[0].tu, tri[1].tu, tri[2].tu});
        const float highU = std::max({0.0f, tri[0].tu, tri[1].tu, tri[2].tu});
        const float lowV = std::min({mVScale, tri[0].tv, tri[1].tv, tri[2].tv});
        const float highV = std::max({0.0f, tri[0].tv, tri[1].tv, tri[2].tv});
        // The limits are tested before the conversion because turning an out-of-range float into
        // an int is undefined.
        auto clampTo = [](float value, int limit) {
            if (!(value > 0)) // NaN too
                return 0;
            return value >= float(limit) ? limit : int(value);
        };
        // Floor and ceiling form a half-open range: U from 1.2 to 2.5 gives col0 1 and col1 3, so
        // columns 1 and 2 are drawn.
        const int col0 = clampTo(std::floor(lowU), mColumns);
        const int col1 = clampTo(std::ceil(highU), mColumns);
        const int row0 = clampTo(std::floor(lowV), mRows);
        const int row1 = clampTo(std::ceil(highV), mRows);
        for (int row = row0; row < row1; ++row) {
            for (int col = col0; col < col1; ++col) {
                const TexturePiece& piece = mPieces[size_t(row * mColumns + col)];
                polygon.Clear();
                // Each vertex is copied, so the shift for this piece does not carry over to the
                // next one.
                for (TLVertex v : tri) {
                    v.tu -= float(col);
                    v.tv -= float(row);
                    // Coordinates are in units of the first piece, while the last row and column
                    // may have another size. With heights 256 and 64, a local tv of 0.25 becomes
                    // 1.0, the lower edge of the small piece.
                    if (row == mRows - 1)
                        v.tv *= float(first.mHeight) / float(piece.mHeight);
                    if (col == mColumns - 1)
                        v.tu *= float(first.mWidth) / float(piece.mWidth);
                    polygon.Add(v);
                }
                // Cutting in texture space leaves the part this piece covers; positions and
                // colours are interpolated along with it, so it stays in place on the screen.
                ClipPolygonToUnitSquare(polygon);
                if (clip)
                    ClipToRect(polygon, *clip);
                // Fewer than three points enclose no area: the triangle missed this piece or the
                // clip rectangle.
                if (polygon.Count() < 3)
                    continue;
                D3DInterface::CheckResult(device->SetTexture(0, piece.mTexture),
                                          "SetTexture gTexture");
                // A triangle cut by straight borders stays convex, which is what lets a fan fill
                // it.
                D3DInterface::CheckResult(device->DrawPrimitive(D3DPT_TRIANGLEFAN,
                                                                D3DFVF_TLVERTEX, polygon.Data(),
                                                                uint32_t(polygon.Count()), 0),
                                          "DrawPrimitive (Tri) 4");
            }
        }
    }
}

// ---- The renderer's textured operations ----

TextureGrid* D3DInterface::StartTextured(Image* image, DrawMode drawMode, bool linear)
{
    // The checks run in this order and stop at the first failure, so no grid is requested without
    // a prepared scene. Callers take null as nothing to draw.
    MemoryImage* memory = AsMemoryImage(image);
    if (!memory || !PrepareScene() || !GetTextureGrid(memory))
        return nullptr;
    SetBlendMode(int(drawMode), nullptr, image);
    SetTextureFilter(linear);
    return memory->mTextureGrid;
}

void D3DInterface::Blt(Image* image, float x, float y, const Rect& src, const Color& color,
                       DrawMode drawMode, bool linear)
{
    // DrawQuads knows no matrix, so with a transform active the position becomes a translation and
    // linear is ignored in favour of smooth filtering.
    if (!TransformStack.empty()) {
        Matrix3x3 m;
        m.Translate(x, y);
        BltTransformed(image, nullptr, color, drawMode, src, m, true, 0, 0, false);
        return;
    }
    if (TextureGrid* grid = StartTextured(image, drawMode, linear))
        grid->DrawQuads(mDevice, x, y, src, DiffuseOf(color));
}

void D3DInterface::BltTransformed(Image* image, const Rect* clip, const Color& color,
                                  DrawMode drawMode, const Rect& src, const Matrix3x3& matrix,
                                  bool bilinear, float tx, float ty, bool centered)
{
    Matrix3x3 m = matrix;
    if (!TransformStack.empty()) {
        bilinear = true;
        const Matrix3x3& top = TransformStack.back();
        // With no offset, centered stays set and DrawTransformed does the centring itself.
        if (tx == 0 && ty == 0) {
            m = top.Multiply(matrix);
        } else {
            Matrix3x3 t;
            t.Translate(tx, ty);
            // Read from right to left: centre the image, apply the matrix, add the offset, then
            // apply the stack's top. The offset has to come before the top transform so that it is
            // transformed too.
            m = top.Multiply(t).Multiply(matrix);
            if (centered) {
                Matrix3x3 c;
                c.Translate(-float(src.mWidth) / 2, -float(src.mHeight) / 2);
                m = m.Multiply(c);
            }
            // Both are now part of m; left set, DrawTransformed would apply them a second time.
            tx = ty = 0;
            centered = false;
        }
    }
    if (TextureGrid* grid = StartTextured(image, drawMode, bilinear))
        grid->DrawTransformed(mDevice, m, src, DiffuseOf(color), clip, tx, ty, centered);
}

void D3DInterface::BltClipped(Image* image, float x, float y, const Rect& src, const Rect& clip,
                              const Color& color, DrawMode drawMode)
{
    Matrix3x3 m;
    m.Translate(x, y);
    BltTransformed(image, &clip, color, drawMode, src, m, true, 0, 0, false);
}

void D3DInterface::BltFlipped(Image* image, float x, float y, const Rect& src,
                              const Color& color, DrawMode drawMode, bool bilinear)
{
    // Shifting left by the width before mirroring keeps the image in its own box. With width 10
    // and x 100, local 0 lands at 110 and local 10 at 100.
    Matrix3x3 m;
    m.Translate(-float(src.mWidth), 0);
    m.Scale(-1, 1);
    m.Translate(x, y);
    BltTransformed(image, nullptr, color, drawMode, src, m, bilinear, 0, 0, false);
}

void D3DInterface::StretchBlt(Image* image, const Rect& dest, const Rect& src, const Rect& clip,
                              const Color& color, DrawMode drawMode, bool fastStretch,
                              bool mirror)
{
    // Also keeps the divisions below from dividing by zero.
    if (src.mWidth <= 0 || src.mHeight <= 0)
        return;
    const float sx = float(dest.mWidth) / float(src.mWidth);
    const float sy = float(dest.mHeight) / float(src.mHeight);
    Matrix3x3 m;
    if (mirror) {
        // The shift is in source pixels, so it precedes the scaling. For src width 10 and dest
        // width 40, local 0 goes to -10, then 40, the right edge of dest.
        m.Translate(-float(src.mWidth), 0);
        m.Scale(-sx, sy);
    } else {
        m.Scale(sx, sy);
    }
    m.Translate(float(dest.mX), float(dest.mY));
    // fastStretch turns filtering off, though BltTransformed turns it on again while a transform
    // is active.
    BltTransformed(image, &clip, color, drawMode, src, m, !fastStretch, 0, 0, false);
}

void D3DInterface::BltRotated(Image* image, float x, float y, const Rect& clip,
                              const Color& color, DrawMode drawMode, double angle, float centerX,
                              float centerY, const Rect& src)
{
    // The pivot is measured from the image's corner. It is moved to the origin, turned about, then
    // put at x + centerX, y + centerY, so an angle of 0 leaves the corner at (x, y).
    Matrix3x3 m;
    m.Translate(-centerX, -centerY);
    m.Rotate(float(angle));
    m.Translate(x + centerX, y + centerY);
    BltTransformed(image, &clip, color, drawMode, src, m, true, 0, 0, false);
}

void D3DInterface::DrawTexturedTriangles(const TexVertex* vertices, int triangleCount,
                                         const Color& color, DrawMode drawMode, Image* texture,
                                         float tx, float ty, bool bilinear, const Rect* clip)
{
    // The transform stack is not consulted here; only tx and ty move the vertices.
    if (TextureGrid* grid = StartTextured(texture, drawMode, bilinear))
        grid->DrawTriangles(mDevice, vertices, triangleCount, DiffuseOf(color), tx, ty, clip);
}

} // namespace Vrim
