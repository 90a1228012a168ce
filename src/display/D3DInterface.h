#pragma once
#include <cstdint>
#include <list>
#include <set>
#include <string>

#include "graphics/Color.h"
#include "graphics/DrawMode.h"
#include "graphics/Matrix3x3.h"
#include "graphics/Rect.h"
#include "platform/d3d/Direct3D.h"

namespace plat {
class Window;
}

namespace Vrim {

class DDInterface;
class Image;
class MemoryImage;
class TextureGrid;
class VertexList;
struct TexVertex;

// The last Direct3D failure: its context, ": " and the result's name; empty when none is pending.
extern std::string gD3DErrorText;

// The Direct3D renderer of the display: draws into the display's draw surface through the
// device while the display runs in 3D mode. The drawing operations are virtual so that tests
// can stand a recording renderer in its place.
class D3DInterface {
public:
    D3DInterface();
    D3DInterface(const D3DInterface&) = delete;
    D3DInterface& operator=(const D3DInterface&) = delete;
    virtual ~D3DInterface();

    [[nodiscard]] bool InitFromDisplay(DDInterface& display);
    [[nodiscard]] bool InitDevice();
    // False: the drawing operation draws nothing.
    bool PrepareScene();
    // Ends an open scene and clears the error text.
    virtual void CloseScene();
    // Only the draw mode is used.
    void SetBlendMode(int drawMode, const Color* color, Image* image);
    void SetTextureFilter(bool linear);
    void SetViewport();
    // True when the result is a failure, after recording it.
    static bool CheckResult(plat::HRESULT result, const char* context);
    virtual void ReleaseAll();

    // The image's grid made current; true when it holds textures.
    bool GetTextureGrid(MemoryImage* image);
    virtual void RemoveImage(MemoryImage* image);
    // Rebuilds the image's bits from its textures; false when the grid is missing or stale.
    static bool CopyTexturesToPixels(MemoryImage* image);

    virtual void Blt(Image* image, float x, float y, const Rect& src, const Color& color,
                     DrawMode drawMode, bool linear);
    virtual void BltClipped(Image* image, float x, float y, const Rect& src, const Rect& clip,
                            const Color& color, DrawMode drawMode);
    virtual void BltFlipped(Image* image, float x, float y, const Rect& src, const Color& color,
                            DrawMode drawMode, bool bilinear);
    virtual void StretchBlt(Image* image, const Rect& dest, const Rect& src, const Rect& clip,
                            const Color& color, DrawMode drawMode, bool fastStretch,
                            bool mirror);
    virtual void BltRotated(Image* image, float x, float y, const Rect& clip, const Color& color,
                            DrawMode drawMode, double angle, float centerX, float centerY,
                            const Rect& src);
    // clip may be null.
    virtual void BltTransformed(Image* image, const Rect* clip, const Color& color,
                                DrawMode drawMode, const Rect& src, const Matrix3x3& matrix,
                                bool bilinear, float tx, float ty, bool centered);
    // Three vertices per triangle; clip may be null.
    virtual void DrawTexturedTriangles(const TexVertex* vertices, int triangleCount,
                                       const Color& color, DrawMode drawMode, Image* texture,
                                       float tx, float ty, bool bilinear, const Rect* clip);
    virtual void FillRect(const Rect& rect, const Color& color, DrawMode drawMode);
    virtual void DrawLine(double x0, double y0, double x1, double y1, const Color& color,
                          DrawMode drawMode);
    // points: count pairs of int32 x, y; clip may be null.
    virtual void FillPolygon(const void* points, int count, const Rect* clip, const Color& color,
                             DrawMode drawMode, int tx, int ty);
    static void DrawClippedPolygon(const VertexList& polygon, const Rect* clip,
                                   plat::Direct3DDevice* device);

    virtual bool TransformStackEmpty() const { return TransformStack.empty(); }
    // The last recorded Direct3D failure; empty while 3D drawing is sound.
    virtual const std::string& ErrorText() const { return gD3DErrorText; }
    bool SceneOpen() const { return mSceneOpen; }

    plat::Window* mWindow = nullptr;
    int32_t mWidth = 640;
    int32_t mHeight = 480;
    plat::DirectDraw* mDirectDraw = nullptr;       // the display's, borrowed
    plat::DirectDrawSurface* mDrawSurface = nullptr; // one reference
    plat::Direct3D* mDirect3D = nullptr;
    plat::Direct3DDevice* mDevice = nullptr;
    plat::D3DViewport7 mViewport;
    bool mSceneOpen = false;
    DDInterface* mDisplay = nullptr;
    std::set<MemoryImage*> Images;
    // Nothing pushes onto it: always empty.
    std::list<Matrix3x3> TransformStack;

    static int32_t MinTextureWidth;
    static int32_t MinTextureHeight;
    static int32_t MaxTextureWidth;
    static int32_t MaxTextureHeight;
    static int32_t MaxTextureAspectRatio;
    static uint32_t SupportedTextureFormats;
    static bool LinearFilterSet;

private:
    // The common start of the textured operations; null when nothing is to be drawn.
    TextureGrid* StartTextured(Image* image, DrawMode drawMode, bool linear);
    // The common start of the untextured operations.
    bool StartUntextured(DrawMode drawMode);
};

} // namespace Vrim
