#pragma once
#include "graphics/MemoryImage.h"
#include "graphics/SystemTextSurface.h"
#include "platform/ddraw/DirectDraw.h"

namespace Vrim {

class DDInterface;

// A memory image whose pixels may also, or only, live in a surface of its display. Drawing into
// the surface follows one pattern: lock, draw, unlock, then drop the memory copies.
class DDImage : public MemoryImage, public SystemTextSurface {
public:
    // The three ways a drawing operation can take.
    enum class DrawPath { Direct3D, Surface, Software };

    explicit DDImage(DDInterface* display);
    // On the application's display.
    DDImage();
    ~DDImage() override;

    void DiscardPixels() override;
    void FreeAllCaches() override;
    void ReapplyStorageOptions() override;
    void MarkPixelsChanged() override;
    void UpdateAlphaFlags() override;
    void FreeDisplayCaches() override;
    void Create(int width, int height) override;
    uint32_t* GetPixels() override;
    bool ConvertToPalette() override;

    bool FillPolygonHW(const void* points, int count, const Rect* clip, const Color& color,
                       DrawMode drawMode, int tx, int ty, int flags) override;
    void FillRect(const Rect& rect, const Color& color, DrawMode drawMode) override;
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

    // The system font's text goes straight onto the surface, through its context.
    bool BeginSystemText(plat::PixelTarget& target) override;
    void EndSystemText() override;

    virtual void SetWantVideoMemory(bool want);
    virtual bool SetSurfaceColorKey();

    // The surface-raster family: straight into the locked surface, 16 or 32 bits.
    virtual void SurfaceFillRectNormal(const Rect& rect, const Color& color);
    virtual void SurfaceFillRectAdditive(const Rect& rect, const Color& color);
    virtual void SurfaceBltNormal(Image* source, int x, int y, const Rect& srcRect,
                                  const Color& color);
    virtual void SurfaceBltAdditive(Image* source, int x, int y, const Rect& srcRect,
                                    const Color& color);
    virtual void SurfaceDrawLineNormal(double x1, double y1, double x2, double y2,
                                       const Color& color);
    virtual void SurfaceDrawLineAdditive(double x1, double y1, double x2, double y2,
                                         const Color& color);
    virtual void SurfaceDrawLineAntiAliasedNormal(double x1, double y1, double x2, double y2,
                                                  const Color& color);
    // Additive anti-aliased lines are not drawn into surfaces.
    virtual void SurfaceDrawLineAntiAliasedAdditive(double, double, double, double, const Color&)
    {
    }
    virtual void SurfaceBltFlippedNormal(Image* source, int x, int y, const Rect& srcRect,
                                         const Color& color);
    virtual void SurfaceBltFlippedAdditive(Image* source, int x, int y, const Rect& srcRect,
                                           const Color& color);

    // Counted lock; the 3D draw surface is never locked.
    [[nodiscard]] virtual bool LockSurface();
    virtual bool UnlockSurface();
    // Adopts the surface for life (the screen image, the cursor areas, screenshots).
    virtual void SetSurface(plat::DirectDrawSurface* surface);

    // True when the image has a surface afterwards; translucent images get none.
    bool CreateSurfaceFromPixels();
    plat::DirectDrawSurface* GetSurface();
    void ReleaseSurface();
    // After drawing into the surface: it holds the only current pixels.
    void DropMemoryCopies();
    DrawPath ChooseDrawPath();
    // This image is the draw surface of a display in 3D mode.
    bool IsDrawSurface3D() const;

    DDInterface* mDDInterface;
    plat::DirectDrawSurface* mSurface = nullptr; // one reference owned
    bool mAdopted = false;
    bool mNoReadBack = false;
    bool mWantVideoMemory = false;
    bool mFirstPixelKey = false;
    bool mWantSurface = false;
    bool mSoftwareOnly = false;
    int32_t mLockCount = 0;
    plat::DDSurfaceDesc mLockedDesc;
    // The context the system's text is drawn through, and whether a lock waits for its end.
    plat::SurfaceDC mTextDC;
    bool mTextRelocks = false;

private:
    // wholeEdges: every pixel the source touches is drawn (float-positioned blits).
    void RotatedRoute(Image* source, float x, float y, const Rect& srcRect, const Rect& clip,
                      const Color& color, DrawMode drawMode, double angle, float centerX,
                      float centerY, bool wholeEdges);
    void StretchRoute(MemoryImage* source, const Rect& destClipped, const RectD& sourceArea,
                      const Color& color, DrawMode drawMode, bool mirrored);
    void LineRoute(double x0, double y0, double x1, double y1, const Color& color,
                   DrawMode drawMode, bool antiAliased);
    void SecurePixels();
    void ReleaseSurfaceNoReadBack();
    template <typename Draw16, typename Draw32>
    void InLockedSurface(bool honourNoReadBack, Draw16 draw16, Draw32 draw32);
    void BlendRuns(MemoryImage* source, int x, int y, const Rect& srcRect, const Color& color,
                   bool mirrored);
    void AdditiveRuns(MemoryImage* source, int x, int y, const Rect& srcRect, const Color& color,
                      bool mirrored);
};

} // namespace Vrim
