#pragma once
#include <cstdint>

#include "graphics/Image.h"
#include "graphics/ImageFlags.h"

namespace Vrim {

class ImageRegistry;
class NativeDisplay;
class TextureGrid;

// Pixels in memory as 0xAARRGGBB words (not premultiplied) followed by one sentinel word, drawn
// into in software. The picture may also live in palette form, in the premultiplied display copy
// or in the display's textures; GetPixels rebuilds the bits from whichever exists.
class MemoryImage : public Image {
public:
    static constexpr uint32_t kSentinel = 0x4BEEFADE;

    // Registers with the given registry, or with gImageRegistry.
    MemoryImage();
    explicit MemoryImage(ImageRegistry* app);
    ~MemoryImage() override;

    void FillRect(const Rect& rect, const Color& color, DrawMode drawMode) override;
    void ClearRect(const Rect& rect) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color,
                  DrawMode drawMode) override;
    void DrawLineAntiAliased(double x1, double y1, double x2, double y2, const Color& color,
                             DrawMode drawMode) override;
    void FillSpansCoverage(const Span* spans, int count, const Color& color, DrawMode drawMode,
                           const uint8_t* coverage, int coverX, int coverY, int coverPitch,
                           int reserved) override;
    void Blt(Image* source, int x, int y, const Rect& srcRect, const Color& color,
             DrawMode drawMode) override;
    void BltFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                  const Color& color, DrawMode drawMode) override;
    void BltRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                    const Color& color, DrawMode drawMode, double angle, float centerX,
                    float centerY) override;
    void StretchBlt(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                    const Color& color, DrawMode drawMode, bool fastStretch) override;
    void BltTransformed(Image* source, float x, float y, const Matrix3x3& matrix,
                        const Rect& clip, const Color& color, DrawMode drawMode,
                        const Rect& srcRect, bool bilinear) override;
    void DrawTexturedTriangles(Image* source, const TexVertex (*triangles)[3], int count,
                               const Rect& clip, const Color& color, DrawMode drawMode, float tx,
                               float ty, bool bilinear) override;
    void BltFlipped(Image* source, int x, int y, const Rect& srcRect, const Color& color,
                    DrawMode drawMode) override;
    void StretchBltFlipped(Image* source, const Rect& destRect, const Rect& srcRect,
                           const Rect& clip, const Color& color, DrawMode drawMode,
                           bool fastStretch) override;

    virtual uint32_t* GetDisplayPremultipliedData(NativeDisplay* display);
    virtual uint8_t* GetAlphaRunLengths();
    virtual uint8_t* GetAdditiveRunLengths(NativeDisplay* display);
    // The pixels as an untinted translucent additive blit adds them (colour times alpha / 256,
    // alpha 0), kept until the pixels change; null for palette images and images that change often.
    const uint32_t* GetAdditiveTexels();
    virtual void DiscardPixels();
    virtual void FreeSoftwareCaches();
    virtual void Free3DTextures();
    virtual void FreeAllCaches();
    virtual void ReapplyStorageOptions();
    virtual void MarkPixelsChanged();
    virtual void UpdateAlphaFlags();
    virtual void FreeDisplayCaches();
    virtual void ClearPixels();
    virtual void SetPixels(const uint32_t* pixels, int width, int height, bool updateAlpha);
    virtual void Create(int width, int height);
    virtual uint32_t* GetPixels();
    virtual void ForceAlphaFlags(bool transparency, bool translucency);
    virtual void SetChangesOften(bool changesOften);
    virtual bool ConvertToPalette();

    // Words of another picture (pitch sPitch) blended onto the w x h pixels at (x, y), all inside
    // this image, as a normal blit with the colour blends them; the caller marks the pixels changed.
    void BlendWords(int x, int y, const uint32_t* s, size_t sPitch, int w, int h, const Color& color);

    bool IsPaletteForm() const { return mColorTable != nullptr && mColorIndices != nullptr; }
    // The format handed to the rasteriser when this image is the target.
    RasterPixelFormat GetTargetPixelFormat() const;

    // Shared with the display image's own surface drawing.
    void BltTransformedToPixels(Image* source, float x, float y, const Matrix3x3& matrix,
                                const Rect& clip, const Color& color, DrawMode drawMode,
                                const Rect& srcRect, uint32_t* target, int pitch,
                                RasterPixelFormat format, bool bilinear);
    void DrawTexturedTrianglesToPixels(Image* source, const TexVertex (*triangles)[3], int count,
                                       const Rect& clip, const Color& color, DrawMode drawMode,
                                       uint32_t* target, int pitch, RasterPixelFormat format,
                                       float tx, float ty, bool bilinear);
    static bool ComputeStretchBltRects(const Rect& srcRect, const Rect& clip, const Rect& destRect,
                                       RectD& sourceArea, Rect& destClipped);
    static bool ComputeStretchBltFlippedRects(const Rect& srcRect, const Rect& clip,
                                              const Rect& destRect, RectD& sourceArea,
                                              Rect& destClipped);
    static bool GetRotatedBltBounds(float x, float y, const Rect& srcRect, const Rect& clip,
                                    double angle, RectD& bounds, float centerX, float centerY);
    // Colours in order of first appearance; false past 256 distinct colours.
    // Bilinear stretch of sourceArea onto destClipped, ignoring colour and draw mode.
    void StretchBltFiltered(MemoryImage* source, const Rect& destClipped,
                            const RectD& sourceArea);
    static bool BuildPalette(const uint32_t* pixels, int width, int height, uint8_t* indices,
                             uint32_t* table);

    uint32_t* mBits = nullptr; // owned, width x height + 1 words
    uint32_t mChangeCount = 0;
    TextureGrid* mTextureGrid = nullptr; // the display's
    uint32_t mFlags = ImageFlag_None;
    uint32_t* mColorTable = nullptr;  // owned, 256 words
    uint8_t* mColorIndices = nullptr; // owned, width x height
    bool mForceAlphaFlags = false;
    bool mHasTransparency = false;
    bool mHasTranslucency = false;
    bool mChangesOften = false;
    bool mWantDiscard = false;
    bool mWantPalette = false;
    uint32_t* mDisplayData = nullptr; // owned
    bool mDisplayDataFromPalette = false; // mDisplayData holds the 256 table entries
    uint8_t* mAlphaRuns = nullptr;    // owned
    uint8_t* mAdditiveRuns = nullptr; // owned
    uint32_t* mAdditiveTexels = nullptr; // owned
    bool mPixelsDirty = false;
    ImageRegistry* mApp = nullptr;

private:
    void NormalBlt(MemoryImage* source, int x, int y, const Rect& srcRect, const Color& color);
    void AdditiveBlt(MemoryImage* source, int x, int y, const Rect& srcRect, const Color& color);
    void StretchBltNearest(MemoryImage* source, const Rect& destClipped, const RectD& sourceArea,
                           const Color& color);
};

// Image* to MemoryImage*, or null for a plain image.
MemoryImage* AsMemoryImage(Image* image);

} // namespace Vrim
