/*
 * Keeps one picture in several interchangeable forms and converts between them on demand: plain
 * words, a palette with indices, premultiplied words in the display's layout, and the display's
 * textures. GetPixels brings the plain words back from whichever form is left, while run lengths
 * and additive texels are built on first request and cached. Code that writes into the words must
 * call MarkPixelsChanged afterwards, or the caches go stale. ConvertToPalette and DiscardPixels
 * may free the words, so a pointer from GetPixels must not be kept across them.
 */
#include "graphics/MemoryImage.h"

#include <algorithm>
#include <cstring>

#include "graphics/ImageRegistry.h"
#include "graphics/NativeDisplay.h"
#include "graphics/PixelRows.h"

namespace Vrim {

ImageRegistry* gImageRegistry = nullptr;

namespace {

// The usual 32-bit format, for images drawn with no display.
const NativeDisplay& DefaultDisplay()
{
    static const NativeDisplay display;
    return display;
}

size_t PixelCount(int width, int height)
{
    // A side of zero or less gives 0, so buffers sized from this still have room for their extra
    // element.
    return width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
}

// One byte per pixel: the pixels left in its run of one class, capped at 255.
template <typename ClassOf>
void BuildRuns(uint8_t* runs, int width, int height, ClassOf classOf)
{
    for (int y = 0; y < height; ++y) {
        uint8_t* row = runs + size_t(y) * size_t(width);
        int start = 0;
        while (start < width) {
            int cls = classOf(size_t(y) * size_t(width) + size_t(start));
            int end = start + 1;
            while (end < width && classOf(size_t(y) * size_t(width) + size_t(end)) == cls)
                ++end;
            // A run of three gives 3, 2, 1. In a run of 300 the first 46 pixels hold 255 and the
            // next holds 254, so a reader that jumps by the value lands inside the same run.
            for (int i = start; i < end; ++i)
                row[i] = uint8_t(std::min(end - i, 255));
            start = end;
        }
    }
}

int AlphaClass(uint32_t pixel)
{
    uint32_t a = pixel >> 24;
    // Partial alphas from 1 to 254 share class 2, so one run may mix different alphas.
    return a == 0 ? 0 : a == 255 ? 1 : 2;
}

} // namespace

MemoryImage* AsMemoryImage(Image* image)
{
    return dynamic_cast<MemoryImage*>(image);
}

MemoryImage::MemoryImage() : MemoryImage(gImageRegistry) {}

// The registry must outlive the image, because the destructor calls it to unregister.
MemoryImage::MemoryImage(ImageRegistry* app) : mApp(app)
{
    if (mApp)
        mApp->RegisterMemoryImage(this);
}

MemoryImage::~MemoryImage()
{
    if (mApp)
        mApp->UnregisterMemoryImage(this);
    delete[] mBits;
    delete[] mDisplayData;
    delete[] mAlphaRuns;
    delete[] mAdditiveRuns;
    delete[] mAdditiveTexels;
    delete[] mColorIndices;
    delete[] mColorTable;
}

// The cached copy is returned whichever display is passed, so a change of pixel layout needs
// FreeDisplayCaches first.
uint32_t* MemoryImage::GetDisplayPremultipliedData(NativeDisplay* display)
{
    if (mDisplayData)
        return mDisplayData;
    // The flags are settled while there are still pixels to scan; DiscardPixels frees the words
    // right after this call.
    UpdateAlphaFlags();
    const NativeDisplay& d = display ? *display : DefaultDisplay();

    const uint32_t* src;
    size_t n;
    // For a palette only the 256 table entries are converted, and readers must go through
    // mColorIndices to reach a pixel.
    bool fromPalette = IsPaletteForm();
    if (fromPalette) {
        src = mColorTable;
        n = 256;
    } else {
        src = GetPixels();
        n = PixelCount(mWidth, mHeight);
    }
    uint32_t* out = new uint32_t[n + 1];
    out[n] = kSentinel;
    for (size_t i = 0; i < n; ++i) {
        uint32_t w = src[i];
        // Alpha plus one lets a shift stand in for a division and keeps opaque colours exact. With
        // 8 bits per channel, 200 at alpha 255 gives 200 * 256 >> 8 = 200, and at alpha 127 it
        // gives 100. With 5 bits the shift is 11 and opaque 200 becomes 25.
        uint32_t a1 = (w >> 24) + 1;
        uint32_t r = (((w >> 16) & 0xFF) * a1 >> (16 - d.mRedBits)) << d.mRedShift;
        uint32_t g = (((w >> 8) & 0xFF) * a1 >> (16 - d.mGreenBits)) << d.mGreenShift;
        uint32_t b = ((w & 0xFF) * a1 >> (16 - d.mBlueBits)) << d.mBlueShift;
        out[i] = (w & 0xFF000000) | (r & d.mRedMask) | (g & d.mGreenMask) | (b & d.mBlueMask);
    }
    mDisplayData = out;
    mDisplayDataFromPalette = fromPalette;
    return mDisplayData;
}

uint8_t* MemoryImage::GetAlphaRunLengths()
{
    UpdateAlphaFlags();
    if (mAlphaRuns)
        return mAlphaRuns;
    size_t n = PixelCount(mWidth, mHeight);
    uint8_t* runs = new uint8_t[n + 1];
    int w = std::max(mWidth, 0), h = std::max(mHeight, 0);
    // Reading the palette or the display copy avoids rebuilding the plain words. The display copy
    // serves here because it keeps the original alpha in its top byte.
    if (IsPaletteForm()) {
        BuildRuns(runs, w, h, [&](size_t i) { return AlphaClass(mColorTable[mColorIndices[i]]); });
    } else if (mDisplayData && !mDisplayDataFromPalette) {
        BuildRuns(runs, w, h, [&](size_t i) { return AlphaClass(mDisplayData[i]); });
    } else {
        const uint32_t* bits = GetPixels();
        BuildRuns(runs, w, h, [&](size_t i) { return AlphaClass(bits[i]); });
    }
    mAlphaRuns = runs;
    return mAlphaRuns;
}

const uint32_t* MemoryImage::GetAdditiveTexels()
{
    if (mAdditiveTexels)
        return mAdditiveTexels;
    if (mChangesOften || IsPaletteForm())
        return nullptr;
    const uint32_t* bits = GetPixels();
    if (!bits)
        return nullptr;
    const size_t n = PixelCount(mWidth, mHeight);
    mAdditiveTexels = new uint32_t[n + 1];
    PixelRows::PremultiplyForAdd(mAdditiveTexels, bits, n);
    mAdditiveTexels[n] = 0;
    return mAdditiveTexels;
}

uint8_t* MemoryImage::GetAdditiveRunLengths(NativeDisplay* display)
{
    if (mAdditiveRuns)
        return mAdditiveRuns;
    // This call comes first because it may set mDisplayDataFromPalette, which decides below how
    // data is indexed.
    const uint32_t* data = GetDisplayPremultipliedData(display);
    size_t n = PixelCount(mWidth, mHeight);
    uint8_t* runs = new uint8_t[n + 1];
    int w = std::max(mWidth, 0), h = std::max(mHeight, 0);
    if (mDisplayDataFromPalette) {
        BuildRuns(runs, w, h,
                  [&](size_t i) { return (data[mColorIndices[i]] & 0xFFFFFF) == 0 ? 0 : 1; });
    } else {
        // Class 0 is a pixel whose premultiplied colour is black and so adds nothing. 0x00FF0000
        // falls in it, since 255 * 1 >> 8 is 0.
        BuildRuns(runs, w, h, [&](size_t i) { return (data[i] & 0xFFFFFF) == 0 ? 0 : 1; });
    }
    mAdditiveRuns = runs;
    return mAdditiveRuns;
}

void MemoryImage::DiscardPixels()
{
    // Remembered even when nothing can be freed now, so that ReapplyStorageOptions tries again.
    mWantDiscard = true;
    bool is3D = mApp && mApp->IsDisplay3D();
    if (!is3D) {
        if (!mBits && !mColorIndices)
            return;
        // The display copy has to exist before the words go, as GetPixels will rebuild them from
        // it.
        GetDisplayPremultipliedData(mApp ? mApp->GetNativeDisplay() : nullptr);
        delete[] mBits;
        mBits = nullptr;
        // A display copy made of table entries is useless without the indices, so the palette
        // stays in that case.
        if (mTextureGrid && !mDisplayDataFromPalette) {
            delete[] mColorIndices;
            mColorIndices = nullptr;
            delete[] mColorTable;
            mColorTable = nullptr;
        }
    } else {
        // On a 3D display the textures are the copy that GetPixels reads back; without them the
        // pixels must stay.
        if (!mTextureGrid)
            return;
        delete[] mBits;
        mBits = nullptr;
        delete[] mColorIndices;
        mColorIndices = nullptr;
        delete[] mColorTable;
        mColorTable = nullptr;
    }
}

void MemoryImage::FreeSoftwareCaches()
{
    // The display copy deleted below may be the last form of the picture, so the plain words are
    // rebuilt from it first.
    if (!mBits && !mColorIndices)
        GetPixels();
    delete[] mDisplayData;
    mDisplayData = nullptr;
    delete[] mAdditiveRuns;
    mAdditiveRuns = nullptr;
    delete[] mAlphaRuns;
    mAlphaRuns = nullptr;
    delete[] mAdditiveTexels;
    mAdditiveTexels = nullptr;
}

void MemoryImage::Free3DTextures()
{
    if (mApp)
        mApp->DropImageTexture(this);
}

void MemoryImage::FreeAllCaches()
{
    // The software caches go first: that step may still need the textures to recover the pixels.
    FreeSoftwareCaches();
    Free3DTextures();
}

void MemoryImage::ReapplyStorageOptions()
{
    // The palette comes first, so that discarding then builds a display copy of 256 entries. The
    // other way round, ConvertToPalette would have to rebuild the words just freed.
    if (mWantPalette)
        ConvertToPalette();
    if (mWantDiscard)
        DiscardPixels();
}

void MemoryImage::MarkPixelsChanged()
{
    // Nothing is rebuilt here, so several writes in a row cost one rebuild at the next use.
    ++mChangeCount;
    mPixelsDirty = true;
    delete[] mDisplayData;
    mDisplayData = nullptr;
    delete[] mAlphaRuns;
    mAlphaRuns = nullptr;
    delete[] mAdditiveRuns;
    mAdditiveRuns = nullptr;
    delete[] mAdditiveTexels;
    mAdditiveTexels = nullptr;
}

void MemoryImage::UpdateAlphaFlags()
{
    // Forced flags are left alone, whatever the pixels hold.
    if (!mPixelsDirty || mForceAlphaFlags)
        return;
    mHasTranslucency = false;
    auto look = [this](const uint32_t* words, size_t n) {
        mHasTransparency = false;
        for (size_t i = 0; i < n; ++i) {
            uint32_t a = words[i] >> 24;
            if (a == 0)
                mHasTransparency = true;
            else if (a != 255)
                mHasTranslucency = true;
        }
    };
    // Transparency means some alpha is 0, translucency that some alpha lies between 1 and 254.
    // With neither words nor palette there is nothing to scan, and transparency is assumed.
    if (mBits)
        look(mBits, PixelCount(mWidth, mHeight));
    else if (IsPaletteForm())
        look(mColorTable, 256);
    else
        mHasTransparency = true;
    mPixelsDirty = false;
}

void MemoryImage::FreeDisplayCaches()
{
    // Only the caches that depend on the display's layout are dropped; alpha runs and additive
    // texels stay valid. As in FreeSoftwareCaches, the words must be recovered first.
    if (!mBits && !mColorIndices)
        GetPixels();
    delete[] mDisplayData;
    mDisplayData = nullptr;
    delete[] mAdditiveRuns;
    mAdditiveRuns = nullptr;
}

void MemoryImage::ClearPixels()
{
    uint32_t* bits = GetPixels();
    if (!bits)
        return;
    std::fill_n(bits, PixelCount(mWidth, mHeight), 0u);
    MarkPixelsChanged();
}

void MemoryImage::SetPixels(const uint32_t* pixels, int width, int height, bool updateAlpha)
{
    // Passing the image's own words does nothing, not even mark them changed; after editing in
    // place, call MarkPixelsChanged instead.
    if (pixels == mBits)
        return;
    delete[] mColorIndices;
    mColorIndices = nullptr;
    delete[] mColorTable;
    mColorTable = nullptr;
    size_t n = PixelCount(width, height);
    // At an unchanged size the buffer is reused, so pointers to it stay valid.
    if (width != mWidth || height != mHeight || !mBits) {
        delete[] mBits;
        mBits = new uint32_t[n + 1];
        mWidth = width;
        mHeight = height;
    }
    if (n)
        std::memcpy(mBits, pixels, n * sizeof(uint32_t));
    mBits[n] = kSentinel;
    MarkPixelsChanged();
    if (updateAlpha)
        UpdateAlphaFlags();
}

// Allocates no pixels. If there are no textures to copy from, the first GetPixels supplies
// transparent black.
void MemoryImage::Create(int width, int height)
{
    delete[] mBits;
    mBits = nullptr;
    // A palette form of the old size would be expanded over the new one.
    delete[] mColorIndices;
    mColorIndices = nullptr;
    delete[] mColorTable;
    mColorTable = nullptr;
    mWidth = width;
    mHeight = height;
    mHasTransparency = true;
    mHasTranslucency = true;
    // This also drops the display copy, which GetPixels would otherwise read at the new size.
    MarkPixelsChanged();
}

uint32_t* MemoryImage::GetPixels()
{
    if (mBits)
        return mBits;
    size_t n = PixelCount(mWidth, mHeight);
    mBits = new uint32_t[n + 1]();
    mBits[n] = kSentinel;

    if (IsPaletteForm()) {
        for (size_t i = 0; i < n; ++i)
            mBits[i] = mColorTable[mColorIndices[i]];
        delete[] mColorIndices;
        mColorIndices = nullptr;
        delete[] mColorTable;
        mColorTable = nullptr;
        // This copy may hold table entries, which mean nothing once the indices are gone.
        delete[] mDisplayData;
        mDisplayData = nullptr;
        return mBits;
    }
    if (mDisplayData && !mDisplayDataFromPalette) {
        NativeDisplay* display = mApp ? mApp->GetNativeDisplay() : nullptr;
        const NativeDisplay& d = display ? *display : DefaultDisplay();
        // Undoes the premultiplication: a stored 100 at alpha 127 becomes 100 * 256 / 128 = 200.
        // Rounding is not recovered, so an original 201 also returns as 200, and colour under
        // alpha 0 returns as black.
        auto channel = [](uint32_t w, uint32_t a1, uint32_t mask, int shift, int bits) {
            return ((((w & mask) << 8) / a1) & mask) << 8 >> (shift + bits);
        };
        for (size_t i = 0; i < n; ++i) {
            uint32_t w = mDisplayData[i];
            uint32_t a = w >> 24;
            uint32_t r = channel(w, a + 1, d.mRedMask, d.mRedShift, d.mRedBits);
            uint32_t g = channel(w, a + 1, d.mGreenMask, d.mGreenShift, d.mGreenBits);
            uint32_t b = channel(w, a + 1, d.mBlueMask, d.mBlueShift, d.mBlueBits);
            mBits[i] = a << 24 | r << 16 | g << 8 | b;
        }
        return mBits;
    }
    if (mTextureGrid && mApp && mApp->CopyTexturesToPixels(this)) {
        mBits[n] = kSentinel;
        return mBits;
    }
    std::fill_n(mBits, n, 0u);
    return mBits;
}

void MemoryImage::ForceAlphaFlags(bool transparency, bool translucency)
{
    mForceAlphaFlags = true;
    mHasTransparency = transparency;
    mHasTranslucency = translucency;
}

void MemoryImage::SetChangesOften(bool changesOften)
{
    // Additive texels already built remain in use until the pixels change or the caches are freed;
    // the flag only stops new ones.
    mChangesOften = changesOften;
}

bool MemoryImage::ConvertToPalette()
{
    UpdateAlphaFlags();
    if (IsPaletteForm())
        return true;
    uint32_t* bits = GetPixels();
    if (!bits)
        return false;
    size_t n = PixelCount(mWidth, mHeight);
    uint8_t* indices = new uint8_t[n + 1];
    // Entries past the colours used repeat the first, so a scan of all 256 stays exact.
    uint32_t* table = new uint32_t[256];
    std::fill_n(table, 256, n ? bits[0] : 0u);
    if (BuildPalette(bits, std::max(mWidth, 0), std::max(mHeight, 0), indices, table)) {
        mColorIndices = indices;
        mColorTable = table;
        delete[] mBits;
        mBits = nullptr;
        // One word per pixel no longer fits the palette form; the next request builds 256 entries.
        // The run lengths stay, since no pixel changes colour.
        delete[] mDisplayData;
        mDisplayData = nullptr;
        mWantPalette = true;
        return true;
    }
    delete[] indices;
    delete[] table;
    // Cleared so that ReapplyStorageOptions does not repeat a conversion that failed.
    mWantPalette = false;
    return false;
}

bool MemoryImage::BuildPalette(const uint32_t* pixels, int width, int height, uint8_t* indices,
                               uint32_t* table)
{
    size_t n = PixelCount(width, height);
    if (n == 0)
        return true;
    // The colours are also kept in sorted order for binary search, with sortedIndex giving each
    // one's place in the table. Pixels 30, 10, 30, 20 give table 30, 10, 20, indices 0, 1, 0, 2,
    // sorted 10, 20, 30 and sortedIndex 1, 2, 0.
    uint32_t sorted[256];
    uint8_t sortedIndex[256];
    int count = 1;
    table[0] = pixels[0];
    indices[0] = 0;
    sorted[0] = pixels[0];
    sortedIndex[0] = 0;
    for (size_t i = 1; i < n; ++i) {
        uint32_t c = pixels[i];
        int low = 0, high = count - 1;
        bool found = false;
        while (low <= high) {
            int mid = (low + high) / 2;
            if (sorted[mid] == c) {
                indices[i] = sortedIndex[mid];
                found = true;
                break;
            }
            if (sorted[mid] < c)
                low = mid + 1;
            else
                high = mid - 1;
        }
        if (found)
            continue;
        // By now indices and table are partly written, so the caller must throw them away on
        // false.
        if (count == 256)
            return false;
        // A failed search leaves low at the first larger colour: looking for 20 in 10, 30 ends
        // with low = 1, and 30 moves up to make room.
        int at = low;
        if (at < count && sorted[at] < c)
            ++at;
        std::memmove(sorted + at + 1, sorted + at, size_t(count - at) * sizeof(uint32_t));
        std::memmove(sortedIndex + at + 1, sortedIndex + at, size_t(count - at));
        sorted[at] = c;
        sortedIndex[at] = uint8_t(count);
        table[count] = c;
        indices[i] = uint8_t(count);
        ++count;
    }
    return true;
}

RasterPixelFormat MemoryImage::GetTargetPixelFormat() const
{
    // Only forced flags count here, because flags found by a scan can be outdated by the next
    // drawing.
    if (mForceAlphaFlags && !mHasTranslucency && !mHasTransparency)
        return RasterPixelFormat::RGB888;
    return RasterPixelFormat::ARGB8888;
}

} // namespace Vrim
