#pragma once
#include <cstdint>
#include <vector>

#include "graphics/Rect.h"
#include "platform/d3d/Direct3D.h"

namespace Vrim {

class MemoryImage;
struct Matrix3x3;
struct TexVertex;

// Texture pixel formats, as bits of a set.
enum TextureFormat : int32_t {
    TextureFormat_None = 0,
    TextureFormat_A8R8G8B8 = 1,
    TextureFormat_A4R4G4B4 = 2,
    TextureFormat_R5G6B5 = 4,
    TextureFormat_Palette8 = 8,
};

int BytesPerTexel(TextureFormat format);
plat::DDPixelFormat MakeTexturePixelFormat(TextureFormat format);
TextureFormat ClassifyTexturePixelFormat(const plat::DDPixelFormat& format);

// For lengths 0 to 1023: the piece side that wastes little of the texture.
const int32_t* BestPieceSizeTable();

// The side lengths a texture of about width x height gets on this device.
void ComputeTextureSize(int* width, int* height, bool exactPowerOfTwo, uint32_t flags);
// Null when the device or DirectDraw refuses it.
[[nodiscard]] plat::DirectDrawSurface* CreateTextureSurface(plat::Direct3DDevice* device,
                                              plat::DirectDraw* directDraw, int width, int height,
                                              TextureFormat format);
void CopyImageToTexture(MemoryImage* image, plat::DirectDrawSurface* texture, int x, int y,
                        int pieceWidth, int pieceHeight, TextureFormat format);

struct TexturePiece {
    plat::DirectDrawSurface* mTexture = nullptr; // owned
    int32_t mWidth = 0;
    int32_t mHeight = 0;
};

// The textures a memory image is drawn from in 3D mode: the image cut into pieces whose sides
// are powers of two within the device's limits, all in one format.
class TextureGrid {
public:
    TextureGrid() = default;
    TextureGrid(const TextureGrid&) = delete;
    TextureGrid& operator=(const TextureGrid&) = delete;
    // The textures and the palette go along.
    TextureGrid(TextureGrid&& other) noexcept;
    ~TextureGrid();

    void Upload(MemoryImage* image, plat::Direct3DDevice* device, plat::DirectDraw* directDraw);
    void Layout(MemoryImage* image);
    // The piece holding (x, y); width and height shrink to the part inside that piece.
    plat::DirectDrawSurface* FindPiece(int x, int y, int* width, int* height, float* uLeft,
                                       float* vTop, float* uRight, float* vBottom);
    void ReleasePieces();

    void DrawQuads(plat::Direct3DDevice* device, float x, float y, const Rect& src,
                   uint32_t diffuse);
    void DrawTransformed(plat::Direct3DDevice* device, const Matrix3x3& matrix, const Rect& src,
                         uint32_t diffuse, const Rect* clip, float tx, float ty, bool centered);
    // clip may be null; triangles reaching out of it are cut at its edges.
    void DrawTriangles(plat::Direct3DDevice* device, const TexVertex* vertices,
                       int triangleCount, uint32_t drawColour, float tx, float ty,
                       const Rect* clip = nullptr);

    std::vector<TexturePiece> mPieces;      // row by row from the top-left
    plat::DirectDrawPalette* mPalette = nullptr; // owned
    int32_t mImageWidth = 0;
    int32_t mImageHeight = 0;
    int32_t mColumns = 0;
    int32_t mRows = 0;
    int32_t mPieceWidth = 64;
    int32_t mPieceHeight = 64;
    uint32_t mChangeCount = 0;
    // Over all pieces: width x height x bytes per texel, plus 1024 while a palette is held.
    int32_t mTextureBytes = 0;
    float mUScale = 0;
    float mVScale = 0;
    // None while the grid holds no usable textures.
    TextureFormat mFormat = TextureFormat_None;
    uint32_t mImageFlags = 0;
    // The image wished its pixels discarded and no upload has held them yet.
    bool mDiscardPending = false;
};

} // namespace Vrim
