// Memory images cut into grids of textures, kept current with the images' pixels.
#include "display/TextureGrid.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <utility>

#include "display/D3DInterface.h"
#include "display/DDInterface.h"
#include "graphics/MemoryImage.h"

namespace Vrim {

using namespace plat;

namespace {

// Gives the smallest power of two not below n, and 1 for zero or negative n.
int NextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

// Clearing the lowest set bit leaves 0 only when there was a single one; zero itself is ruled out
// first.
bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Keeps the top four bits of each channel: 0x80FF4020 becomes 0x8F42.
uint32_t ToA4R4G4B4(uint32_t c)
{
    return ((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) | ((c >> 4) & 0x000F);
}

// Alpha is dropped, so Upload chooses this format only for images without transparency or
// translucency.
uint32_t ToR5G6B5(uint32_t c)
{
    return ((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F);
}

// The low four bits of each channel come back as 0, so 0x8F42 gives 0x80F04020, not the colour it
// was made from.
uint32_t FromA4R4G4B4(uint32_t t)
{
    return (t >> 12) << 28 | ((t >> 8) & 0xF) << 20 | ((t >> 4) & 0xF) << 12 | (t & 0xF) << 4;
}

// Alpha comes back as fully opaque and the lost low bits as 0: white returns as 0xFFF8FCF8.
uint32_t FromR5G6B5(uint32_t t)
{
    return 0xFF000000u | (t >> 11) << 19 | ((t >> 5) & 0x3F) << 10 | (t & 0x1F) << 3;
}

// A palette entry holds red in its lowest byte and blue in its third, so the two change places:
// 0xFF332211 becomes 0xFF112233.
uint32_t FromPaletteEntry(uint32_t e)
{
    return (e >> 24) << 24 | (e & 0xFF) << 16 | ((e >> 8) & 0xFF) << 8 | ((e >> 16) & 0xFF);
}

// Copies the first bytes of the word in memory, which on a little-endian machine are its low ones,
// where the converters put a short texel.
void PutTexel(uint8_t* p, uint32_t value, int bytes) { std::memcpy(p, &value, size_t(bytes)); }

uint32_t GetTexel(const uint8_t* p, int bytes)
{
    // Cleared first because a short texel fills only the low bytes.
    uint32_t v = 0;
    std::memcpy(&v, p, size_t(bytes));
    return v;
}

} // namespace

int BytesPerTexel(TextureFormat format)
{
    switch (format) {
    case TextureFormat_A8R8G8B8: return 4;
    case TextureFormat_A4R4G4B4:
    case TextureFormat_R5G6B5: return 2;
    case TextureFormat_Palette8: return 1;
    default: return 0;
    }
}

DDPixelFormat MakeTexturePixelFormat(TextureFormat format)
{
    switch (format) {
    case TextureFormat_A8R8G8B8: return ddformat::A8R8G8B8;
    case TextureFormat_A4R4G4B4: return ddformat::A4R4G4B4;
    case TextureFormat_R5G6B5: return ddformat::R5G6B5;
    case TextureFormat_Palette8: return ddformat::RGBP8;
    default: return DDPixelFormat{};
    }
}

// Compares against the output of MakeTexturePixelFormat, so the two functions stay each other's
// inverse when a format is added to both lists.
TextureFormat ClassifyTexturePixelFormat(const DDPixelFormat& format)
{
    for (TextureFormat f : {TextureFormat_A8R8G8B8, TextureFormat_A4R4G4B4, TextureFormat_R5G6B5,
                            TextureFormat_Palette8})
        if (SameFormat(format, MakeTexturePixelFormat(f)))
            return f;
    return TextureFormat_None;
}

const int32_t* BestPieceSizeTable()
{
    // Built on the first call and shared afterwards.
    static const auto table = [] {
        std::array<int32_t, 1024> t{};
        for (int n = 0; n < 1024; ++n) {
            const int p = NextPowerOfTwo(n);
            // Up to 64 unused texels are accepted for a single piece: length 200 gets 256, wasting
            // 56.
            if (p - n <= 64) {
                t[size_t(n)] = p;
                continue;
            }
            int s = p / 2;
            // Otherwise the side is halved until the remainder is below 64 or a power of two,
            // which a small last piece can hold. Length 400 leaves 144 at side 256, then 16 at
            // side 128, so it gets 128. The side never falls below 64, where every remainder is
            // small enough.
            while (n % s >= 64 && !IsPowerOfTwo(n % s))
                s /= 2;
            t[size_t(n)] = s;
        }
        return t;
    }();
    return table.data();
}

void ComputeTextureSize(int* width, int* height, bool exactPowerOfTwo, uint32_t flags)
{
    // This flag overrides the device limits and the aspect ratio below as well.
    if (flags & ImageFlag_Use64By64Subdivisions) {
        *width = 64;
        *height = 64;
        return;
    }
    // Without the exact request the result may be smaller than n, and the image then needs several
    // pieces along that side. Lengths from the device maximum upward get the maximum.
    auto side = [&](int n, int max) {
        n = std::max(n, 0);
        if (n >= max)
            return max;
        if (exactPowerOfTwo || (flags & ImageFlag_MinSubdivide))
            return NextPowerOfTwo(n);
        // Lengths past the table use its last entry, which is 1024.
        return BestPieceSizeTable()[std::min(n, 1023)];
    };
    int w = side(*width, D3DInterface::MaxTextureWidth);
    int h = side(*height, D3DInterface::MaxTextureHeight);
    w = std::max({w, D3DInterface::MinTextureWidth, 1});
    h = std::max({h, D3DInterface::MinTextureHeight, 1});
    // The shorter side is doubled until the ratio fits, so it stays a power of two: 256 x 8 under
    // a ratio of 8 becomes 256 x 32. The ratio is widened to 64 bits to keep the products from
    // overflowing.
    const int64_t r = std::max(D3DInterface::MaxTextureAspectRatio, 1);
    if (h < w) {
        while (w > r * h)
            h *= 2;
    } else if (w < h) {
        while (h > r * w)
            w *= 2;
    }
    *width = w;
    *height = h;
}

DirectDrawSurface* CreateTextureSurface(Direct3DDevice* device, DirectDraw* directDraw,
                                        int width, int height, TextureFormat format)
{
    if (!device || !directDraw)
        return nullptr;
    // A texture being replaced must not stay selected.
    if (D3DInterface::CheckResult(device->SetTexture(0, nullptr), "SetTexture NULL"))
        return nullptr;
    DDSurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    desc.width = uint32_t(width);
    desc.height = uint32_t(height);
    desc.pixelFormat = MakeTexturePixelFormat(format);
    desc.caps = DDSCAPS_TEXTURE;
    // A managed texture is moved in and out of video memory by the system, so no placement is
    // asked for here.
    desc.caps2 = DDSCAPS2_TEXTUREMANAGE;
    DirectDrawSurface* texture = nullptr;
    if (Failed(directDraw->CreateSurface(&desc, &texture)))
        return nullptr;
    return texture;
}

// Fills one piece with the image's pixels from (x, y) on, converting each to the texture's format.
// The texture may be larger than what is left of the image, since its sides are rounded up to
// powers of two.
void CopyImageToTexture(MemoryImage* image, DirectDrawSurface* texture, int x, int y,
                        int pieceWidth, int pieceHeight, TextureFormat format)
{
    if (!texture)
        return;
    DDSurfaceDesc desc;
    if (D3DInterface::CheckResult(texture->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY),
                                  "Lock Texture"))
        return;
    // Never past the texture itself.
    pieceWidth = std::min(pieceWidth, int(desc.width));
    pieceHeight = std::min(pieceHeight, int(desc.height));
    // Only the part the image covers; zero or less writes nothing, but the texture is still
    // unlocked.
    const int w = std::min(pieceWidth, image->mWidth - x);
    const int h = std::min(pieceHeight, image->mHeight - y);
    if (w > 0 && h > 0) {
        const bool palette = image->IsPaletteForm();
        const uint32_t* bits = palette ? nullptr : image->GetPixels();
        const int bytes = BytesPerTexel(format);
        auto* base = static_cast<uint8_t*>(desc.surface);
        for (int row = 0; row < h; ++row) {
            // Rows are stepped by the locked surface's pitch, which may be wider than the texels
            // of a row.
            uint8_t* out = base + size_t(row) * size_t(desc.pitch);
            const size_t from = size_t(y + row) * size_t(image->mWidth) + size_t(x);
            for (int col = 0; col < w; ++col) {
                const uint32_t c = palette ? image->mColorTable[image->mColorIndices[from + col]]
                                           : bits[from + size_t(col)];
                uint32_t texel = c;
                if (format == TextureFormat_A4R4G4B4)
                    texel = ToA4R4G4B4(c);
                else if (format == TextureFormat_R5G6B5)
                    texel = ToR5G6B5(c);
                else if (format == TextureFormat_Palette8)
                    texel = palette ? image->mColorIndices[from + col] : 0;
                PutTexel(out + size_t(col) * size_t(bytes), texel, bytes);
            }
            // The repeated edge texel keeps filtering at the image's edge off undefined texels.
            if (w < pieceWidth)
                std::memcpy(out + size_t(w) * size_t(bytes), out + size_t(w - 1) * size_t(bytes),
                            size_t(bytes));
        }
        // Runs after all rows are finished, so the copied last row already has its repeated edge
        // texel and the corner is covered too.
        if (h < pieceHeight)
            std::memcpy(base + size_t(h) * size_t(desc.pitch),
                        base + size_t(h - 1) * size_t(desc.pitch), size_t(desc.pitch));
    }
    D3DInterface::CheckResult(texture->Unlock(), "Texture Unlock");
}

// ---- TextureGrid ----

TextureGrid::TextureGrid(TextureGrid&& other) noexcept
    : mPieces(std::move(other.mPieces)), mPalette(std::exchange(other.mPalette, nullptr)),
      mImageWidth(other.mImageWidth), mImageHeight(other.mImageHeight), mColumns(other.mColumns),
      mRows(other.mRows), mPieceWidth(other.mPieceWidth), mPieceHeight(other.mPieceHeight),
      mChangeCount(other.mChangeCount), mTextureBytes(other.mTextureBytes),
      mUScale(other.mUScale), mVScale(other.mVScale), mFormat(other.mFormat),
      mImageFlags(other.mImageFlags)
{
    // The destructor releases whatever mPieces still lists, so the source must be left without the
    // textures it gave away.
    other.mPieces.clear();
}

TextureGrid::~TextureGrid() { ReleasePieces(); }

// Gives up every texture and the palette. The empty mPieces makes the next Upload lay the grid out
// anew.
void TextureGrid::ReleasePieces()
{
    for (TexturePiece& piece : mPieces)
        if (piece.mTexture)
            piece.mTexture->Release();
    mPieces.clear();
    mPieces.shrink_to_fit();
    mTextureBytes = 0;
    if (mPalette) {
        mPalette->Release();
        mPalette = nullptr;
    }
}

// Works out the grid and the size of each piece, with no textures yet; Upload creates them. An
// image 300 x 200 gets pieces of 256 x 256 where the device allows it: two columns, the second
// holding the remaining 44 pixels in a piece 64 wide, and one row.
void TextureGrid::Layout(MemoryImage* image)
{
    const int imageWidth = image->mWidth, imageHeight = image->mHeight;
    int pw = imageWidth, ph = imageHeight;
    // The sides come back as at least 1, so the divisions below are defined even for an empty
    // image.
    ComputeTextureSize(&pw, &ph, false, mImageFlags);
    int rw = pw, rh = ph;
    // The last column holds only the remainder, so it gets the smallest power of two that fits.
    // The height goes through the call too, because a narrow piece may have to change to satisfy
    // the aspect ratio.
    if (imageWidth % pw != 0) {
        rw = imageWidth % pw;
        ComputeTextureSize(&rw, &rh, true, mImageFlags);
    }
    int bw = pw, bh = ph;
    if (imageHeight % ph != 0) {
        bh = imageHeight % ph;
        ComputeTextureSize(&bw, &bh, true, mImageFlags);
    }
    // The corner piece belongs to both the last column and the last row and takes the width of one
    // and the height of the other.
    int cw = rw, ch = bh;
    ComputeTextureSize(&cw, &ch, true, mImageFlags);

    mPieceWidth = pw;
    mPieceHeight = ph;
    mColumns = (imageWidth + pw - 1) / pw;
    mRows = (imageHeight + ph - 1) / ph;
    // Every cell starts with the regular size; the last column, the last row and the corner then
    // overwrite it in that order. The corner must come last, since both loops write it.
    mPieces.assign(size_t(std::max(mColumns, 0)) * size_t(std::max(mRows, 0)),
                   TexturePiece{nullptr, pw, ph});
    if (mColumns > 0 && mRows > 0) {
        for (int row = 0; row < mRows; ++row)
            mPieces[size_t(row * mColumns + mColumns - 1)] = TexturePiece{nullptr, rw, rh};
        for (int col = 0; col < mColumns; ++col)
            mPieces[size_t((mRows - 1) * mColumns + col)] = TexturePiece{nullptr, bw, bh};
        mPieces.back() = TexturePiece{nullptr, cw, ch};
    }
    // The image's size measured in regular pieces: 300 pixels over 256 give about 1.17.
    mUScale = float(imageWidth) / float(pw);
    mVScale = float(imageHeight) / float(ph);
}

// Brings the textures up to date with the image: chooses a format, lays out and creates the pieces
// again if the old ones no longer fit, then refills all of them.
void TextureGrid::Upload(MemoryImage* image, Direct3DDevice* device, DirectDraw* directDraw)
{
    image->FreeSoftwareCaches();
    // Must precede the choice of format, which reads the transparency flags.
    image->UpdateAlphaFlags();

    TextureFormat format = TextureFormat_A8R8G8B8;
    // A reference to the renderer's shared set, so a format struck out below is gone for all later
    // uploads.
    uint32_t& supported = D3DInterface::SupportedTextureFormats;
    if (!image->mHasTransparency && !image->mHasTranslucency &&
        (supported & TextureFormat_R5G6B5) && !(image->mFlags & ImageFlag_UseA8R8G8B8))
        format = TextureFormat_R5G6B5;
    DirectDrawPalette* palette = nullptr;
    // A colour-table image prefers the palette format over whichever was chosen above. If the
    // palette cannot be made, the earlier choice stands and the format is no longer tried.
    if (image->IsPaletteForm() && (supported & TextureFormat_Palette8)) {
        uint32_t entries[256];
        for (int i = 0; i < 256; ++i) {
            const uint32_t c = image->mColorTable[i];
            entries[i] = PaletteEntry(c >> 16, c >> 8, c, c >> 24);
        }
        if (directDraw &&
            Succeeded(directDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_ALPHA,
                                                entries, &palette)))
            format = TextureFormat_Palette8;
        else
            supported &= ~uint32_t(TextureFormat_Palette8);
    }
    // Replaces only the 32-bit format, either because the image asks for it or because the device
    // lacks 32-bit textures.
    if (format == TextureFormat_A8R8G8B8 &&
        (((image->mFlags & ImageFlag_UseA4R4G4B4) && (supported & TextureFormat_A4R4G4B4)) ||
         !(supported & TextureFormat_A8R8G8B8)))
        format = TextureFormat_A4R4G4B4;

    // A new change count alone is not a reason: changed pixels of the same size, format and flags
    // are written into the existing textures.
    const bool rebuild = mImageWidth != image->mWidth || mImageHeight != image->mHeight ||
                         mFormat != format || mImageFlags != image->mFlags || mPieces.empty();
    if (rebuild) {
        ReleasePieces();
        mFormat = format;
        // Layout reads these flags, so they are stored before the call.
        mImageFlags = image->mFlags;
        Layout(image);
    }
    // After a rebuild this is already null; it matters when a palette grid is refilled, since each
    // upload makes a new palette and the grid owns just one.
    if (mPalette)
        mPalette->Release();
    mPalette = palette;

    size_t index = 0;
    // Visits the pieces row by row as Layout stored them, so the running index matches. Regular
    // piece sizes are the right step, because only the last column and row differ.
    for (int y = 0; y < image->mHeight; y += mPieceHeight) {
        for (int x = 0; x < image->mWidth; x += mPieceWidth, ++index) {
            TexturePiece& piece = mPieces[index];
            if (rebuild) {
                piece.mTexture =
                    CreateTextureSurface(device, directDraw, piece.mWidth, piece.mHeight, format);
                if (!piece.mTexture) {
                    // Marks the grid unusable, so GetTextureGrid reports failure and tries again
                    // on its next call. The pieces made so far are released by the rebuild of that
                    // upload.
                    mFormat = TextureFormat_None;
                    return;
                }
            }
            if (mPalette)
                piece.mTexture->SetPalette(mPalette);
            CopyImageToTexture(image, piece.mTexture, x, y, piece.mWidth, piece.mHeight, format);
        }
    }

    // Summed in 64 bits and capped to fit the field. Pieces of 256 x 256 and 64 x 256 at two bytes
    // a texel come to 163840.
    int64_t bytes = 0;
    for (const TexturePiece& piece : mPieces)
        bytes += int64_t(piece.mWidth) * piece.mHeight * BytesPerTexel(format);
    // The palette's 256 entries of four bytes.
    if (mPalette)
        bytes += 1024;
    mTextureBytes = int32_t(std::min<int64_t>(bytes, INT32_MAX));
    // Recorded only after every piece was handled, so an upload that stops early does not pass for
    // a current one.
    mImageWidth = image->mWidth;
    mImageHeight = image->mHeight;
    mChangeCount = image->mChangeCount;
    mFormat = format;
}

// A request that crosses the piece's edge is cut there: with pieces 256 wide, x 250 and width 20
// come back as width 6 and u from 250 / 256 to 1. Texture coordinates are relative to the piece's
// own size, which can be smaller in the last column and row.
DirectDrawSurface* TextureGrid::FindPiece(int x, int y, int* width, int* height, float* uLeft,
                                          float* vTop, float* uRight, float* vBottom)
{
    const int column = x / mPieceWidth, offsetX = x % mPieceWidth;
    const int row = y / mPieceHeight, offsetY = y % mPieceHeight;
    // Negative positions need their own test, since division rounds toward zero and -5 would land
    // in column 0. On this path the texture coordinates are left unwritten.
    if (x < 0 || y < 0 || column >= mColumns || row >= mRows) {
        *width = *height = 0;
        return nullptr;
    }
    const TexturePiece& piece = mPieces[size_t(mColumns * row + column)];
    const int right = std::min(offsetX + *width, piece.mWidth);
    const int bottom = std::min(offsetY + *height, piece.mHeight);
    *width = right - offsetX;
    *height = bottom - offsetY;
    *uLeft = float(offsetX) / float(piece.mWidth);
    *vTop = float(offsetY) / float(piece.mHeight);
    *uRight = float(right) / float(piece.mWidth);
    *vBottom = float(bottom) / float(piece.mHeight);
    return piece.mTexture;
}

// ---- The renderer's grid bookkeeping ----

bool D3DInterface::GetTextureGrid(MemoryImage* image)
{
    if (!image)
        return false;
    TextureGrid* grid = image->mTextureGrid;
    if (!grid) {
        grid = new TextureGrid;
        image->mTextureGrid = grid;
        grid->mDiscardPending = image->mWantDiscard;
        // Stays empty when there is no display; otherwise it guards the set of images until the
        // end of the block.
        std::unique_lock<std::recursive_mutex> lock;
        if (mDisplay)
            lock = std::unique_lock(mDisplay->mCritSect);
        Images.insert(image);
    }
    // Any difference in size, flags or change count means the textures are stale; a format of None
    // means there are none to use.
    if (grid->mFormat == TextureFormat_None || grid->mImageWidth != image->mWidth ||
        grid->mImageHeight != image->mHeight || grid->mChangeCount != image->mChangeCount ||
        grid->mImageFlags != image->mFlags)
        grid->Upload(image, mDevice, mDirectDraw);
    // The pixels go only once textures hold them: after a failed upload they are all there is.
    if (grid->mDiscardPending && grid->mFormat != TextureFormat_None) {
        grid->mDiscardPending = false;
        image->DiscardPixels();
    }
    return grid->mFormat != TextureFormat_None;
}

void D3DInterface::RemoveImage(MemoryImage* image)
{
    if (!image || !image->mTextureGrid)
        return;
    // The grid's destructor releases its textures and palette; the image itself stays alive.
    delete image->mTextureGrid;
    image->mTextureGrid = nullptr;
    std::unique_lock<std::recursive_mutex> lock;
    if (mDisplay)
        lock = std::unique_lock(mDisplay->mCritSect);
    Images.erase(image);
}

// Rebuilds the image's pixels from its textures, which works only while the grid still matches the
// image. The 16-bit formats return reduced colours. A failure on a later piece leaves the earlier
// ones already written.
bool D3DInterface::CopyTexturesToPixels(MemoryImage* image)
{
    TextureGrid* grid = image ? image->mTextureGrid : nullptr;
    if (!grid || grid->mChangeCount != image->mChangeCount ||
        grid->mFormat == TextureFormat_None || grid->mImageWidth != image->mWidth ||
        grid->mImageHeight != image->mHeight)
        return false;
    uint32_t* bits = image->mBits ? image->mBits : image->GetPixels();
    const int bytes = BytesPerTexel(grid->mFormat);
    for (int row = 0; row < grid->mRows; ++row) {
        for (int col = 0; col < grid->mColumns; ++col) {
            TexturePiece& piece = grid->mPieces[size_t(row * grid->mColumns + col)];
            if (!piece.mTexture)
                return false;
            DDSurfaceDesc desc;
            if (CheckResult(piece.mTexture->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY),
                            "Lock Texture"))
                return false;
            uint32_t palette[256] = {};
            if (grid->mFormat == TextureFormat_Palette8 && grid->mPalette)
                grid->mPalette->GetEntries(0, 256, palette);
            // Regular piece sizes give the position, since all pieces before this one are regular;
            // the piece's own size only limits the extent.
            const int x = grid->mPieceWidth * col, y = grid->mPieceHeight * row;
            // Stopping at the image's edge leaves out the padding and the repeated edge texels.
            const int w = std::min({image->mWidth - x, piece.mWidth, int(desc.width)});
            const int h = std::min({image->mHeight - y, piece.mHeight, int(desc.height)});
            const auto* base = static_cast<const uint8_t*>(desc.surface);
            for (int r = 0; r < h; ++r) {
                const uint8_t* in = base + size_t(r) * size_t(desc.pitch);
                uint32_t* out = bits + size_t(y + r) * size_t(image->mWidth) + size_t(x);
                for (int c = 0; c < w; ++c) {
                    const uint32_t t = GetTexel(in + size_t(c) * size_t(bytes), bytes);
                    switch (grid->mFormat) {
                    case TextureFormat_A4R4G4B4: out[c] = FromA4R4G4B4(t); break;
                    case TextureFormat_R5G6B5: out[c] = FromR5G6B5(t); break;
                    case TextureFormat_Palette8: out[c] = FromPaletteEntry(palette[t & 0xFF]); break;
                    default: out[c] = t; break;
                    }
                }
            }
            CheckResult(piece.mTexture->Unlock(), "Texture Unlock");
        }
    }
    return true;
}

} // namespace Vrim
