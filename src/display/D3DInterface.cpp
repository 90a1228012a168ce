// The Direct3D device of the display, its frame scene and the untextured primitives.
#include "display/D3DInterface.h"

#include <mutex>

#include "display/DisplayHost.h"
#include "display/D3DVertex.h"
#include "display/DDInterface.h"
#include "display/DirectXErrors.h"
#include "display/TextureGrid.h"
#include "graphics/MemoryImage.h"
#include "platform/Window.h"

namespace Vrim {

using namespace plat;

// Creates the Direct3D device over a display's draw surface and draws untextured lines, rectangles
// and polygons with it. InitFromDisplay copies the display's settings and hands over to
// InitDevice, which creates the device and fills in the texture limits and format mask. The
// primitives start with StartUntextured and so with PrepareScene, which opens the scene on first
// use and leaves it open until CloseScene or ReleaseAll. Failures that go through CheckResult are
// kept as one shared error text. The limits, the format mask and the filter flag are static, so
// all instances share them.
std::string gD3DErrorText;

int32_t D3DInterface::MinTextureWidth = 64;
int32_t D3DInterface::MinTextureHeight = 64;
int32_t D3DInterface::MaxTextureWidth = 64;
int32_t D3DInterface::MaxTextureHeight = 64;
int32_t D3DInterface::MaxTextureAspectRatio = 1;
uint32_t D3DInterface::SupportedTextureFormats = 0;
bool D3DInterface::LinearFilterSet = false;

namespace {

// The pointer is taken by reference and nulled, so a second call on the same member does nothing.
template <typename T>
void ReleaseObject(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// Returning true keeps the enumeration going. The bits only accumulate here, so InitDevice zeroes
// the mask before it enumerates.
bool EnumTextureFormatsCallback(DDPixelFormat* format, void*)
{
    D3DInterface::SupportedTextureFormats |= uint32_t(ClassifyTexturePixelFormat(*format));
    return true;
}

// With the source factor at source alpha, mode 0 gives source * a + dest * (1 - a); any other mode
// adds source * a to an undimmed destination.
uint32_t DestBlendFor(int drawMode) { return drawMode != 0 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA; }

} // namespace

D3DInterface::D3DInterface()
{
    MinTextureWidth = 64;
    MinTextureHeight = 64;
    MaxTextureWidth = 64;
    MaxTextureHeight = 64;
    MaxTextureAspectRatio = 1;
}

// A virtual call from a destructor does not reach an override in a derived class, so a subclass
// with its own ReleaseAll has to run it from its own destructor.
D3DInterface::~D3DInterface() { D3DInterface::ReleaseAll(); }

// A success leaves an earlier error text in place, while a later failure replaces it. Callers may
// ignore the return value when a failed call should only be recorded.
bool D3DInterface::CheckResult(HRESULT result, const char* context)
{
    if (!Failed(result))
        return false;
    gD3DErrorText = std::string(context) + ": " + GetDirectXErrorName(result);
    if (gDisplayHost)
        gDisplayHost->PutRegistryString("Test3D\\RuntimeError", gD3DErrorText);
    return true;
}

bool D3DInterface::InitFromDisplay(DDInterface& display)
{
    gD3DErrorText.clear();
    mDisplay = &display;
    mDirectDraw = display.mDD7;
    mWindow = display.mWindow;
    mWidth = display.mWidth;
    mHeight = display.mHeight;
    // A missing draw surface is turned into an error code so that it is reported like a failed
    // query. A successful query gives this object its own reference, which ReleaseAll gives back.
    HRESULT hr = display.mDrawSurface ? display.mDrawSurface->QueryInterface(&mDrawSurface)
                                      : DDERR_INVALIDOBJECT;
    if (CheckResult(hr, "Query DrawSurface"))
        return false;
    return InitDevice();
}

// Needs mDirectDraw and mDrawSurface to be set. After a false return, whatever was created before
// the failing step stays in the members until ReleaseAll.
bool D3DInterface::InitDevice()
{
    if (CheckResult(QueryDirect3D(mDirectDraw, &mDirect3D), "QueryInterface IID_IDirect3D7"))
        return false;
    if (CheckResult(mDirect3D->CreateDevice(mDrawSurface, &mDevice),
                    "CreateDevice IID_IDirect3DHALDevice"))
        return false;
    D3DDeviceDesc7 desc{};
    if (CheckResult(mDevice->GetCaps(&desc), ""))
        return false;

    MinTextureWidth = int32_t(desc.minTextureWidth);
    MinTextureHeight = int32_t(desc.minTextureHeight);
    MaxTextureWidth = int32_t(desc.maxTextureWidth);
    MaxTextureHeight = int32_t(desc.maxTextureHeight);
    MaxTextureAspectRatio = int32_t(desc.maxTextureAspectRatio);
    // A maximum width of zero means the device reported no usable limits, so textures are held to
    // 64 by 64 squares. Otherwise the limits are clamped: a reported maximum of 4096 becomes 1024,
    // and a minimum of 0 becomes 1.
    if (MaxTextureWidth == 0) {
        MinTextureWidth = MinTextureHeight = MaxTextureWidth = MaxTextureHeight = 64;
        MaxTextureAspectRatio = 1;
    } else {
        MaxTextureWidth = std::min(MaxTextureWidth, 1024);
        MaxTextureHeight = std::min(MaxTextureHeight, 1024);
        MinTextureWidth = std::max(MinTextureWidth, 1);
        MinTextureHeight = std::max(MinTextureHeight, 1);
        // Zero stands for no limit on the ratio. With sides from 1 to 1024 the ratio cannot pass
        // 1024, so 65536 never restricts anything.
        if (MaxTextureAspectRatio == 0)
            MaxTextureAspectRatio = 65536;
    }
    LinearFilterSet = false;

    SupportedTextureFormats = 0;
    mDevice->EnumTextureFormats(&EnumTextureFormatsCallback, nullptr);
    // The device may list 8-bit palettes without being able to read alpha from them; the format is
    // then withdrawn even though the enumeration found it.
    if (!(desc.triCaps.textureCaps & D3DPTEXTURECAPS_ALPHAPALETTE))
        SupportedTextureFormats &= ~uint32_t(TextureFormat_Palette8);
    SetViewport();
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    return true;
}

bool D3DInterface::PrepareScene()
{
    // Tested before the open scene, so a minimized application draws nothing even when a scene was
    // already begun.
    if (mDisplay && mDisplay->mApp && mDisplay->mApp->IsMinimized())
        return false;
    if (mSceneOpen)
        return true;
    if (!mDevice) // not started: the routing never gets here
        return false;
    if (Failed(mDevice->SetRenderTarget(mDrawSurface, 0))) {
        gD3DSceneFailed = true;
        return false;
    }
    gD3DSceneFailed = false;
    mDevice->BeginScene();
    // These states are set once for each scene, not for each primitive. Depth testing is off, so
    // later drawing covers earlier drawing, and culling is off, so polygons of either winding
    // appear.
    mDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    mDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    mDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    mDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    mDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    mDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    mDevice->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    mDevice->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    mDevice->SetRenderState(D3DRENDERSTATE_DITHERENABLE, 0);
    mDevice->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0);
    mDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
    mDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    mSceneOpen = true;
    // Must agree with the point filters set above. If it stayed true, SetTextureFilter(true) would
    // return early and the scene would go on drawing with point filtering.
    LinearFilterSet = false;
    return true;
}

void D3DInterface::CloseScene()
{
    if (!mSceneOpen)
        return;
    if (mDevice)
        mDevice->EndScene();
    mSceneOpen = false;
    // Failures recorded during the scene are dropped here, so the error text has to be read before
    // the scene is closed.
    gD3DErrorText.clear();
}

void D3DInterface::SetBlendMode(int drawMode, const Color*, Image*)
{
    mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, DestBlendFor(drawMode));
}

void D3DInterface::SetTextureFilter(bool linear)
{
    if (linear == LinearFilterSet)
        return;
    if (linear) {
        const char* context = "SetTextureStageState LINEAR";
        CheckResult(mDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR), context);
        CheckResult(mDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR), context);
        CheckResult(mDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT), context);
    } else {
        const char* context = "SetTextureStageState Point";
        CheckResult(mDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT), context);
        CheckResult(mDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT), context);
        CheckResult(mDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE), context);
    }
    LinearFilterSet = linear;
}

void D3DInterface::SetViewport()
{
    // The client area's corners in screen coordinates differ by its size.
    int width = mWidth, height = mHeight;
    if (mWindow) {
        width = mWindow->Width();
        height = mWindow->Height();
    }
    // Negative sizes are raised to 0 before the conversion to unsigned, where -1 would become
    // 4294967295.
    mViewport = D3DViewport7{0, 0, uint32_t(std::max(width, 0)), uint32_t(std::max(height, 0)),
                             0.0f, 1.0f};
    if (mDevice)
        mDevice->SetViewport(&mViewport);
}

void D3DInterface::ReleaseAll()
{
    if (mSceneOpen) {
        if (mDevice)
            mDevice->EndScene();
        mSceneOpen = false;
        gD3DErrorText.clear();
    }
    {
        // The lock starts out empty and takes the display's mutex only if there is a display. It
        // ends with this block, before the device is released.
        std::unique_lock<std::recursive_mutex> lock;
        if (mDisplay)
            lock = std::unique_lock(mDisplay->mCritSect);
        for (MemoryImage* image : Images) {
            // The grids are deleted while the device still exists, and each pointer is nulled so
            // that no image is left pointing at a deleted grid.
            delete image->mTextureGrid;
            image->mTextureGrid = nullptr;
        }
        Images.clear();
    }
    ReleaseObject(mDevice);
    ReleaseObject(mDirect3D);
    ReleaseObject(mDrawSurface);
    // Borrowed from the display, so it is forgotten without a Release.
    mDirectDraw = nullptr;
}

// ---- Untextured primitives ----

bool D3DInterface::StartUntextured(DrawMode drawMode)
{
    if (!PrepareScene())
        return false;
    mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, DestBlendFor(int(drawMode)));
    // Unbinds whatever a textured operation left on stage 0, which would otherwise colour the
    // primitive. A failure is recorded but does not stop the drawing.
    CheckResult(mDevice->SetTexture(0, nullptr), "SetTexture NULL");
    return true;
}

namespace {

TLVertex MakeVertex(float x, float y, uint32_t diffuse, const std::list<Matrix3x3>& stack)
{
    TLVertex v;
    v.sx = x;
    v.sy = y;
    // Only the topmost matrix is applied, so it has to hold the whole transform; with an empty
    // stack the coordinates pass through unchanged.
    if (!stack.empty())
        stack.back().TransformPoint(x, y, v.sx, v.sy);
    v.color = diffuse;
    return v;
}

} // namespace

void D3DInterface::DrawClippedPolygon(const VertexList& polygon, const Rect* clip,
                                      Direct3DDevice* device)
{
    VertexList work = polygon;
    VertexList other;
    const float left = float(clip->mX), top = float(clip->mY);
    const float right = float(clip->mX + clip->mWidth), bottom = float(clip->mY + clip->mHeight);
    // One pass for each edge, with 0 for x and 1 for y. The two lists swap roles, and the one
    // about to receive output is cleared first; after four passes the result is in work. A clip at
    // x 10 with width 20 gives the bounds 10 and 30.
    ClipPolygonKeepAtLeast(0, left, work, other);
    work.Clear();
    ClipPolygonKeepAtLeast(1, top, other, work);
    other.Clear();
    ClipPolygonKeepBelow(0, right, work, other);
    work.Clear();
    ClipPolygonKeepBelow(1, bottom, other, work);
    // Fewer than three corners enclose no area, as when the polygon lies wholly outside the clip.
    if (work.Count() < 3)
        return;
    CheckResult(device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, work.Data(),
                                      uint32_t(work.Count()), 0),
                "DrawPrimitive (Tri) 2");
}

void D3DInterface::DrawLine(double x0, double y0, double x1, double y1, const Color& color,
                            DrawMode drawMode)
{
    if (!StartUntextured(drawMode))
        return;
    const uint32_t diffuse = DiffuseOf(color);
    // Direct3D leaves out the last pixel of a line, so a short third point carries the strip past
    // the end: a line to (10, 10) goes on to (10.5, 10.5).
    const TLVertex strip[3] = {
        MakeVertex(float(x0), float(y0), diffuse, TransformStack),
        MakeVertex(float(x1), float(y1), diffuse, TransformStack),
        MakeVertex(float(x1) + 0.5f, float(y1) + 0.5f, diffuse, TransformStack),
    };
    CheckResult(mDevice->DrawPrimitive(D3DPT_LINESTRIP, D3DFVF_TLVERTEX, strip, 3, 0),
                "DrawPrimitive (Line)");
}

void D3DInterface::FillRect(const Rect& rect, const Color& color, DrawMode drawMode)
{
    if (!StartUntextured(drawMode))
        return;
    const uint32_t diffuse = DiffuseOf(color);
    // Pixel centres lie on whole coordinates, so edges are moved half a pixel to fall between
    // them. A rectangle at x 0 with width 2 spans -0.5 to 1.5 and covers exactly pixels 0 and 1.
    const float left = float(rect.mX) - 0.5f, top = float(rect.mY) - 0.5f;
    const float right = left + float(rect.mWidth), bottom = top + float(rect.mHeight);
    const TLVertex strip[4] = {
        MakeVertex(left, top, diffuse, TransformStack),
        MakeVertex(left, bottom, diffuse, TransformStack),
        MakeVertex(right, top, diffuse, TransformStack),
        MakeVertex(right, bottom, diffuse, TransformStack),
    };
    CheckResult(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, strip, 4, 0),
                "DrawPrimitive (Rect)");
}

void D3DInterface::FillPolygon(const void* points, int count, const Rect* clip,
                               const Color& color, DrawMode drawMode, int tx, int ty)
{
    if (count < 3 || !points)
        return;
    if (!StartUntextured(drawMode))
        return;
    const uint32_t diffuse = DiffuseOf(color);
    const auto* xy = static_cast<const int32_t*>(points);
    VertexList polygon;
    // The offset is added before the transform, and the clip is applied to the finished positions,
    // so clip is in screen coordinates and is not moved by tx and ty. The points are drawn as a
    // fan around the first one, which fills convex outlines correctly.
    for (int i = 0; i < count; ++i)
        polygon.Add(MakeVertex(float(xy[2 * i] + tx), float(xy[2 * i + 1] + ty), diffuse,
                               TransformStack));
    if (!clip) {
        CheckResult(mDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, polygon.Data(),
                                           uint32_t(polygon.Count()), 0),
                    "DrawPrimitive (FillPoly)");
        return;
    }
    DrawClippedPolygon(polygon, clip, mDevice);
}

} // namespace Vrim
